// A report-detail file that the console wrote, larger than the 16 MiB of its
// other files, is what the next start reads: no change is logged or alerted
// a second time.
#include "Console.h"
#include "Service.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QString>
#include <ctime>
#include <string>

using namespace e2e;

namespace {

constexpr int kMachines = 50;
// Characters of each reported text: three bytes each in the file's UTF-8,
// two on the wire, so a page of fifty changes stays well within 16 MiB
// while the fifty lines of the file pass it.
constexpr int kTextLength = 30000;

const QString kChangeOfOurs = "Hardware detail change(BIG-";

// Fifty machines of group 1 whose four reported texts each hold kTextLength
// CJK characters, made by the database itself.
std::string largeChangesSql() {
    const std::string now = std::to_string(static_cast<long long>(std::time(nullptr)));
    const std::string n =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        std::to_string(kMachines) + ") ";
    const std::string name = "printf('BIG-%03d', i)";
    const std::string text =
        "replace(hex(zeroblob(" + std::to_string(kTextLength) + ")), '00', '中')";
    return "BEGIN;\n" + n + "INSERT INTO tPcBaseInfo SELECT " + name + " FROM n;\n" + n +
           "INSERT INTO tClientGroup SELECT " + name + ", '1' FROM n;\n" + n +
           "INSERT INTO tClient SELECT " + name +
           ", 'B660M', 'i5', '16 GB', 'RTX', '1920x1080', '144', " + now +
           " - 86400, 1000 FROM n;\n" + n + "INSERT INTO tClientChange SELECT " + name +
           ", 'b' || " + text + ", 'c' || " + text + ", 'm' || " + text + ", 'd' || " + text +
           ", " + now + " - 60 FROM n;\nCOMMIT;\n";
}

}  // namespace

TEST(LargeReportDetailTest, AFileOverSixteenMiBThatTheConsoleWroteIsReadAtTheNextStart) {
    Service service(61);
    ASSERT_TRUE(service.bootServerRunning()) << "boot server or database";
    ASSERT_TRUE(service.simulator().exec(largeChangesSql()));
    ASSERT_TRUE(service.start()) << "cannot serve on " << service.address();
    Install install;
    install.writeSettings(storedLoginSettings(install, service, {}, "refreshseg = 2\r\n"));

    std::string written;
    {
        ConsoleRun first(install, install.environment());
        ASSERT_TRUE(first.started());
        ASSERT_TRUE(reachesMainWindow(install, first));
        ASSERT_TRUE(waitFor(
            [&] { return countLines(runLog(install, first), kChangeOfOurs, true) == kMachines; },
            kStartMs))
            << dump(runLog(install, first));
        ASSERT_EQ(::kill(static_cast<pid_t>(first.pid()), SIGTERM), 0);
        ASSERT_TRUE(first.waitForExit(kStartMs)) << "still running after SIGTERM";
        written = install.read("config/reportdetail.ini");
        ASSERT_GT(written.size(), std::size_t{16} << 20);
    }

    ConsoleRun second(install, install.environment());
    ASSERT_TRUE(second.started());
    ASSERT_TRUE(waitForLine(install, pidLine(second.pid()), kStartMs));
    // Two whole refreshes of the new start.
    ASSERT_TRUE(waitForTwoTicks(service, ticks(service))) << dump(runLog(install, second));
    ASSERT_EQ(::kill(static_cast<pid_t>(second.pid()), SIGTERM), 0);
    ASSERT_TRUE(second.waitForExit(kStartMs)) << "still running after SIGTERM";

    const auto log = runLog(install, second);
    EXPECT_EQ(countLines(log, "report detail file[", true), 0) << dump(log);
    EXPECT_EQ(countLines(log, "Hardware detail change(", true), 0) << dump(log);
    EXPECT_GE(findLine(log, QString(" Flush report detail(%1).").arg(kMachines + 2)), 0)
        << dump(log);
    EXPECT_TRUE(install.read("config/reportdetail.ini") == written);
}
