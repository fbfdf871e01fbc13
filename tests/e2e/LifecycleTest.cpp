// The console's end and its single-instance object, as processes: the signals
// with which a session, a terminal or an operator ends it, and a second start
// while the first is busy in a refresh.
#include "Console.h"
#include "Display.h"
#include "Service.h"
#include "TempDir.h"
#include "views/HardwareColumns.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <QElapsedTimer>
#include <csignal>
#include <cstdio>

using namespace e2e;

namespace {

// Each reply of the stalled service comes this late: within the console's
// waits, so every query of a tick succeeds, slowly.
constexpr int kStallMs = 1200;

// The footer's "Close", from the main window's bottom-right corner.
const QPoint kMainClose(-62, -26);

struct Signal {
    int number;
    const char* name;
};
const Signal kEndSignals[] = {{SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGINT, "SIGINT"}};

// A start inherits ignored signals, and the console leaves those ignored: the
// test's own must be at their default.
void defaultEndSignals() {
    for (const Signal& s : kEndSignals) {
        std::signal(s.number, SIG_DFL);
    }
}

// What "Exit" leaves: the report-detail file with `changes`, its flush line,
// the column widths and visibility saved, main's end lines last.
void expectExitFiles(const Install& install, const ConsoleRun& run,
                     const std::vector<PendingChange>& changes = Service::fixtureChanges()) {
    std::string report;
    for (const PendingChange& change : changes) {
        report += change.name + "|" + change.newValues + "\r\n";
    }
    EXPECT_TRUE(install.exists("config/reportdetail.ini"));
    EXPECT_EQ(install.read("config/reportdetail.ini"), report);

    const auto log = runLog(install, run);
    ASSERT_GE(log.size(), 3u) << dump(install.log());
    EXPECT_EQ(log[log.size() - 3].text.toStdString(),
              " Flush report detail(" + std::to_string(changes.size()) + ").")
        << dump(log);
    EXPECT_EQ(log[log.size() - 2].text.toStdString(), "rigwatch:stoped.") << dump(log);
    EXPECT_EQ(log.back().text, kEndBanner) << dump(log);

    const std::string settings = install.settings();
    for (int column = NameColumn; column < HardwareColumnCount; ++column) {
        EXPECT_NE(settings.find("colwidth_" + std::to_string(column) + " = "), std::string::npos)
            << settings;
        EXPECT_NE(settings.find("colvisable_" + std::to_string(column) + " = 1"), std::string::npos)
            << settings;
    }
}

// Waits until the service has received a request after the first `count`.
bool waitForRequest(Service& service, int count) {
    return waitFor([&] { return service.simulator().requestCount() > count; }, kStartMs);
}

}  // namespace

class LifecycleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { defaultEndSignals(); }

    // The service on a loopback address of this test's own.
    std::unique_ptr<Service> startService() {
        static int net = 0;
        auto service = std::make_unique<Service>(++net);
        EXPECT_TRUE(service->bootServerRunning()) << "boot server or database";
        EXPECT_TRUE(service->start()) << "cannot serve on " << service->address();
        return service;
    }
};

// Also while the change alert is open over the window, in its own event loop.
TEST_F(LifecycleTest, EndSignalsRunTheExitPath) {
    struct Case {
        Signal signal;
        bool alertOpen;
    };
    const Case cases[] = {
        {kEndSignals[0], false},
        {kEndSignals[1], false},
        {kEndSignals[2], false},
        {kEndSignals[0], true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.signal.name) + (c.alertOpen ? ", alert open" : ""));
        const auto service = startService();
        Install install;
        install.writeSettings(
            storedLoginSettings(install, *service, {}, c.alertOpen ? "popover = true\r\n" : ""));
        ConsoleRun run(install, install.environment());
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(reachesMainWindow(install, run));
        if (c.alertOpen) {
            ASSERT_TRUE(
                waitForLine(install, " 2 clients hardware information had changed.", kStartMs))
                << dump(install.log());
        }

        ASSERT_EQ(::kill(static_cast<pid_t>(run.pid()), c.signal.number), 0);
        ASSERT_TRUE(run.waitForExit(kStartMs)) << "still running after " << c.signal.name;
        ASSERT_EQ(run.exitStatus(), 0) << run.output();
        expectExitFiles(install, run);
    }
}

// The signal comes while a refresh waits for a stalled service: in a timer
// tick, or in the first refresh while the main window is being built. The
// refresh stops there, and the console exits as through "Exit" within 3 s,
// with what it had seen before: nothing, in the first refresh.
TEST_F(LifecycleTest, SignalDuringABlockingRefreshStopsItAndEndsTheConsole) {
    sim::Faults stall;
    stall.delayMs = kStallMs;
    for (const bool firstRefresh : {false, true}) {
        const char* const name = firstRefresh ? "first refresh" : "timer tick";
        SCOPED_TRACE(name);
        const auto service = startService();
        Install install;
        install.writeSettings(
            storedLoginSettings(install, *service, {}, firstRefresh ? "" : "refreshseg = 3\r\n"));
        if (firstRefresh) {
            // Slow from the login on; the first SQL is the window's machine list.
            service->simulator().setFaults(stall);
        }
        ConsoleRun run(install, install.environment());
        ASSERT_TRUE(run.started());
        if (firstRefresh) {
            ASSERT_TRUE(
                waitFor([&] { return !service->simulator().receivedSql().empty(); }, kStartMs))
                << "the window's first refresh did not start\n"
                << dump(install.log());
        } else {
            ASSERT_TRUE(reachesMainWindow(install, run));
            service->simulator().setFaults(stall);
            ASSERT_TRUE(waitForRequest(*service, service->simulator().requestCount()))
                << "no tick reached the service";
        }
        const int atSignal = service->simulator().requestCount();
        QElapsedTimer sinceSignal;
        sinceSignal.start();
        ASSERT_EQ(::kill(static_cast<pid_t>(run.pid()), SIGTERM), 0);

        ASSERT_TRUE(run.waitForExit(kStartMs)) << "still running after SIGTERM";
        const qint64 exitMs = sinceSignal.elapsed();
        std::printf("%s: exit %lld ms after SIGTERM, the service %d ms slow per reply\n", name,
                    static_cast<long long>(exitMs), kStallMs);
        EXPECT_LT(exitMs, 3000);
        ASSERT_EQ(run.exitStatus(), 0) << run.output();
        // No later query of the refresh went out, but for one whose reply
        // came as the signal did.
        EXPECT_LE(service->simulator().requestCount(), atSignal + 1);
        expectExitFiles(install, run,
                        firstRefresh ? std::vector<PendingChange>{} : Service::fixtureChanges());
    }
}

// Before the main window exists, a signal closes the login page the way its
// close button does.
TEST_F(LifecycleTest, EndSignalsCloseTheLoginPage) {
    for (const Signal& s : kEndSignals) {
        SCOPED_TRACE(s.name);
        Install install;
        ConsoleRun run(install, install.environment());
        ASSERT_TRUE(reachesLoginPage(install, run));

        ASSERT_EQ(::kill(static_cast<pid_t>(run.pid()), s.number), 0);
        ASSERT_TRUE(run.waitForExit(kStartMs)) << "still running after " << s.name;
        ASSERT_EQ(run.exitStatus(), 252) << run.output();
        const auto log = runLog(install, run);
        ASSERT_GE(log.size(), 2u) << dump(install.log());
        EXPECT_EQ(log[log.size() - 2].text.toStdString(), "Login failed ... ") << dump(log);
        EXPECT_EQ(log.back().text, kEndBanner);
        EXPECT_FALSE(install.exists("config/rigwatch.ini"));
    }
}

// The first console, hidden to the tray, waits for a stalled service in a
// tick. A second start exits at once; the window comes to the front as soon
// as the tick is over.
TEST_F(LifecycleTest, SecondStartWhileTheFirstIsBusyRaisesItsWindowWhenFree) {
    testsupport::TempDir wmHome;
    Display display(wmHome.path());
    ASSERT_TRUE(display.ok()) << display.error().toStdString();
    const auto service = startService();
    Install install;
    install.writeSettings(storedLoginSettings(install, *service, {}, "refreshseg = 3\r\n"));
    QProcessEnvironment env = install.environment();
    display.applyTo(env);

    ConsoleRun first(install, env);
    const auto main = display.waitForWindow(first.pid(), isMainWindow, kStartMs);
    ASSERT_TRUE(main) << "no main window\n" << dump(install.log()) << first.output();
    display.click(main->rect.bottomRight() + QPoint(1, 1) + kMainClose);
    ASSERT_TRUE(display.waitForNoWindow(first.pid(), isMainWindow, 10000)) << "not hidden";

    sim::Faults stall;
    stall.delayMs = kStallMs;
    service->simulator().setFaults(stall);
    ASSERT_TRUE(waitForRequest(*service, service->simulator().requestCount()))
        << "no tick reached the service";

    QElapsedTimer timer;
    timer.start();
    ConsoleRun second(install, env);
    ASSERT_TRUE(second.waitForExit(kStartMs));
    const qint64 secondMs = timer.elapsed();
    EXPECT_EQ(second.exitStatus(), 255) << second.output();
    const auto log = runLog(install, second);
    ASSERT_EQ(log.size(), 2u) << dump(install.log());
    EXPECT_EQ(log[1].text.toStdString(), "Restart rigwatch . ");

    service->simulator().setFaults({});
    const auto back = display.waitForWindow(first.pid(), isMainWindow, kStartMs);
    const qint64 backMs = timer.elapsed();
    std::printf("second start: exit after %lld ms; first window back after %lld ms\n",
                static_cast<long long>(secondMs), static_cast<long long>(backMs));
    ASSERT_TRUE(back) << "the first window did not come back";
    EXPECT_TRUE(waitFor([&] { return display.activeWindow() == back->id; }, 5000))
        << "the first window is not in front";
    EXPECT_TRUE(first.running());
}
