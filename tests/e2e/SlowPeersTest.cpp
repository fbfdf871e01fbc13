// The console against peers that answer slowly or never: a service whose
// reply trickles a byte at a time, boot servers that accept and never answer
// or are listed twice, and a termination signal in the middle of such a wait.
// However the peers behave, the window waits a bounded time.
#include "Console.h"
#include "DeafListener.h"
#include "Display.h"
#include "Loopback.h"
#include "Service.h"
#include "TempDir.h"
#include "platform/Inet.h"
#include "simulator/BootServer.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QElapsedTimer>
#include <QImage>
#include <QRect>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

using namespace e2e;

namespace {

const QString kRefreshStopped = "Refresh stopped: no answer from the service.";
// Ticks every 2 seconds.
const std::string kShortInterval = "refreshseg = 2\r\n";
// How long a reply may take from its request on, and what the tests allow
// on top for a loaded machine.
constexpr int kReplyBoundMs = 10000;
constexpr int kMarginMs = 5000;
// A signal ends the console within this.
constexpr int kSignalEndMs = 3000;

// From the main window's top-left corner: the group tree, and the footer left
// of "Close" (the form's fixed layout at its first size). From the login
// page's: the line under the fields that says how a login went.
const QRect kTreeArea(2, 70, 156, 570);
const QRect kFooterArea(2, 652, 860, 46);
const QRect kLoginInfoArea(80, 262, 280, 24);

// Each byte of the reply 0.8 s after the one before: every wait within the
// idle rule, the whole reply after more than a minute. `sql` empty: every
// reply.
sim::Faults trickle(const std::string& sql) {
    sim::Faults faults;
    faults.pieceSize = 1;
    faults.pieceGapMs = 800;
    faults.onlySql = sql;
    return faults;
}

// The test's own signals are at their default, so that the console's are.
void defaultEndSignals() {
    for (const int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
        std::signal(signalNumber, SIG_DFL);
    }
}

std::string bootRow(const std::string& address) {
    return "INSERT INTO tServerIpMng VALUES (" +
           std::to_string(platform::inetAddr(address.c_str())) + ", 1);";
}

}  // namespace

class SlowPeersTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { defaultEndSignals(); }

    void SetUp() override {
        static int net = 0;
        net_ = ++net;
        service_ = std::make_unique<Service>(net_);
        ASSERT_TRUE(service_->bootServerRunning()) << "boot server or database";
        ASSERT_TRUE(service_->start()) << "cannot serve on " << service_->address();
    }

    // Waits until the service has received a machine list after the first
    // `from`: a refresh has begun and waits for its reply.
    bool waitForTick(int from) {
        return waitFor([&] { return ticks(*service_) > from; }, kStartMs);
    }

    int net_ = 0;
    Install install_;
    std::unique_ptr<Service> service_;
};

// The machine list's reply trickles: the refresh stops once its bound has
// passed, and the footer says so; the first refresh after the service
// answers again removes the line.
TEST_F(SlowPeersTest, TrickledReplyStopsTheRefreshWithinItsBound) {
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
    const auto footer = [&] {
        return display.screenshot().copy(kFooterArea.translated(main->rect.topLeft()));
    };
    ASSERT_TRUE(waitForTick(ticks(*service_)));
    const QImage answered = footer();

    const int from = static_cast<int>(install_.log().size());
    service_->simulator().setFaults(trickle(kMachineListSql));
    ASSERT_TRUE(waitForTick(ticks(*service_)));
    QElapsedTimer sinceRequest;
    sinceRequest.start();
    EXPECT_TRUE(waitForLine(install_, kRefreshStopped, kReplyBoundMs + kMarginMs, from))
        << "no stop " << sinceRequest.elapsed() << " ms after the request\n"
        << dump(install_.log());
    EXPECT_TRUE(waitFor([&] { return footer() != answered; }, kMarginMs))
        << "no line in the footer";

    service_->simulator().setFaults({});
    EXPECT_TRUE(waitFor([&] { return footer() == answered; }, kStartMs))
        << "the footer's line stayed after the service answered again";
    EXPECT_TRUE(run.running()) << run.output();
}

// SIGTERM while a refresh waits for a trickling reply ends the console at
// once, with the saves of "Exit": the report detail and the column settings.
TEST_F(SlowPeersTest, SignalDuringATrickledReplyEndsTheConsoleWithItsSaves) {
    install_.writeSettings(storedLoginSettings(install_, *service_, {}, kShortInterval));
    ConsoleRun run(install_, install_.environment());
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(reachesMainWindow(install_, run));
    ASSERT_FALSE(install_.exists("config/reportdetail.ini"));
    ASSERT_EQ(install_.settings().find("colwidth_"), std::string::npos);

    service_->simulator().setFaults(trickle(kMachineListSql));
    ASSERT_TRUE(waitForTick(ticks(*service_)));
    QElapsedTimer sinceSignal;
    sinceSignal.start();
    ASSERT_EQ(::kill(static_cast<pid_t>(run.pid()), SIGTERM), 0);
    ASSERT_TRUE(run.waitForExit(kStartMs)) << "still running after SIGTERM";
    EXPECT_LT(sinceSignal.elapsed(), kSignalEndMs);
    EXPECT_EQ(run.exitStatus(), 0) << run.output();

    std::string report;
    for (const PendingChange& change : Service::fixtureChanges()) {
        report += change.name + "|" + change.newValues + "\r\n";
    }
    EXPECT_EQ(install_.read("config/reportdetail.ini"), report);
    EXPECT_NE(install_.settings().find("colwidth_0 = "), std::string::npos) << install_.settings();
    const auto log = runLog(install_, run);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().text, kEndBanner) << dump(log);
}

// The automatic login's password check trickles: SIGTERM closes the login
// page at once, as its close button does.
TEST_F(SlowPeersTest, SignalDuringATrickledPasswordCheckClosesTheLoginPage) {
    install_.writeSettings(storedLoginSettings(install_, *service_));
    service_->simulator().setFaults(trickle({}));
    ConsoleRun run(install_, install_.environment());
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(waitFor([&] { return service_->simulator().requestCount() > 0; }, kStartMs))
        << "no password check\n"
        << dump(install_.log());
    QElapsedTimer sinceSignal;
    sinceSignal.start();
    ASSERT_EQ(::kill(static_cast<pid_t>(run.pid()), SIGTERM), 0);
    ASSERT_TRUE(run.waitForExit(kStartMs)) << "still running after SIGTERM";
    EXPECT_LT(sinceSignal.elapsed(), kSignalEndMs);
    EXPECT_EQ(run.exitStatus(), 252) << run.output();
}

// A password check whose reply trickles is no answer once its bound has
// passed: the login page says "Login failed.", as for a refused password.
TEST_F(SlowPeersTest, TrickledPasswordCheckFailsTheLoginWithinItsBound) {
    testsupport::TempDir wmHome;
    Display display(wmHome.path(), Desktop::WithTray);
    ASSERT_TRUE(display.ok()) << display.error().toStdString();
    const auto loginInfo = [&](const Install& install, const std::string& settings,
                               QElapsedTimer* sinceCheck) {
        install.writeSettings(settings);
        QProcessEnvironment env = install.environment();
        display.applyTo(env);
        const int checks = service_->simulator().requestCount();
        ConsoleRun run(install, env);
        EXPECT_TRUE(run.started());
        EXPECT_TRUE(
            waitFor([&] { return service_->simulator().requestCount() > checks; }, kStartMs))
            << "no password check";
        if (sinceCheck) {
            sinceCheck->start();
        }
        // The automatic login runs before the page shows.
        const auto page = display.waitForWindow(run.pid(), isLoginPage, kStartMs);
        EXPECT_TRUE(page) << "no login page\n" << dump(install.log()) << run.output();
        EXPECT_FALSE(display.waitForWindow(run.pid(), isMainWindow, 0));
        QImage info;
        if (page) {
            const QRect area = kLoginInfoArea.translated(page->rect.topLeft());
            waitFor([&] { return !(info = display.screenshot().copy(area)).isNull(); }, kStartMs);
        }
        run.kill();
        return info;
    };

    // What the page shows for a refused password.
    Install refused;
    const QImage loginFailed =
        loginInfo(refused,
                  "[config]\r\nip = " + service_->address() + "\r\nauto = true\r\npwd = " +
                      refused.protectedPassword("not-" + service_->password()) + "\r\n",
                  nullptr);
    ASSERT_FALSE(loginFailed.isNull());

    service_->simulator().setFaults(trickle({}));
    QElapsedTimer sinceCheck;
    const QImage trickled =
        loginInfo(install_, storedLoginSettings(install_, *service_), &sinceCheck);
    EXPECT_LT(sinceCheck.elapsed(), kReplyBoundMs + kMarginMs);
    EXPECT_TRUE(trickled == loginFailed) << "the page does not say \"Login failed.\"";
}

// Eighteen boot servers that accept and never answer beside the two live
// ones, one of which is listed twice: each refresh ends within a few
// seconds, and the group tree shows the live servers' counts once each.
TEST_F(SlowPeersTest, SilentAndDoubledBootServersLeaveTheOnlineCountsAndTheWait) {
    sim::BootServerOptions second;
    second.address = testsupport::loopbackAddress(net_, 3);
    second.clients = {{3, "PC-02", platform::inetAddr("10.0.0.13"), false, 0, "02-00-00-00-00-03"}};
    sim::BootServer secondServer(second);
    ASSERT_TRUE(secondServer.start()) << second.address;
    ASSERT_TRUE(service_->simulator().exec(bootRow(second.address)));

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
    const auto tree = [&] {
        return display.screenshot().copy(kTreeArea.translated(main->rect.topLeft()));
    };
    // Settled: the same tree over a whole tick.
    QImage counted;
    ASSERT_TRUE(waitFor(
        [&] {
            const QImage before = tree();
            if (!waitForTick(ticks(*service_))) {
                return false;
            }
            counted = tree();
            return counted == before;
        },
        kStartMs));

    // The second server listed twice: asked once, counted once.
    ASSERT_TRUE(service_->simulator().exec(bootRow(second.address)));
    ASSERT_TRUE(waitForTwoTicks(*service_, ticks(*service_)));
    EXPECT_TRUE(tree() == counted) << "the online counts changed for a doubled server";

    std::vector<std::unique_ptr<testsupport::DeafListener>> silent;
    std::string rows = "BEGIN;\n";
    for (int host = 10; host < 28; ++host) {
        const std::string address = testsupport::loopbackAddress(net_, host);
        silent.push_back(std::make_unique<testsupport::DeafListener>(address, 11501));
        ASSERT_TRUE(silent.back()->listening()) << address;
        rows += bootRow(address) + "\n";
    }
    ASSERT_TRUE(service_->simulator().exec(rows + "COMMIT;"));
    // Two whole refreshes with them: asked one after the other, each would
    // take 36 s.
    const int from = ticks(*service_);
    QElapsedTimer twoRefreshes;
    twoRefreshes.start();
    EXPECT_TRUE(waitFor([&] { return ticks(*service_) >= from + 3; }, 30000))
        << "refreshes still running after " << twoRefreshes.elapsed() << " ms";
    EXPECT_TRUE(tree() == counted) << "the online counts changed for silent servers";
    const auto log = runLog(install_, run);
    EXPECT_EQ(countLines(log, kRefreshStopped), 0) << dump(log);
    EXPECT_TRUE(run.running()) << run.output();
}
