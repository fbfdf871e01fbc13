// The console against a service that fails one query, or one page of one,
// while the others answer: what the operator sees of the refresh that
// stopped, and what the log and the report-detail file keep of it.
#include "Console.h"
#include "Display.h"
#include "Service.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QImage>
#include <QRect>
#include <QThread>
#include <algorithm>
#include <ctime>
#include <string>

using namespace e2e;

namespace {

const QString kRefreshStopped = "Refresh stopped: no answer from the service.";
// A reply that came, with a status other than 0.
const QString kAnswerUnused = "Refresh stopped: the service's answer could not be used.";
// The table, and the footer left of its "Close" button, from the main
// window's top-left corner (the form's fixed layout at its first size).
const QRect kTableArea(170, 100, 820, 540);
const QRect kFooterArea(2, 652, 860, 46);

// Ticks every 2 seconds.
const std::string kShortInterval = "refreshseg = 2\r\n";

sim::Faults failing(const std::string& sql, bool closed) {
    sim::Faults faults;
    faults.onlySql = sql;
    faults.closeWithoutReply = closed;
    faults.status = closed ? 0 : 1;
    return faults;
}

}  // namespace

class RefreshFaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int net = 0;
        service_ = std::make_unique<Service>(++net);
        ASSERT_TRUE(service_->bootServerRunning()) << "boot server or database";
        ASSERT_TRUE(service_->start()) << "cannot serve on " << service_->address();
    }

    Install install_;
    std::unique_ptr<Service> service_;
};

// The hardware query fails for two ticks: the table on the screen stays as
// it was, the footer says since when the service has not answered, and the
// line goes with the next refresh that gets every answer.
TEST_F(RefreshFaultsTest, FailedHardwareQueryKeepsTheTableAndTheFooterSaysSo) {
    testsupport::TempDir wmHome;
    Display display(wmHome.path(), Desktop::WithTray);
    ASSERT_TRUE(display.ok()) << display.error().toStdString();
    install_.writeSettings(storedLoginSettings(install_, *service_, {}, kShortInterval));
    QProcessEnvironment env = install_.environment();
    display.applyTo(env);
    ConsoleRun run(install_, env);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(reachesMainWindow(install_, run));
    const auto main = display.waitForWindow(run.pid(), isMainWindow, kStartMs);
    ASSERT_TRUE(main) << run.output();
    display.moveMouse(QPoint(main->rect.left() > 20 ? 5 : main->rect.right() + 20, 5));

    const auto picture = [&](const QRect& area) {
        return display.screenshot().copy(area.translated(main->rect.topLeft()));
    };
    // Settled: the same picture over a whole tick.
    QImage table;
    ASSERT_TRUE(waitFor(
        [&] {
            const QImage before = picture(kTableArea);
            const int from = ticks(*service_);
            if (!waitFor([&] { return ticks(*service_) >= from + 2; }, kStartMs)) {
                return false;
            }
            table = picture(kTableArea);
            return table == before;
        },
        kStartMs));
    const QImage footer = picture(kFooterArea);
    ASSERT_GT(redPixels(table, table.rect()), 0) << "no changed row in red";

    const int stopped = countLines(runLog(install_, run), kRefreshStopped);
    service_->simulator().setFaults(failing("from tClient A  left join", true));
    ASSERT_TRUE(waitForTwoTicks(*service_, ticks(*service_)));
    EXPECT_EQ(picture(kTableArea), table) << "the table changed while the service failed";
    EXPECT_NE(picture(kFooterArea), footer) << "no line in the footer";
    const auto log = runLog(install_, run);
    EXPECT_GE(countLines(log, kRefreshStopped), stopped + 2) << dump(log);

    service_->simulator().setFaults({});
    EXPECT_TRUE(waitFor([&] { return picture(kFooterArea) == footer; }, kStartMs))
        << "the footer's line stayed after the service answered again";
    EXPECT_EQ(picture(kTableArea), table);
    EXPECT_TRUE(run.running()) << run.output();
}

// Page 2 of the change query fails, PC-05's older row being on page 1:
// nothing takes that row for its newest change, and SIGTERM writes the
// report-detail file with the newest values.
TEST_F(RefreshFaultsTest, FailedChangePageLogsNoChangeAndTheReportKeepsTheNewest) {
    const auto now = static_cast<long long>(std::time(nullptr));
    const std::string pc05 = "'PC-05', 'ASUS PRIME B660M-A', ";
    std::string sql = "BEGIN;\n";
    sql += "INSERT INTO tPcBaseInfo VALUES ('PC-05');\n";
    sql += "INSERT INTO tClientGroup VALUES ('PC-05', '1');\n";
    sql += "INSERT INTO tClient VALUES (" + pc05 +
           "'Intel Core i5-12400F', '16 GB', 'RTX 3060', '1920x1080', '144', " +
           std::to_string(now - 10 * 86400) + ", 1000);\n";
    sql += "INSERT INTO tClientChange VALUES (" + pc05 + "'Intel i7-OLD', '16 GB', 'RTX 3060', " +
           std::to_string(now - 7200) + ");\n";
    // Rows of machines the service no longer lists fill page 1; PC-05's
    // newest row comes last, on page 2.
    for (int i = 0; i < 50; ++i) {
        sql += "INSERT INTO tClientChange VALUES (" + sqlQuote("GONE-" + std::to_string(i)) +
               ", 'B', 'C', 'M', 'D', " + std::to_string(now - 3000 + i) + ");\n";
    }
    sql += "INSERT INTO tClientChange VALUES (" + pc05 + "'Intel i9', '16 GB', 'RTX 3060', " +
           std::to_string(now - 60) + ");\n";
    sql += "COMMIT;\n";
    ASSERT_TRUE(service_->simulator().exec(sql));
    const QString pc05Change = "Hardware detail change(PC-05)";
    const std::string newest = "PC-05|Intel i9,ASUS PRIME B660M-A,16 GB,RTX 3060\r\n";

    install_.writeSettings(storedLoginSettings(install_, *service_, {}, kShortInterval));
    ConsoleRun run(install_, install_.environment());
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(reachesMainWindow(install_, run));
    ASSERT_TRUE(
        waitFor([&] { return countLines(runLog(install_, run), pc05Change, true) > 0; }, kStartMs));
    auto log = runLog(install_, run);
    ASSERT_EQ(findLine(log,
                       "Hardware detail change(PC-05)old(Intel Core i5-12400F,ASUS PRIME "
                       "B660M-A,16 GB,RTX 3060)new(Intel i9,ASUS PRIME B660M-A,16 GB,RTX 3060)",
                       0, true),
              findLine(log, pc05Change, 0, true))
        << dump(log);

    const int stopped = countLines(log, kAnswerUnused);
    service_->simulator().setFaults(
        failing("from tClientChange order by modifytime limit 50 offset 50;", false));
    ASSERT_TRUE(waitForTwoTicks(*service_, ticks(*service_)));
    // A refresh that SIGTERM cuts short stops with no answer: the ticks
    // before it show how the failed page ends a refresh.
    log = runLog(install_, run);
    EXPECT_GE(countLines(log, kAnswerUnused), stopped + 2) << dump(log);
    EXPECT_EQ(countLines(log, kRefreshStopped), 0) << dump(log);
    ASSERT_EQ(::kill(static_cast<pid_t>(run.pid()), SIGTERM), 0);
    ASSERT_TRUE(run.waitForExit(kStartMs)) << "still running after SIGTERM";
    EXPECT_EQ(run.exitStatus(), 0);

    log = runLog(install_, run);
    EXPECT_EQ(countLines(log, pc05Change, true), 1) << dump(log);
    EXPECT_EQ(countLines(log, "Hardware detail change(", true), 3) << dump(log);
    const std::string report = install_.read("config/reportdetail.ini");
    EXPECT_NE(report.find(newest), std::string::npos) << report;
    EXPECT_EQ(report.find("i7-OLD"), std::string::npos) << report;
}

// The service restarts between two ticks, closing the connections that the
// console keeps idle on both ports: the next ticks get every answer.
TEST_F(RefreshFaultsTest, ServiceRestartedBetweenTwoTicksStopsNoRefresh) {
    install_.writeSettings(storedLoginSettings(install_, *service_, {}, kShortInterval));
    ConsoleRun run(install_, install_.environment());
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(reachesMainWindow(install_, run));
    const int before = ticks(*service_);
    ASSERT_TRUE(waitFor([&] { return ticks(*service_) > before; }, kStartMs));
    QThread::msleep(300);

    const int from = static_cast<int>(install_.log().size());
    service_->stop();
    ASSERT_TRUE(service_->start());
    ASSERT_TRUE(service_->reportCpuChange("PC-03", "Intel Core i9-14900K"));
    ASSERT_TRUE(waitForLine(install_, "Hardware detail change(PC-03)", kStartMs, from, true))
        << dump(install_.log());
    ASSERT_TRUE(waitForTwoTicks(*service_, ticks(*service_)));
    const auto log = install_.log();
    EXPECT_LT(findLine(log, kRefreshStopped, from), 0) << dump(log);
    EXPECT_TRUE(run.running()) << run.output();
}

// The count of the group members that are not known machines fails on its
// first request: the refresh stops rather than count them as members, and
// the next one counts again.
TEST_F(RefreshFaultsTest, FailedUnlistedCountStopsTheRefresh) {
    // A member of Hall that the service no longer lists.
    ASSERT_TRUE(service_->simulator().exec("INSERT INTO tClientGroup VALUES ('PC-GONE', '1');"));
    install_.writeSettings(storedLoginSettings(install_, *service_, {}, kShortInterval));
    ConsoleRun run(install_, install_.environment());
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(reachesMainWindow(install_, run));
    const int stopped = countLines(runLog(install_, run), kAnswerUnused);

    sim::Faults faults =
        failing("select name,groupid from tClientGroup order by name limit 50 offset 0;", false);
    faults.onlyRequest = 0;
    service_->simulator().setFaults(faults);
    const int from = static_cast<int>(install_.log().size());
    ASSERT_TRUE(waitForTwoTicks(*service_, ticks(*service_)));
    const auto log = install_.log();
    const int at = findLine(log, kAnswerUnused, from);
    ASSERT_GE(at, 0) << dump(log);
    EXPECT_EQ(log[at].level, "Error");
    EXPECT_EQ(countLines(runLog(install_, run), kAnswerUnused), stopped + 1) << dump(log);
    EXPECT_TRUE(run.running()) << run.output();
}
