// The console against answers that are long but whole (texts past 79
// characters, a page past 64 KiB), and against a service that closes on a
// confirm it has read or restarts before one: every machine stays in view,
// and a confirm reaches the service once.
#include "Console.h"
#include "Display.h"
#include "Service.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QString>
#include <ctime>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace e2e;

namespace {

const QString kStopped = "Refresh stopped";
const std::string kShortInterval = "refreshseg = 2\r\n";

// Where a person clicks, from the main window's top-left corner.
const QPoint kMainConfirm(215, 66);    // "Confrim Change"
const QPoint kMainFirstRow(400, 128);  // middle of the table's first row

// A machine of group 1 with its accepted hardware and, when `reportedCpu`
// or `reportedDisplay` differ from the accepted ones, a newer reported row.
struct Machine {
    std::string name;
    std::string cpu;
    std::string display;
    std::string reportedCpu;
    std::string reportedDisplay;
    std::string mainboard = "ASUS PRIME B660M-A";
    std::string memory = "16 GB";

    bool changed() const { return reportedCpu != cpu || reportedDisplay != display; }
    std::string oldValues() const { return cpu + "," + mainboard + "," + memory + "," + display; }
    std::string newValues() const {
        return reportedCpu + "," + mainboard + "," + memory + "," + reportedDisplay;
    }
};

std::string machinesSql(const std::vector<Machine>& machines) {
    const auto now = static_cast<long long>(std::time(nullptr));
    std::string sql = "BEGIN;\n";
    for (const Machine& m : machines) {
        sql += "INSERT INTO tPcBaseInfo VALUES (" + sqlQuote(m.name) + ");\n";
        sql += "INSERT INTO tClientGroup VALUES (" + sqlQuote(m.name) + ", '1');\n";
        sql += "INSERT INTO tClient VALUES (" + sqlQuote(m.name) + ", " + sqlQuote(m.mainboard) +
               ", " + sqlQuote(m.cpu) + ", " + sqlQuote(m.memory) + ", " + sqlQuote(m.display) +
               ", '1920x1080', '144', " + std::to_string(now - 86400) + ", 1000);\n";
        if (m.changed()) {
            sql += "INSERT INTO tClientChange VALUES (" + sqlQuote(m.name) + ", " +
                   sqlQuote(m.mainboard) + ", " + sqlQuote(m.reportedCpu) + ", " +
                   sqlQuote(m.memory) + ", " + sqlQuote(m.reportedDisplay) + ", " +
                   std::to_string(now - 60) + ");\n";
        }
    }
    return sql + "COMMIT;\n";
}

QString changeLine(const Machine& m) {
    return QString::fromStdString("Hardware detail change(" + m.name + ")old(" + m.oldValues() +
                                  ")new(" + m.newValues() + ")updatetime(");
}

// The batch confirm's lines that end in `outcome` ("succeed.", "fail.").
int confirmLines(const std::vector<LogLine>& log, const QString& outcome) {
    int n = 0;
    for (const LogLine& line : log) {
        n += line.text.startsWith("Confirm hardware infomation(") &&
             line.text.endsWith("...) " + outcome);
    }
    return n;
}

std::string text(char c, int n) {
    return std::string(static_cast<std::size_t>(n), c);
}

// Fifty machines whose four texts hold 200 characters each, one of them
// changed: their hardware page is longer than 64 KiB.
std::vector<Machine> fiftyLongMachines() {
    std::vector<Machine> machines;
    for (int i = 0; i < 50; ++i) {
        Machine m;
        m.name = "LONG-" + std::to_string(100 + i);
        m.cpu = text('c', 200);
        m.display = text('d', 200);
        m.mainboard = text('b', 200);
        m.memory = text('m', 200);
        m.reportedCpu = m.cpu;
        m.reportedDisplay = i == 17 ? text('D', 200) : m.display;
        machines.push_back(m);
    }
    return machines;
}

}  // namespace

// The fixture's service on an address of its own, and an install.
class ServiceFixture : public ::testing::Test {
protected:
    void SetUp() override {
        static int net = 100;
        service_ = std::make_unique<Service>(++net);
        ASSERT_TRUE(service_->bootServerRunning()) << "boot server or database";
        ASSERT_TRUE(service_->start()) << "cannot serve on " << service_->address();
    }

    Install install_;
    std::unique_ptr<Service> service_;
};

// Each case adds machines beside the fixture's; every refresh gets its whole
// answer: each changed machine is logged once and written into the report
// detail at the end, and no refresh stops.
TEST(LongAnswersTest, LongTextsAndLongPagesStopNoRefresh) {
    const struct {
        const char* what;
        std::vector<Machine> machines;
    } cases[] = {
        {"a display text of 80, an accepted CPU text of 300, a name of 80",
         {{"PC-DISPLAY80", "Intel Core i5-12400F", "RTX 3060", "Intel Core i5-12400F",
           "NVIDIA GeForce RTX 4090 24GB + Intel UHD Graphics 770 (two adapters, one text)!!"},
          {"PC-CPU300", text('x', 300), "RTX 3060", "Intel Core i9-14900K", "RTX 3060"},
          {"PC-" + text('N', 77), "Intel Core i5-12400F", "RTX 3060", "Intel Core i7-12700F",
           "RTX 3060"}}},
        {"fifty machines of four texts of 200 each", fiftyLongMachines()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Service service(200 + static_cast<int>(&c - cases));
        ASSERT_TRUE(service.bootServerRunning());
        ASSERT_TRUE(service.simulator().exec(machinesSql(c.machines)));
        ASSERT_TRUE(service.start());
        Install install;
        install.writeSettings(storedLoginSettings(install, service, {}, kShortInterval));
        ConsoleRun run(install, install.environment());
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(reachesMainWindow(install, run));
        // Two more whole ticks after the first refresh.
        const int from = ticks(service);
        ASSERT_TRUE(waitFor([&] { return ticks(service) >= from + 3; }, kStartMs));
        // Before SIGTERM, which stops a refresh that it finds waiting.
        EXPECT_EQ(countLines(runLog(install, run), kStopped, true), 0)
            << dump(runLog(install, run));
        ASSERT_EQ(::kill(static_cast<pid_t>(run.pid()), SIGTERM), 0);
        ASSERT_TRUE(run.waitForExit(kStartMs)) << "still running after SIGTERM";

        const auto log = runLog(install, run);
        const std::string report = install.read("config/reportdetail.ini");
        for (const Machine& m : c.machines) {
            if (!m.changed()) {
                continue;
            }
            EXPECT_EQ(countLines(log, changeLine(m), true), 1) << m.name << "\n" << dump(log);
            EXPECT_NE(report.find(m.name + "|" + m.newValues() + "\r\n"), std::string::npos)
                << m.name << "\n"
                << report;
        }
    }
}

// A confirm goes out through the window as the operator sends it, once,
// whatever the service did with the connection it would have reused.
class ConfirmOnceTest : public ServiceFixture {
protected:
    // Logs in with the window on a display of its own and selects the two
    // changed machines, which come first.
    std::optional<Window> openAndSelect(ConsoleRun& run) {
        install_.writeSettings(storedLoginSettings(install_, *service_));
        if (!display_.ok() || !run.started() || !reachesMainWindow(install_, run)) {
            return std::nullopt;
        }
        auto main = display_.waitForWindow(run.pid(), isMainWindow, kStartMs);
        if (main) {
            display_.click(main->rect.topLeft() + kMainFirstRow);
            display_.key("shift+Down");
        }
        return main;
    }
    QProcessEnvironment env() {
        QProcessEnvironment env = install_.environment();
        display_.applyTo(env);
        return env;
    }
    std::set<std::string> confirmedOnce() {
        const auto requests = service_->simulator().confirmedNames();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? std::set<std::string>()
                                : std::set<std::string>(requests[0].begin(), requests[0].end());
    }

    testsupport::TempDir wmHome_;
    Display display_{wmHome_.path(), Desktop::WithTray};
};

// The service reads the confirm whole and closes without a reply: the
// confirm fails and is not sent again.
TEST_F(ConfirmOnceTest, AConfirmTheServiceReadAndClosedOnIsNotSentAgain) {
    ASSERT_TRUE(display_.ok()) << display_.error().toStdString();
    ConsoleRun run(install_, env());
    const auto main = openAndSelect(run);
    ASSERT_TRUE(main) << run.output();
    // The refresh runs every 60 s: the next request on the port is the confirm.
    sim::Faults closes;
    closes.closeWithoutReply = true;
    closes.onlyRequest = 0;
    service_->simulator().setFaults(closes);
    display_.click(main->rect.topLeft() + kMainConfirm);
    ASSERT_TRUE(waitForLine(install_, "Confirm hardware infomation(", kStartMs, 0, true))
        << dump(install_.log());
    const auto log = runLog(install_, run);
    EXPECT_EQ(confirmLines(log, "fail."), 1) << dump(log);
    EXPECT_EQ(confirmLines(log, "succeed."), 0) << dump(log);
    EXPECT_EQ(confirmedOnce(), (std::set<std::string>{"PC-02", "前台-01"}));
    EXPECT_TRUE(run.running()) << run.output();
}

// The service restarts after the first refresh, closing the connection the
// console keeps idle: the confirm goes on a new one, once, and succeeds.
TEST_F(ConfirmOnceTest, AConfirmAfterAServiceRestartGoesOnce) {
    ASSERT_TRUE(display_.ok()) << display_.error().toStdString();
    ConsoleRun run(install_, env());
    const auto main = openAndSelect(run);
    ASSERT_TRUE(main) << run.output();
    service_->stop();
    ASSERT_TRUE(service_->start());
    display_.click(main->rect.topLeft() + kMainConfirm);
    ASSERT_TRUE(waitForLine(install_, "Confirm hardware infomation(", kStartMs, 0, true))
        << dump(install_.log());
    EXPECT_EQ(confirmedOnce(), (std::set<std::string>{"PC-02", "前台-01"}));
    const auto log = runLog(install_, run);
    EXPECT_EQ(confirmLines(log, "succeed."), 1) << dump(log);
    EXPECT_EQ(countLines(log, kStopped, true), 0) << dump(log);
    EXPECT_TRUE(run.running()) << run.output();
}
