// Machines whose names the report-detail file cannot tell apart, each with a
// change of its own: every change is reported once, not again at each tick,
// also after a restart that read them back from the file.
#include "Console.h"
#include "Service.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <ctime>
#include <string>

using namespace e2e;

namespace {

struct NamedChange {
    std::string name;   // as the service holds it
    std::string shown;  // as the log line shows it
    std::string cpu;    // the reported CPU
};

// "|" and a tab read back from the file as a space.
const NamedChange kChanges[] = {
    {"PC|X", "PC|X", "Intel i7 pipe"},
    {"PC X", "PC X", "Intel i7 space"},
    {"PC\tX", "PC X", "Intel i7 tab"},
};

const std::string kRest = ",ASUS PRIME B660M-A,16 GB,RTX 3060";
const std::string kAccepted = "Intel Core i5-12400F" + kRest;

std::string machinesSql() {
    const std::string now = std::to_string(std::time(nullptr));
    std::string sql = "BEGIN;\n";
    for (const NamedChange& c : kChanges) {
        sql += "INSERT INTO tPcBaseInfo VALUES (" + sqlQuote(c.name) + ");\n";
        sql += "INSERT INTO tClientGroup VALUES (" + sqlQuote(c.name) + ", '1');\n";
        sql += "INSERT INTO tClient VALUES (" + sqlQuote(c.name) +
               ", 'ASUS PRIME B660M-A', 'Intel Core i5-12400F', '16 GB', 'RTX 3060', "
               "'1920x1080', '144', " +
               now + " - 864000, 1000);\n";
        sql += "INSERT INTO tClientChange VALUES (" + sqlQuote(c.name) +
               ", 'ASUS PRIME B660M-A', " + sqlQuote(c.cpu) + ", '16 GB', 'RTX 3060', " + now +
               " - 60);\n";
    }
    sql += "COMMIT;\n";
    return sql;
}

QString changeLine(const NamedChange& c) {
    return QString::fromStdString("Hardware detail change(" + c.shown + ")old(" + kAccepted +
                                  ")new(" + c.cpu + kRest + ")updatetime(");
}

// Lines of `c`'s change, whatever their old values.
int countChanges(const std::vector<LogLine>& log, const NamedChange& c) {
    const QString name = QString::fromStdString("Hardware detail change(" + c.shown + ")old(");
    const QString values = QString::fromStdString(")new(" + c.cpu + kRest + ")updatetime(");
    return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const LogLine& line) {
        return line.text.startsWith(name) && line.text.contains(values);
    }));
}

// Waits until a start, begun when the service had counted `from` machine
// lists, has ended `n` refreshes after its first: the next one has begun. The
// start asks once more, to prune the report detail.
bool waitForRefreshes(Service& service, int from, int n) {
    return waitFor([&] { return ticks(service) >= from + n + 3; }, 4 * n * 2000 + kStartMs);
}

}  // namespace

class ChangeReportsTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int net = 40;
        service_ = std::make_unique<Service>(++net);
        ASSERT_TRUE(service_->bootServerRunning()) << "boot server or database";
        ASSERT_TRUE(service_->simulator().exec(machinesSql()));
        ASSERT_TRUE(service_->start()) << "cannot serve on " << service_->address();
        install_.writeSettings(
            storedLoginSettings(install_, *service_, {}, "refreshseg = 2\r\npopover = true\r\n"));
    }

    void endWithSigterm(ConsoleRun& run) {
        ASSERT_EQ(::kill(static_cast<pid_t>(run.pid()), SIGTERM), 0);
        ASSERT_TRUE(run.waitForExit(kStartMs)) << "still running after SIGTERM";
        EXPECT_EQ(run.exitStatus(), 0) << run.output();
    }

    Install install_;
    std::unique_ptr<Service> service_;
};

TEST_F(ChangeReportsTest, NamesTheFileCannotTellApartAreReportedOnceEach) {
    {
        ConsoleRun run(install_, install_.environment());
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(reachesMainWindow(install_, run));
        ASSERT_TRUE(waitForRefreshes(*service_, 0, 6)) << dump(runLog(install_, run));
        const auto log = runLog(install_, run);
        for (const NamedChange& c : kChanges) {
            EXPECT_EQ(countLines(log, changeLine(c), true), 1) << c.cpu << "\n" << dump(log);
            EXPECT_EQ(countChanges(log, c), 1) << c.cpu << "\n" << dump(log);
        }
        EXPECT_EQ(countLines(log, "Hardware detail change(", true), 5) << dump(log);
        // The alert came once, for the five changed machines.
        EXPECT_EQ(countLines(log, " 5 clients hardware information had changed.", true), 1)
            << dump(log);
        EXPECT_EQ(countLines(log, "Recheck ", true), 0) << dump(log);
        endWithSigterm(run);
    }
    // Each entry is one line that reads back; the three names share one.
    const std::string report = install_.read("config/reportdetail.ini");
    for (const NamedChange& c : kChanges) {
        EXPECT_NE(report.find("PC X|" + c.cpu + kRest + "\r\n"), std::string::npos) << report;
    }

    // After a restart each may be reported once more, the others not at all.
    const int from = ticks(*service_);
    ConsoleRun next(install_, install_.environment());
    ASSERT_TRUE(next.started());
    ASSERT_TRUE(waitForRefreshes(*service_, from, 6)) << dump(runLog(install_, next));
    const auto log = runLog(install_, next);
    for (const NamedChange& c : kChanges) {
        EXPECT_LE(countChanges(log, c), 1) << c.cpu << "\n" << dump(log);
    }
    for (const PendingChange& change : Service::fixtureChanges()) {
        EXPECT_EQ(
            countLines(log, QString::fromStdString("Hardware detail change(" + change.name + ")"),
                       true),
            0)
            << dump(log);
    }
    EXPECT_EQ(countLines(log, "Recheck ", true), 0) << dump(log);
    endWithSigterm(next);
}
