// The console as a person uses it, under a display of the test's own: typing
// the login, the main window's first refresh, confirming, the tray menu, a
// second start, the service stalling, going away and coming back, a damaged
// key file, hardware text that would forge lines, resizing and maximizing the
// window, and desktops without a system tray.
#include "Console.h"
#include "Display.h"
#include "Service.h"
#include "TempDir.h"
#include "views/HardwareColumns.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

using namespace e2e;

namespace {

// Where a person clicks, from the top-left corner of each form (the forms'
// fixed sizes and layouts).
const QPoint kLoginAddress(170, 209);
const QPoint kLoginPassword(170, 245);
const QPoint kLoginClose(-12, 10);      // from the top-right corner
const QPoint kMainConfirm(215, 66);     // "Confrim Change"
const QPoint kMainMinimize(-84, 18);    // from the top-right corner
const QPoint kMainMaximize(-50, 16);    // from the top-right corner
const QPoint kMainTitleClose(-18, 16);  // from the top-right corner
const QPoint kMainTitleBar(400, 20);    // a spot of the title bar without a button
const QPoint kMainClose(-62, -26);      // footer "Close", from the bottom-right corner
const QPoint kMainFirstRow(400, 128);   // middle of the table's first row
const QPoint kMainBelowRows(400, 400);  // the table below its rows (the fixture's five)
const QPoint kTreeAllNode(60, 57);      // "All Workstations"
const int kRowHeight = 30;
// The tree and the table, from the top-left corner.
const QRect kTreeArea(2, 42, 158, 600);
const QRect kTableArea(170, 100, 820, 540);

QPoint topRight(const Window& w, QPoint offset) {
    return QPoint(w.rect.right() + 1 + offset.x(), w.rect.top() + offset.y());
}

QPoint bottomRight(const Window& w, QPoint offset) {
    return w.rect.bottomRight() + QPoint(1, 1) + offset;
}

QString changeLine(const PendingChange& c) {
    return QString::fromStdString("Hardware detail change(" + c.name + ")old(" + c.oldValues +
                                  ")new(" + c.newValues + ")updatetime(");
}

// The report-detail file that holds the fixture's changes.
std::string fixtureReport() {
    std::string report;
    for (const PendingChange& change : Service::fixtureChanges()) {
        report += change.name + "|" + change.newValues + "\r\n";
    }
    return report;
}

std::string text(const QRect& r) {
    return QString("%1x%2+%3+%4")
        .arg(r.width())
        .arg(r.height())
        .arg(r.left())
        .arg(r.top())
        .toStdString();
}

const QString kRefreshStopped = "Refresh stopped: no answer from the service.";
const QString kNoGroup = "Get no group infomation.";

// The SQL texts that the service received from `from` on.
std::vector<std::string> sqlSince(Service& service, std::size_t from) {
    const auto all = service.simulator().receivedSql();
    return from < all.size() ? std::vector<std::string>(all.begin() + from, all.end())
                             : std::vector<std::string>{};
}

// The detail dialog: 500 x 360, neither the login page nor the main window.
bool isDetailDialog(const Window& w) {
    return w.rect.width() >= 480 && w.rect.width() <= 560 && w.rect.height() >= 340 &&
           w.rect.height() <= 420;
}

}  // namespace

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int net = 0;
        display_ = std::make_unique<Display>(wmHome_.path(), desktop());
        ASSERT_TRUE(display_->ok()) << display_->error().toStdString();
        service_ = std::make_unique<Service>(++net);
        ASSERT_TRUE(service_->bootServerRunning()) << "boot server or database";
        ASSERT_TRUE(service_->start()) << "cannot serve on " << service_->address();
    }

    virtual Desktop desktop() const { return Desktop::WithTray; }

    QProcessEnvironment env() const {
        QProcessEnvironment e = install_.environment();
        display_->applyTo(e);
        return e;
    }

    std::optional<Window> loginPage(const ConsoleRun& run) const {
        return display_->waitForWindow(run.pid(), isLoginPage, kStartMs);
    }

    std::optional<Window> mainWindow(const ConsoleRun& run) const {
        return display_->waitForWindow(run.pid(), isMainWindow, kStartMs);
    }

    // Types the service's address and password into the login page and
    // presses Enter; the main window once it shows.
    std::optional<Window> typeLogin(const ConsoleRun& run) const {
        const auto page = loginPage(run);
        if (!page) {
            ADD_FAILURE() << "no login page\n" << run.output();
            return std::nullopt;
        }
        display_->click(page->rect.topLeft() + kLoginAddress);
        display_->key("ctrl+a");
        display_->type(QString::fromStdString(service_->address()));
        display_->click(page->rect.topLeft() + kLoginPassword);
        display_->type(QString::fromStdString(service_->password()));
        display_->key("Return");
        const auto main = mainWindow(run);
        if (!main) {
            ADD_FAILURE() << "no main window after typing the login\nlog:\n"
                          << dump(install_.log()) << run.output();
        }
        return main;
    }

    // Hides the window with its "Close" button; the tray icon it leaves.
    std::optional<Window> hideToTray(const ConsoleRun& run, const Window& main) const {
        display_->click(bottomRight(main, kMainClose));
        if (!display_->waitForNoWindow(run.pid(), isMainWindow, 10000)) {
            ADD_FAILURE() << "the main window did not hide";
            return std::nullopt;
        }
        const auto icon = display_->waitForWindow(run.pid(), isTrayIcon, 10000);
        if (!icon) {
            ADD_FAILURE() << "no tray icon";
        }
        return icon;
    }

    // Clicks the tray icon with `button` until `done` holds: a click lands
    // once the icon sits in the panel, and a person clicks again when it does
    // not. False when it never does.
    bool clickTrayIcon(const ConsoleRun& run, int button, const std::function<bool()>& done) const {
        for (int attempt = 0; attempt < 5; ++attempt) {
            // The panel places the icon after it shows: its place read
            // twice alike.
            std::optional<Window> icon;
            waitFor(
                [&] {
                    const auto last =
                        std::exchange(icon, display_->waitForWindow(run.pid(), isTrayIcon, 10000));
                    return !icon || (last && last->rect == icon->rect);
                },
                10000);
            if (!icon) {
                ADD_FAILURE() << "no tray icon";
                return false;
            }
            display_->click(icon->rect.center(), button);
            if (waitFor(done, 5000)) {
                return true;
            }
        }
        return false;
    }

    // Opens the tray icon's menu and picks an entry: "Show" above, "Exit"
    // below.
    void pickFromTrayMenu(const ConsoleRun& run, bool exit) const {
        std::optional<Window> menu;
        ASSERT_TRUE(clickTrayIcon(run, 3, [&] {
            menu = display_->waitForWindow(run.pid(), isMenu, 0);
            return menu.has_value();
        })) << "no tray menu";
        display_->click(QPoint(menu->rect.center().x(),
                               menu->rect.top() + menu->rect.height() * (exit ? 3 : 1) / 4));
    }

    // Hides the window, opens the tray icon's menu and picks "Exit".
    void exitThroughTray(ConsoleRun& run, const Window& main) const {
        ASSERT_TRUE(hideToTray(run, main));
        ASSERT_NO_FATAL_FAILURE(pickFromTrayMenu(run, true));
        ASSERT_TRUE(run.waitForExit(kStartMs)) << "still running after Exit";
    }

    // The run's last lines are those of "Exit" with `entries` changes kept,
    // then main's end lines.
    void expectExitLines(const ConsoleRun& run, int entries) const {
        const auto log = runLog(install_, run);
        ASSERT_GE(log.size(), 3u) << dump(install_.log());
        EXPECT_EQ(log[log.size() - 3].text, QString(" Flush report detail(%1).").arg(entries))
            << dump(log);
        EXPECT_EQ(log[log.size() - 2].text, "rigwatch:stoped.");
        EXPECT_EQ(log.back().text, kEndBanner);
    }

    // Moves the pointer off the window and waits until the window's picture
    // holds still (two alike in a row), so that nothing shows hover marks.
    void pointerAway(const Window& main) const {
        display_->moveMouse(QPoint(main.rect.left() > 20 ? 5 : main.rect.right() + 20, 5));
        QImage last;
        const bool still = waitFor(
            [&] {
                const QImage now = display_->screenshot().copy(main.rect);
                return std::exchange(last, now) == now;
            },
            20000);
        EXPECT_TRUE(still) << "the window's picture never held still";
    }

    // Waits until the pictures of the tree and the table are `tree` and
    // `table`.
    ::testing::AssertionResult shows(const Window& main, const QImage& tree,
                                     const QImage& table) const {
        if (waitFor(
                [&] {
                    return picture(main, kTreeArea) == tree && picture(main, kTableArea) == table;
                },
                10000)) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
               << "tree " << (picture(main, kTreeArea) == tree ? "as before" : "differs")
               << ", table " << (picture(main, kTableArea) == table ? "as before" : "differs");
    }

    QImage picture(const Window& main, const QRect& area) const {
        return display_->screenshot().copy(area.translated(main.rect.topLeft()));
    }

    testsupport::TempDir wmHome_;
    Install install_;
    std::unique_ptr<Display> display_;
    std::unique_ptr<Service> service_;
};

TEST_F(SessionTest, FirstStartStoresTheTypedLoginAndExitThroughTheTrayWritesItsFiles) {
    ConsoleRun run(install_, env());
    ASSERT_TRUE(run.started());
    const auto main = typeLogin(run);
    ASSERT_TRUE(main);

    const std::string settings = install_.settings();
    EXPECT_NE(settings.find("ip = " + service_->address() + "\r\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("auto = true\r\n"), std::string::npos) << settings;
    const QRegularExpression pwd("^pwd = (\\S+)\\r$", QRegularExpression::MultilineOption);
    const auto stored = pwd.match(QString::fromStdString(settings));
    ASSERT_TRUE(stored.hasMatch()) << settings;
    EXPECT_FALSE(stored.captured(1).contains(QString::fromStdString(service_->password())));

    auto log = runLog(install_, run);
    ASSERT_GE(log.size(), 4u) << dump(install_.log());
    EXPECT_EQ(install_.log().front().text, kBeginBanner);
    EXPECT_EQ(log[1].text, "load language flag[1033].");
    EXPECT_EQ(log[2].text, "load language file[:/lang/brrigwatch_en.qm] okay.");
    const QRegularExpression time("updatetime\\(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\)\\.$");
    for (const PendingChange& change : Service::fixtureChanges()) {
        const int at = findLine(log, changeLine(change), 0, true);
        ASSERT_GE(at, 0) << change.name << "\n" << dump(log);
        EXPECT_TRUE(time.match(log[at].text).hasMatch()) << log[at].text.toStdString();
    }
    EXPECT_EQ(countLines(log, "Hardware detail change(", true),
              static_cast<int>(Service::fixtureChanges().size()))
        << dump(log);
    for (const LogLine& line : install_.log()) {
        EXPECT_FALSE(line.text.contains(QString::fromStdString(service_->password())));
    }

    exitThroughTray(run, *main);
    EXPECT_EQ(run.exitStatus(), 0) << run.output();

    EXPECT_EQ(install_.read("config/reportdetail.ini"), fixtureReport());

    const std::string saved = install_.settings();
    for (int column = NameColumn; column < HardwareColumnCount; ++column) {
        EXPECT_NE(saved.find("colwidth_" + std::to_string(column) + " = "), std::string::npos)
            << saved;
        EXPECT_NE(saved.find("colvisable_" + std::to_string(column) + " = 1"), std::string::npos)
            << saved;
    }
    EXPECT_NE(saved.find("ip = " + service_->address() + "\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find(stored.captured(0).toStdString()), std::string::npos) << saved;
    expectExitLines(run, 2);
}

TEST_F(SessionTest, NextStartLogsInByItselfAndShowsTheSameTreeAndRows) {
    QImage tree;
    QImage table;
    {
        ConsoleRun first(install_, env());
        const auto main = typeLogin(first);
        ASSERT_TRUE(main);
        pointerAway(*main);
        tree = picture(*main, kTreeArea);
        table = picture(*main, kTableArea);
        exitThroughTray(first, *main);
    }
    ASSERT_GT(redPixels(table, table.rect()), 0) << "no changed row in red";

    ConsoleRun next(install_, env());
    ASSERT_TRUE(next.started());
    const auto main = mainWindow(next);
    ASSERT_TRUE(main) << "the next start did not log in by itself\n" << dump(install_.log());
    EXPECT_FALSE(display_->waitForWindow(next.pid(), isLoginPage, 0).has_value());
    pointerAway(*main);
    EXPECT_TRUE(shows(*main, tree, table));
    // The report-detail file holds both changes: nothing new to log.
    EXPECT_EQ(countLines(runLog(install_, next), "Hardware detail change(", true), 0)
        << dump(runLog(install_, next));
    exitThroughTray(next, *main);
    EXPECT_EQ(next.exitStatus(), 0);
}

TEST_F(SessionTest, DamagedKeyFileIsLoggedAndReplacedAtTheNextTypedLogin) {
    const std::string keyFolder =
        install_.environment().value("XDG_CONFIG_HOME").toStdString() + "/rigwatch";
    const std::string keyPath = keyFolder + "/key";
    {
        ConsoleRun first(install_, env());
        ASSERT_TRUE(typeLogin(first));
        first.kill();  // the login is stored by now
    }
    const QRegularExpression pwd("^pwd = (\\S+)\\r$", QRegularExpression::MultilineOption);
    const QString storedBefore = pwd.match(QString::fromStdString(install_.settings())).captured(1);
    ASSERT_FALSE(storedBefore.isEmpty()) << install_.settings();
    ASSERT_EQ(truncate(keyPath.c_str(), 16), 0);

    const int requests = service_->simulator().requestCount();
    ConsoleRun second(install_, env());
    ASSERT_TRUE(loginPage(second)) << second.output();
    const QString cause =
        QString::fromStdString("key file[" + keyPath + "] holds 16 bytes, not 32");
    ASSERT_TRUE(waitForLine(install_, "stored password not read: " + cause + ".", kStartMs))
        << dump(install_.log());
    // A login by itself checks the password before the page shows.
    EXPECT_EQ(service_->simulator().requestCount(), requests)
        << "logged in by itself with an unusable key";
    EXPECT_FALSE(display_->waitForWindow(second.pid(), isMainWindow, 0));
    const auto main = typeLogin(second);
    ASSERT_TRUE(main);

    auto log = runLog(install_, second);
    const int read = findLine(log, "stored password not read: " + cause + ".");
    ASSERT_GE(read, 0) << dump(log);
    EXPECT_EQ(log[read].level, "Error");
    const int replaced = findLine(log, cause + ": replaced with a new key.");
    ASSERT_GE(replaced, 0) << dump(log);
    EXPECT_EQ(log[replaced].level, "Warning");
    struct stat key {};
    ASSERT_EQ(lstat(keyPath.c_str(), &key), 0);
    EXPECT_TRUE(S_ISREG(key.st_mode));
    EXPECT_EQ(key.st_size, 32);
    EXPECT_EQ(key.st_mode & 07777, 0600u);
    struct stat folder {};
    ASSERT_EQ(stat(keyFolder.c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
    const QString stored = pwd.match(QString::fromStdString(install_.settings())).captured(1);
    EXPECT_TRUE(stored.startsWith("rwdp1:")) << install_.settings();
    EXPECT_NE(stored, storedBefore);
    EXPECT_FALSE(stored.contains(QString::fromStdString(service_->password())));
    for (const LogLine& line : install_.log()) {
        EXPECT_FALSE(line.text.contains(QString::fromStdString(service_->password())));
    }
    exitThroughTray(second, *main);

    ConsoleRun third(install_, env());
    const auto next = mainWindow(third);
    ASSERT_TRUE(next) << "the next start did not log in by itself\n" << dump(install_.log());
    EXPECT_FALSE(display_->waitForWindow(third.pid(), isLoginPage, 0).has_value());
    EXPECT_LT(findLine(runLog(install_, third), "stored password not read: ", 0, true), 0);
    exitThroughTray(third, *next);
}

TEST_F(SessionTest, ReportedHardwareTextForgesNoReportDetailOrLogLine) {
    // PC-01's CPU ends its line and starts one for PC-03.
    ASSERT_TRUE(service_->reportCpuChange("PC-01", "X\r\nPC-03|forged"));
    const std::string rest = ",ASUS PRIME B660M-A,16 GB,RTX 3060";
    const std::string accepted = "Intel Core i5-12400F" + rest;
    {
        ConsoleRun first(install_, env());
        const auto main = typeLogin(first);
        ASSERT_TRUE(main);
        const auto log = runLog(install_, first);
        EXPECT_GE(findLine(log,
                           QString::fromStdString("Hardware detail change(PC-01)old(" + accepted +
                                                  ")new(X  PC-03|forged" + rest + ")updatetime("),
                           0, true),
                  0)
            << dump(log);
        EXPECT_EQ(countLines(log, "Hardware detail change(", true), 3) << dump(log);
        for (const LogLine& line : install_.log()) {
            EXPECT_FALSE(line.level.isEmpty())
                << "a line not written as a log line: " << line.text.toStdString();
        }
        exitThroughTray(first, *main);
    }
    std::string report = "PC-01|X  PC-03 forged" + rest + "\r\n";
    for (const PendingChange& change : Service::fixtureChanges()) {
        report += change.name + "|" + change.newValues + "\r\n";
    }
    EXPECT_EQ(install_.read("config/reportdetail.ini"), report);

    // PC-03's own change to what the forged line would have held is new once;
    // PC-01's stays reported across the restarts.
    ASSERT_TRUE(service_->reportCpuChange("PC-03", "forged"));
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE("restart " + std::to_string(run + 1));
        ConsoleRun next(install_, env());
        const auto main = mainWindow(next);
        ASSERT_TRUE(main) << dump(install_.log());
        const auto log = runLog(install_, next);
        EXPECT_EQ(countLines(log,
                             QString::fromStdString("Hardware detail change(PC-03)old(" + accepted +
                                                    ")new(forged" + rest + ")updatetime("),
                             true),
                  run == 0 ? 1 : 0)
            << dump(log);
        EXPECT_EQ(countLines(log, "Hardware detail change(", true), run == 0 ? 1 : 0) << dump(log);
        exitThroughTray(next, *main);
    }
}

TEST_F(SessionTest, ConfirmingTheChangedMachinesSendsTheirNamesAndClearsTheMarks) {
    ConsoleRun run(install_, env());
    const auto main = typeLogin(run);
    ASSERT_TRUE(main);
    pointerAway(*main);
    ASSERT_GT(redPixels(picture(*main, kTableArea), QRect(QPoint(), kTableArea.size())), 0);

    // Changed machines come first: select the two top rows and confirm.
    const QPoint firstRow = main->rect.topLeft() + kMainFirstRow;
    display_->click(firstRow);
    display_->key("shift+Down");
    display_->click(main->rect.topLeft() + kMainConfirm);

    ASSERT_TRUE(waitFor([&] { return !service_->simulator().confirmedNames().empty(); }, 10000))
        << "no confirm request\n"
        << dump(install_.log());
    const auto requests = service_->simulator().confirmedNames();
    ASSERT_EQ(requests.size(), 1u);
    std::set<std::string> names(requests[0].begin(), requests[0].end());
    EXPECT_EQ(names, (std::set<std::string>{"PC-02", "前台-01"}));

    const auto log = runLog(install_, run);
    EXPECT_GE(findLine(log, "Confirm hardware infomation(", 0, true), 0) << dump(log);
    EXPECT_TRUE(waitFor(
        [&] {
            pointerAway(*main);
            return redPixels(picture(*main, kTableArea), QRect(QPoint(), kTableArea.size())) == 0;
        },
        10000))
        << "changed values still in red after the confirm";
}

// 2600 changed machines with names of 25 bytes, all selected: a batch of
// 2500 of them would not fit one request, and every name reaches the service.
TEST_F(SessionTest, ConfirmingAllOfManyLongNamesSendsEveryName) {
    const std::string numbers =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2600) ";
    const std::string name = "printf('HALL-B2-WORKSTATION-R%04d', i)";
    ASSERT_TRUE(service_->simulator().exec(
        "BEGIN;" + numbers + "INSERT INTO tPcBaseInfo SELECT " + name + " FROM n;" + numbers +
        "INSERT INTO tClientGroup SELECT " + name + ", '1' FROM n;" + numbers +
        "INSERT INTO tClient SELECT " + name +
        ", 'B450', 'Intel i5', '16 GB', 'GTX', '1920x1080', '60', 100, 1000 FROM n;" + numbers +
        "INSERT INTO tClientChange SELECT " + name +
        ", 'B450', 'Intel i7', '16 GB', 'GTX', 200 FROM n;COMMIT;"));
    std::set<std::string> expected;
    for (int i = 1; i <= 2600; ++i) {
        char text[32];
        std::snprintf(text, sizeof text, "HALL-B2-WORKSTATION-R%04d", i);
        expected.insert(text);
    }
    ConsoleRun run(install_, env());
    const auto main = typeLogin(run);
    ASSERT_TRUE(main);

    display_->click(main->rect.topLeft() + kMainFirstRow);
    display_->key("ctrl+a");
    display_->click(main->rect.topLeft() + kMainConfirm);

    const auto confirmLines = [&] {
        return countLines(runLog(install_, run), "Confirm hardware infomation(", true);
    };
    ASSERT_TRUE(waitFor([&] { return confirmLines() >= 2; }, 20000)) << "no two confirm requests\n"
                                                                     << dump(runLog(install_, run));
    std::set<std::string> confirmed;
    for (const auto& request : service_->simulator().confirmedNames()) {
        confirmed.insert(request.begin(), request.end());
    }
    for (const std::string& machine : expected) {
        ASSERT_EQ(confirmed.count(machine), 1u) << machine << " was not confirmed";
    }
    const auto log = runLog(install_, run);
    EXPECT_EQ(countLines(log, "Confirm hardware infomation(", true), 2) << dump(log);
    for (const LogLine& line : log) {
        EXPECT_FALSE(line.text.endsWith(" fail.")) << line.text.toStdString();
    }
}

// The only pending change is that of a machine whose name would end the
// confirm line and start a forged one: the line shows the name blanked.
TEST_F(SessionTest, ConfirmLineForgesNoLineWithTheServicesName) {
    const std::string name = "PC-05\r\n00:00:00 [Error] forged";
    const std::string q = "'" + name + "'";
    ASSERT_TRUE(
        service_->simulator().exec("DELETE FROM tClientChange;"
                                   "INSERT INTO tPcBaseInfo VALUES (" +
                                   q +
                                   ");"
                                   "INSERT INTO tClientGroup VALUES (" +
                                   q +
                                   ", '1');"
                                   "INSERT INTO tClient VALUES (" +
                                   q +
                                   ", 'B660', 'i5', '16 GB', 'RTX', '1920x1080', "
                                   "'144', 100, 1000);"
                                   "INSERT INTO tClientChange VALUES (" +
                                   q + ", 'B660', 'i7', '16 GB', 'RTX', 200);"));
    ConsoleRun run(install_, env());
    const auto main = typeLogin(run);
    ASSERT_TRUE(main);
    ASSERT_TRUE(waitForLine(install_, "Hardware detail change(PC-05  00:00:00 [Error] forged)",
                            kStartMs, 0, true))
        << dump(install_.log());

    display_->click(main->rect.topLeft() + kMainFirstRow);
    display_->click(main->rect.topLeft() + kMainConfirm);
    ASSERT_TRUE(waitFor([&] { return !service_->simulator().confirmedNames().empty(); }, 10000))
        << "no confirm request\n"
        << dump(install_.log());
    EXPECT_EQ(service_->simulator().confirmedNames(),
              (std::vector<std::vector<std::string>>{{name}}));
    const QString line = "Confirm hardware infomation(PC-05  00:00:00 [Error] forged...) succeed.";
    ASSERT_TRUE(waitForLine(install_, line, 10000)) << dump(install_.log());
    const auto log = runLog(install_, run);
    EXPECT_EQ(log[findLine(log, line)].level, "Info");
    for (const LogLine& logged : install_.log()) {
        EXPECT_FALSE(logged.text.startsWith("forged"))
            << "a line that the name started: " << logged.text.toStdString();
    }
}

TEST_F(SessionTest, SecondStartBringsTheRunningWindowToTheFrontAndExitsWith255) {
    ConsoleRun first(install_, env());
    auto main = typeLogin(first);
    ASSERT_TRUE(main);

    struct Case {
        const char* name;
        std::function<void(const Window&)> putAway;
    };
    const Case cases[] = {
        {"hidden in the tray", [&](const Window& w) { ASSERT_TRUE(hideToTray(first, w)); }},
        {"minimized",
         [&](const Window& w) {
             display_->click(topRight(w, kMainMinimize));
             ASSERT_TRUE(display_->waitForNoWindow(first.pid(), isMainWindow, 10000));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.putAway(*main);
        ConsoleRun second(install_, env());
        ASSERT_TRUE(second.waitForExit(kStartMs));
        EXPECT_EQ(second.exitStatus(), 255) << second.output();
        const auto log = runLog(install_, second);
        ASSERT_EQ(log.size(), 2u) << dump(install_.log());
        EXPECT_EQ(log[1].text, "Restart rigwatch . ");

        main = display_->waitForWindow(first.pid(), isMainWindow, 10000);
        ASSERT_TRUE(main) << "the first window did not come back";
        EXPECT_TRUE(waitFor([&] { return display_->activeWindow() == main->id; }, 5000))
            << "the first window is not in front";
        EXPECT_TRUE(first.running());
    }
}

TEST_F(SessionTest, ClosingTheLoginPageExitsWith252) {
    ConsoleRun run(install_, env());
    const auto page = loginPage(run);
    ASSERT_TRUE(page) << run.output();
    display_->click(topRight(*page, kLoginClose));
    ASSERT_TRUE(run.waitForExit(kStartMs));
    EXPECT_EQ(run.exitStatus(), 252) << run.output();
    const auto log = runLog(install_, run);
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2].text, "Login failed ... ") << dump(log);
    EXPECT_EQ(log.back().text, kEndBanner);
    EXPECT_FALSE(install_.exists("config/rigwatch.ini"));
}

TEST_F(SessionTest, StalledOrStoppedServiceLeavesTheWindowAsItWasUntilItAnswersAgain) {
    install_.writeSettings("[config]\r\nrefreshseg = 3\r\n");
    ConsoleRun run(install_, env());
    const auto main = typeLogin(run);
    ASSERT_TRUE(main);
    pointerAway(*main);
    const QImage tree = picture(*main, kTreeArea);
    const QImage table = picture(*main, kTableArea);
    ASSERT_GT(redPixels(table, table.rect()), 0) << "no changed row in red";

    struct Outage {
        const char* name;
        std::function<void()> begin;
    };
    const Outage outages[] = {
        {"silent service",
         [&] {
             sim::Faults silent;
             silent.delayMs = 60000;
             service_->simulator().setFaults(silent);
         }},
        {"stopped service", [&] { service_->stop(); }},
    };
    for (const Outage& outage : outages) {
        SCOPED_TRACE(outage.name);
        const int from = static_cast<int>(install_.log().size());
        outage.begin();
        // Every request from here on fails: a tick half done when the outage
        // began sends at most the one query it stops at, each later one only
        // its first.
        const std::size_t sent = service_->simulator().receivedSql().size();
        ASSERT_TRUE(waitForLine(install_, kRefreshStopped, 20000, from)) << dump(install_.log());
        // The next tick began after the outage, whatever the first was.
        ASSERT_TRUE(waitFor(
            [&] {
                const auto log = install_.log();
                return findLine(log, kRefreshStopped, findLine(log, kRefreshStopped, from) + 1) >=
                       0;
            },
            20000))
            << "no tick stopped after the outage began\n"
            << dump(install_.log());
        const auto log = install_.log();
        const int at = findLine(log, kRefreshStopped, from);
        EXPECT_EQ(log[at].level, "Error");
        EXPECT_LT(findLine(log, kNoGroup, from), 0) << dump(log);
        const auto since = sqlSince(*service_, sent);
        for (std::size_t i = 1; i < since.size(); ++i) {
            EXPECT_EQ(since[i], kMachineListSql) << i;
        }
        pointerAway(*main);
        EXPECT_TRUE(shows(*main, tree, table));
        EXPECT_TRUE(run.running());
    }

    const int from = static_cast<int>(install_.log().size());
    ASSERT_TRUE(service_->reportCpuChange("PC-03", "Intel Core i9-14900K"));
    service_->simulator().setFaults({});
    ASSERT_TRUE(service_->start());
    const QString line =
        "Hardware detail change(PC-03)old(Intel Core i5-12400F,ASUS PRIME B660M-A,16 GB,RTX "
        "3060)new(Intel Core i9-14900K,ASUS PRIME B660M-A,16 GB,RTX 3060)updatetime(";
    EXPECT_TRUE(waitForLine(install_, line, 20000, from, true)) << dump(install_.log());
    EXPECT_TRUE(run.running());
    EXPECT_TRUE(display_->waitForWindow(run.pid(), isMainWindow, 0));
}

TEST_F(SessionTest, StartWhoseQueriesFailAfterTheLoginKeepsTheReportDetailFile) {
    std::string report;
    for (const PendingChange& change : Service::fixtureChanges()) {
        report += change.name + "|" + change.newValues + "\r\n";
    }
    {
        ConsoleRun first(install_, env());
        const auto main = typeLogin(first);
        ASSERT_TRUE(main);
        exitThroughTray(first, *main);
    }
    ASSERT_EQ(install_.read("config/reportdetail.ini"), report);

    // The password check passes; the queries on the grouped machines fail.
    ASSERT_TRUE(service_->simulator().exec("ALTER TABLE tClientGroup RENAME TO tAway;"));
    {
        ConsoleRun broken(install_, env());
        const auto main = mainWindow(broken);
        ASSERT_TRUE(main) << dump(install_.log());
        exitThroughTray(broken, *main);
        EXPECT_EQ(broken.exitStatus(), 0);
    }
    EXPECT_EQ(install_.read("config/reportdetail.ini"), report);

    ASSERT_TRUE(service_->simulator().exec("ALTER TABLE tAway RENAME TO tClientGroup;"));
    ConsoleRun next(install_, env());
    const auto main = mainWindow(next);
    ASSERT_TRUE(main) << dump(install_.log());
    EXPECT_EQ(countLines(runLog(install_, next), "Hardware detail change(", true), 0)
        << dump(runLog(install_, next));
    exitThroughTray(next, *main);
}

TEST_F(SessionTest, StaleChangeIsNotTheOldValuesOfTheNextChange) {
    install_.writeSettings("[config]\r\nrefreshseg = 3\r\n");
    const std::string now = std::to_string(std::time(nullptr));
    ASSERT_TRUE(service_->simulator().exec(
        "UPDATE tClient SET modifytime = " + now +
        " WHERE name = 'PC-04';"
        "INSERT INTO tClientChange VALUES ('PC-04', 'ASUS PRIME B660M-A', 'Stale CPU', '16 GB', "
        "'RTX 3060', " +
        now + " - 60);"));
    ConsoleRun run(install_, env());
    ASSERT_TRUE(typeLogin(run));
    const int from = static_cast<int>(install_.log().size());
    ASSERT_TRUE(service_->reportCpuChange("PC-04", "Intel Core i9-14900K"));
    ASSERT_TRUE(waitForLine(install_, "Hardware detail change(PC-04)", 20000, from, true))
        << dump(install_.log());
    const auto log = install_.log();
    EXPECT_TRUE(log[findLine(log, "Hardware detail change(PC-04)", from, true)].text.startsWith(
        "Hardware detail change(PC-04)old(Intel Core i5-12400F,ASUS PRIME B660M-A,16 GB,RTX "
        "3060)new(Intel Core i9-14900K,ASUS PRIME B660M-A,16 GB,RTX 3060)updatetime("))
        << dump(log);
}
// Maximized, hidden to the tray in each way a person closes it, then brought
// back in each way: it comes back in its normal size and place.
TEST_F(SessionTest, MaximizedWindowHiddenToTheTrayComesBackInItsNormalSizeAndPlace) {
    ConsoleRun run(install_, env());
    auto main = typeLogin(run);
    ASSERT_TRUE(main);
    auto shown = [&] { return display_->waitForWindow(run.pid(), isMainWindow, 0); };
    // Its normal place away from the corner where a maximized window sits.
    const QPoint grip = main->rect.topLeft() + kMainTitleBar;
    display_->drag(grip, grip + QPoint(120, 80));
    const QRect normal = main->rect.translated(120, 80);
    ASSERT_TRUE(waitFor([&] { return shown() && shown()->rect == normal; }, 5000))
        << "the window did not move";
    main = shown();

    auto closeRequest = [&](const Window& w) {
        display_->click(w.rect.topLeft() + kMainTitleBar);
        display_->key("alt+F4");
    };
    auto trayClick = [&] {
        EXPECT_TRUE(clickTrayIcon(run, 1, [&] { return shown().has_value(); }))
            << "a click on the tray icon did not bring the window back";
    };
    struct Case {
        const char* name;
        std::function<void(const Window&)> maximize;
        std::function<void(const Window&)> hide;
        std::function<void()> restore;
    };
    const Case cases[] = {
        {"maximize button, close request, click on the tray icon",
         [&](const Window& w) { display_->click(topRight(w, kMainMaximize)); }, closeRequest,
         trayClick},
        {"maximize button, title bar's close button, Show",
         [&](const Window& w) { display_->click(topRight(w, kMainMaximize)); },
         [&](const Window& w) { display_->click(topRight(w, kMainTitleClose)); },
         [&] { pickFromTrayMenu(run, false); }},
        {"maximize button, footer Close, a second start",
         [&](const Window& w) { display_->click(topRight(w, kMainMaximize)); },
         [&](const Window& w) { display_->click(bottomRight(w, kMainClose)); },
         [&] {
             ConsoleRun second(install_, env());
             EXPECT_TRUE(second.waitForExit(kStartMs));
             EXPECT_EQ(second.exitStatus(), 255);
         }},
        {"the window manager's maximize (alt+F10), close request, click on the tray icon",
         [&](const Window& w) {
             display_->click(w.rect.topLeft() + kMainTitleBar);
             display_->key("alt+F10");
         },
         closeRequest, trayClick},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.maximize(*main);
        const auto maximized = display_->waitForWindow(
            run.pid(), [&](const Window& w) { return isMainWindow(w) && w.rect != normal; }, 10000);
        ASSERT_TRUE(maximized) << "the window did not maximize";
        c.hide(*maximized);
        ASSERT_TRUE(display_->waitForNoWindow(run.pid(), isMainWindow, 10000))
            << "the window did not hide";
        ASSERT_TRUE(run.running());
        ASSERT_TRUE(display_->waitForWindow(run.pid(), isTrayIcon, 10000)) << "no tray icon";

        c.restore();
        ASSERT_TRUE(waitFor([&] { return shown().has_value(); }, 10000))
            << "the window did not come back";
        EXPECT_TRUE(waitFor([&] { return shown() && shown()->rect == normal; }, 5000))
            << "back at " << text(shown() ? shown()->rect : QRect()) << ", normal is "
            << text(normal);
        main = shown();
        ASSERT_TRUE(main);
    }
    exitThroughTray(run, *main);
    EXPECT_EQ(run.exitStatus(), 0);
}

// A drag on the left edge widens the window along the edge's whole height:
// above the group tree, over it and at its foot.
TEST_F(SessionTest, LeftEdgeResizesTheWindowOverTheTreeToo) {
    ConsoleRun run(install_, env());
    const auto main = typeLogin(run);
    ASSERT_TRUE(main);
    auto shown = [&] { return display_->waitForWindow(run.pid(), isMainWindow, 0); };
    // Room on the left first.
    const QPoint grip = main->rect.topLeft() + kMainTitleBar;
    display_->drag(grip, grip + QPoint(200, 60));
    QRect expected = main->rect.translated(200, 60);
    ASSERT_TRUE(waitFor([&] { return shown() && shown()->rect == expected; }, 5000))
        << "the window did not move";

    for (const int y : {20, 300, 600}) {
        SCOPED_TRACE(y);
        const QPoint edge(expected.left() + 2, expected.top() + y);
        display_->drag(edge, edge - QPoint(50, 0));
        expected.setLeft(expected.left() - 50);
        EXPECT_TRUE(waitFor([&] { return shown() && shown()->rect == expected; }, 5000))
            << "at " << text(shown() ? shown()->rect : QRect()) << ", expected " << text(expected);
    }
    const auto last = shown();
    ASSERT_TRUE(last);
    exitThroughTray(run, *last);
}

// On a desktop without a system tray (a window manager without one, or a
// bare X server) there is nowhere to hide to: each way of closing the window
// ends the console as "Exit" does.
class NoTrayTest : public SessionTest, public ::testing::WithParamInterface<Desktop> {
protected:
    Desktop desktop() const override { return GetParam(); }
};

TEST_P(NoTrayTest, ClosingTheWindowEndsTheConsoleAsExitDoes) {
    struct Way {
        const char* name;
        bool needsWindowManager;
        std::function<void(const Window&)> close;
    };
    const Way ways[] = {
        {"close request (alt+F4)", true,
         [&](const Window& w) {
             display_->click(w.rect.topLeft() + kMainTitleBar);
             display_->key("alt+F4");
         }},
        {"footer Close", false,
         [&](const Window& w) { display_->click(bottomRight(w, kMainClose)); }},
        {"title bar's close button", false,
         [&](const Window& w) { display_->click(topRight(w, kMainTitleClose)); }},
    };
    for (const Way& way : ways) {
        if (way.needsWindowManager && GetParam() == Desktop::BareServer) {
            continue;
        }
        SCOPED_TRACE(way.name);
        install_.writeSettings(storedLoginSettings(install_, *service_));
        ConsoleRun run(install_, env());
        const auto main = mainWindow(run);
        ASSERT_TRUE(main) << dump(install_.log()) << run.output();

        way.close(*main);
        ASSERT_TRUE(run.waitForExit(kStartMs)) << "still running after the close";
        EXPECT_EQ(run.exitStatus(), 0) << run.output();
        EXPECT_EQ(install_.read("config/reportdetail.ini"), fixtureReport());
        expectExitLines(run, 2);
        EXPECT_NE(install_.settings().find("colwidth_0 = "), std::string::npos)
            << install_.settings();
    }
}

INSTANTIATE_TEST_SUITE_P(Desktops, NoTrayTest,
                         ::testing::Values(Desktop::WithoutTray, Desktop::BareServer),
                         [](const ::testing::TestParamInfo<Desktop>& info) {
                             return info.param == Desktop::BareServer ? "BareServer"
                                                                      : "WindowManagerWithoutTray";
                         });

// A settings file with bytes that are not UTF-8 and a NUL: the console logs
// in by itself, and the saves at exit keep every key and the file's own bytes
// in "rigwatch.ini.bak".
TEST_F(SessionTest, DamagedSettingsLogInAndTheirBytesAreKeptWhenTheyAreRewritten) {
    const std::string settings = storedLoginSettings(
        install_, *service_, "; caf\xE9 au lait\r\n",
        std::string("group = a\0b\r\n", 13) + "refreshseg = 45\r\nforceshow = no\r\n");
    install_.writeSettings(settings);
    ConsoleRun run(install_, env());
    ASSERT_TRUE(run.started());
    const auto main = mainWindow(run);
    ASSERT_TRUE(main) << "no automatic login\n" << dump(install_.log());
    exitThroughTray(run, *main);
    EXPECT_EQ(run.exitStatus(), 0) << run.output();

    EXPECT_EQ(install_.read("config/rigwatch.ini.bak"), settings);
    const std::string saved = install_.settings();
    for (const std::string& line :
         {"ip = " + service_->address() + "\r\n", std::string("auto = true\r\n"),
          std::string("refreshseg = 45\r\n"), std::string("forceshow = no\r\n"),
          std::string("group = a\xEF\xBF\xBD"
                      "b\r\n"),
          std::string("colwidth_0 = ")}) {
        EXPECT_NE(saved.find(line), std::string::npos) << line << "\n" << saved;
    }
    EXPECT_EQ(saved.find('\0'), std::string::npos);
    const auto log = runLog(install_, run);
    const QString path = QString::fromStdString(install_.dir() + "config/rigwatch.ini");
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [&](const LogLine& l) {
                                return l.level == "Error" &&
                                       l.text == "settings file[" + path +
                                                     "] holds bytes that could not be read.";
                            }),
              1)
        << dump(log);

    // The next start finds a clean file: no line, and the backup stays.
    ConsoleRun next(install_, env());
    const auto again = mainWindow(next);
    ASSERT_TRUE(again) << dump(install_.log());
    exitThroughTray(next, *again);
    EXPECT_EQ(install_.read("config/rigwatch.ini.bak"), settings);
    EXPECT_EQ(countLines(runLog(install_, next), "settings file[", true), 0)
        << dump(install_.log());
}

// With config/ read-only but its files writable, every save still writes: the
// typed login, and at exit the report detail and the column widths.
TEST_F(SessionTest, ReadOnlyConfigFolderWithWritableFilesStillSaves) {
    namespace fs = std::filesystem;
    install_.writeSettings("[config]\r\n");
    const std::string config = install_.dir() + "config";
    std::ofstream(config + "/reportdetail.ini").flush();
    fs::permissions(config, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read |
                                fs::perms::others_exec);
    struct Writable {
        std::string folder;
        ~Writable() { fs::permissions(folder, fs::perms::owner_all); }
    } restore{config};

    ConsoleRun run(install_, env(), asOrdinaryUser());
    ASSERT_TRUE(run.started());
    const auto main = typeLogin(run);
    ASSERT_TRUE(main);
    const std::string settings = install_.settings();
    EXPECT_NE(settings.find("ip = " + service_->address() + "\r\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("pwd = "), std::string::npos) << settings;

    exitThroughTray(run, *main);
    EXPECT_EQ(run.exitStatus(), 0) << run.output();
    std::string report;
    for (const PendingChange& change : Service::fixtureChanges()) {
        report += change.name + "|" + change.newValues + "\r\n";
    }
    EXPECT_EQ(install_.read("config/reportdetail.ini"), report);
    EXPECT_NE(install_.settings().find("colwidth_0 = "), std::string::npos) << install_.settings();
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(config)) {
        names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names, (std::set<std::string>{"rigwatch.ini", "reportdetail.ini"}));
    const auto log = runLog(install_, run);
    EXPECT_EQ(countLines(log, "save file[", true), 0) << dump(log);
}

// The changed machines come first: PC-02, then 前台-01. A person clicks
// PC-02, then Ctrl+clicks 前台-01 twice: only PC-02 is highlighted, and
// 前台-01 is the current row. The detail and its confirm are PC-02's.
TEST_F(SessionTest, DetailAndItsConfirmActOnTheHighlightedRowNotTheCurrentOne) {
    ConsoleRun run(install_, env());
    const auto main = typeLogin(run);
    ASSERT_TRUE(main);
    const QPoint firstRow = main->rect.topLeft() + kMainFirstRow;
    const QPoint secondRow = firstRow + QPoint(0, kRowHeight);
    display_->click(firstRow);
    display_->click(secondRow, 1, "ctrl");
    // Further apart than a double-click, which would not deselect the row.
    QThread::msleep(1000);
    display_->click(secondRow, 1, "ctrl");

    // The menu of the table, opened below its rows, which picks no row.
    display_->click(main->rect.topLeft() + kMainBelowRows, 3);
    const auto menu = display_->waitForWindow(run.pid(), isMenu, 10000);
    ASSERT_TRUE(menu) << "no menu";
    display_->click(QPoint(menu->rect.center().x(), menu->rect.top() + menu->rect.height() / 4));
    const auto dialog = display_->waitForWindow(run.pid(), isDetailDialog, 10000);
    ASSERT_TRUE(dialog) << "no detail dialog";
    display_->click(QPoint(dialog->rect.center().x(), dialog->rect.top() + 15));
    display_->key("Return");  // "Confirm change", the dialog's default button

    ASSERT_TRUE(waitFor([&] { return !service_->simulator().confirmedNames().empty(); }, 10000))
        << "no confirm request\n"
        << dump(install_.log());
    EXPECT_EQ(service_->simulator().confirmedNames(),
              (std::vector<std::vector<std::string>>{{"PC-02"}}));
    EXPECT_GE(findLine(runLog(install_, run), "Confirm hardware(PC-02) change succeed."), 0)
        << dump(install_.log());
}

// With "Show Change Only" the menu is opened on PC-02; while it is open PC-02's
// change is accepted elsewhere and a tick takes its row away. Its "Hardware
// Detail" then opens nothing, and nothing is confirmed.
TEST_F(SessionTest, RowThatATickTookAwayOpensNoDetailOfAnotherMachine) {
    install_.writeSettings("[config]\r\nrefreshseg = 3\r\nonlychange = true\r\n");
    ConsoleRun run(install_, env());
    const auto main = typeLogin(run);
    ASSERT_TRUE(main);
    const QPoint firstRow = main->rect.topLeft() + kMainFirstRow;
    display_->click(firstRow);
    display_->click(firstRow, 3);
    const auto menu = display_->waitForWindow(run.pid(), isMenu, 10000);
    ASSERT_TRUE(menu) << "no menu";

    ASSERT_TRUE(service_->simulator().exec("DELETE FROM tClientChange WHERE name='PC-02';"));
    ASSERT_TRUE(waitForTwoTicks(*service_, ticks(*service_))) << dump(install_.log());
    display_->click(QPoint(menu->rect.center().x(), menu->rect.top() + menu->rect.height() / 4));

    // The menu closes as the entry's action runs; a dialog it opened shows
    // before two ticks later have ended.
    ASSERT_TRUE(display_->waitForNoWindow(run.pid(), isMenu, 10000)) << "the menu stayed open";
    ASSERT_TRUE(waitForTwoTicks(*service_, ticks(*service_))) << dump(install_.log());
    const bool opened = display_->waitForWindow(run.pid(), isDetailDialog, 0).has_value();
    if (opened) {
        display_->key("Return");
        waitFor([&] { return !service_->simulator().confirmedNames().empty(); }, 10000);
    }
    EXPECT_FALSE(opened) << "a detail dialog opened";
    EXPECT_TRUE(service_->simulator().confirmedNames().empty());
    EXPECT_LT(findLine(runLog(install_, run), "Confirm hardware(", 0, true), 0)
        << dump(install_.log());
}

// The group "收银台" is picked in the tree; its id changes in the service. From
// the next tick on the tree shows "All Workstations" and the table every
// machine, with the changes of both groups in red.
TEST_F(SessionTest, GroupWhoseIdChangedGivesAllWorkstationsAndEveryRow) {
    install_.writeSettings("[config]\r\nrefreshseg = 3\r\n");
    ConsoleRun run(install_, env());
    const auto main = typeLogin(run);
    ASSERT_TRUE(main);
    display_->click(main->rect.topLeft() + kTreeAllNode);
    display_->key("Down");
    display_->key("Down");
    pointerAway(*main);
    const QRect table(QPoint(), kTableArea.size());
    const int groupRed = redPixels(picture(*main, kTableArea), table);
    ASSERT_GT(groupRed, 0) << "前台-01's change is not shown";
    const QImage allTree = [&] {
        display_->click(main->rect.topLeft() + kTreeAllNode);
        pointerAway(*main);
        return picture(*main, kTreeArea);
    }();
    const int allRed = redPixels(picture(*main, kTableArea), table);
    ASSERT_GT(allRed, groupRed);
    display_->click(main->rect.topLeft() + kTreeAllNode);
    display_->key("Down");
    display_->key("Down");
    pointerAway(*main);
    ASSERT_EQ(redPixels(picture(*main, kTableArea), table), groupRed);

    ASSERT_TRUE(service_->simulator().exec("UPDATE tGroup SET id='3' WHERE id='2';"));
    ASSERT_TRUE(
        service_->simulator().exec("UPDATE tClientGroup SET groupid='3' WHERE groupid='2';"));
    ASSERT_TRUE(waitForTwoTicks(*service_, ticks(*service_))) << dump(install_.log());
    pointerAway(*main);

    EXPECT_TRUE(waitFor(
        [&] {
            return redPixels(picture(*main, kTableArea), table) == allRed &&
                   picture(*main, kTreeArea) == allTree;
        },
        10000))
        << "red pixels " << redPixels(picture(*main, kTableArea), table) << ", not " << allRed
        << "; tree as for \"All Workstations\": " << (picture(*main, kTreeArea) == allTree);
}

// The settings file names another service and cannot be written: the login
// typed for this one succeeds, its save is logged as failed, and every query
// after it reaches this service alone.
TEST_F(SessionTest, ReadOnlySettingsNamingAnotherServicePollTheServiceOfTheLogin) {
    namespace fs = std::filesystem;
    Service other(200);
    ASSERT_TRUE(other.start()) << "cannot serve on " << other.address();
    install_.writeSettings("[config]\r\nip = " + other.address() + "\r\n");
    const std::string settings = install_.settings();
    fs::permissions(install_.dir() + "config/rigwatch.ini",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    ConsoleRun run(install_, env(), asOrdinaryUser());
    ASSERT_TRUE(run.started());
    const std::size_t before = service_->simulator().receivedSql().size();
    const auto main = typeLogin(run);
    ASSERT_TRUE(main);

    EXPECT_TRUE(other.simulator().receivedSql().empty());
    EXPECT_GT(service_->simulator().receivedSql().size(), before);
    EXPECT_EQ(install_.settings(), settings);
    const auto log = runLog(install_, run);
    EXPECT_GE(findLine(log, "save file[", 0, true), 0) << dump(log);
    EXPECT_LT(findLine(log, kRefreshStopped), 0) << dump(log);
    // The changes of this service are shown.
    pointerAway(*main);
    EXPECT_GT(redPixels(picture(*main, kTableArea), QRect(QPoint(), kTableArea.size())), 0);
}

// In a folder that takes no config/ (nor log/), a correct login leaves the
// page open, and its message line, in red, says why.
TEST_F(SessionTest, LoginThatCannotSaveSaysSoInThePage) {
    namespace fs = std::filesystem;
    const std::string folder = install_.dir();
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read |
                                fs::perms::others_exec);
    struct Writable {
        std::string folder;
        ~Writable() { fs::permissions(folder, fs::perms::owner_all); }
    } restore{folder};

    ConsoleRun run(install_, env(), asOrdinaryUser());
    ASSERT_TRUE(run.started());
    const auto page = loginPage(run);
    ASSERT_TRUE(page) << run.output();
    const QRect message(60, 255, 340, 30);  // the line between the fields and "Login"
    const auto red = [&] {
        display_->moveMouse(page->rect.bottomRight() + QPoint(40, 40));
        QThread::msleep(300);
        const QImage shot = display_->screenshot().copy(message.translated(page->rect.topLeft()));
        return redPixels(shot, QRect(QPoint(), message.size()));
    };
    ASSERT_EQ(red(), 0);
    display_->click(page->rect.topLeft() + kLoginAddress);
    display_->key("ctrl+a");
    display_->type(QString::fromStdString(service_->address()));
    display_->click(page->rect.topLeft() + kLoginPassword);
    display_->type(QString::fromStdString(service_->password()));
    display_->key("Return");

    EXPECT_TRUE(waitFor([&] { return red() > 0; }, 10000)) << "no message in the page";
    EXPECT_TRUE(run.running());
    EXPECT_TRUE(display_->waitForWindow(run.pid(), isLoginPage, 0).has_value());
    EXPECT_FALSE(display_->waitForWindow(run.pid(), isMainWindow, 0).has_value());
    EXPECT_FALSE(fs::exists(folder + "config"));
}
