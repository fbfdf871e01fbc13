// The console as a person uses it, under a display of the test's own: typing
// the login, the main window's first refresh, confirming, the tray menu, a
// second start, and the service going away and coming back.
#include "Console.h"
#include "Display.h"
#include "OddFiles.h"
#include "Service.h"
#include "TempDir.h"
#include "views/HardwareColumns.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

using namespace e2e;

namespace {

constexpr int kStartMs = 30000;

// Where a person clicks, from the top-left corner of each form (the forms'
// fixed sizes and layouts).
const QPoint kLoginAddress(170, 209);
const QPoint kLoginPassword(170, 245);
const QPoint kLoginClose(-12, 10);     // from the top-right corner
const QPoint kMainConfirm(215, 66);    // "Confrim Change"
const QPoint kMainMinimize(-84, 18);   // from the top-right corner
const QPoint kMainClose(-62, -26);     // footer "Close", from the bottom-right corner
const QPoint kMainFirstRow(400, 128);  // middle of the table's first row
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

QString pidLine(qint64 pid) {
    return QString("start rigwatch process id:[%1]. ").arg(pid);
}

QString changeLine(const PendingChange& c) {
    return QString::fromStdString("Hardware detail change(" + c.name + ")old(" + c.oldValues +
                                  ")new(" + c.newValues + ")updatetime(");
}

// The lines of one run, from its start line on.
std::vector<LogLine> runLog(const Install& install, const ConsoleRun& run) {
    auto log = install.log();
    const int start = findLine(log, pidLine(run.pid()));
    if (start < 0) {
        return {};
    }
    return std::vector<LogLine>(log.begin() + start, log.end());
}

int countPrefix(const std::vector<LogLine>& log, const QString& prefix) {
    int n = 0;
    for (const LogLine& line : log) {
        n += line.text.startsWith(prefix);
    }
    return n;
}

}  // namespace

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int net = 0;
        display_ = std::make_unique<Display>(wmHome_.path());
        ASSERT_TRUE(display_->ok()) << display_->error().toStdString();
        service_ = std::make_unique<Service>(++net);
        ASSERT_TRUE(service_->bootServerRunning()) << "boot server or database";
        ASSERT_TRUE(service_->start()) << "cannot serve on " << service_->address();
    }

    // The settings with which a start logs in by itself.
    std::string storedLogin() const {
        return "ip = " + service_->address() +
               "\r\nauto = true\r\npwd = " + install_.protectedPassword(service_->password()) +
               "\r\n";
    }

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

    // Hides the window, opens the tray icon's menu and picks "Exit".
    void exitThroughTray(ConsoleRun& run, const Window& main) const {
        ASSERT_TRUE(hideToTray(run, main));
        // A right click opens the menu once the icon sits in the panel; a
        // person clicks again when it does not.
        std::optional<Window> menu;
        for (int attempt = 0; attempt < 5 && !menu; ++attempt) {
            QThread::msleep(300);
            const auto icon = display_->waitForWindow(run.pid(), isTrayIcon, 5000);
            ASSERT_TRUE(icon) << "no tray icon";
            display_->click(icon->rect.center(), 3);
            menu = display_->waitForWindow(run.pid(), isMenu, 2000);
        }
        ASSERT_TRUE(menu) << "no tray menu";
        // "Show" above, "Exit" below.
        display_->click(
            QPoint(menu->rect.center().x(), menu->rect.top() + menu->rect.height() * 3 / 4));
        ASSERT_TRUE(run.waitForExit(kStartMs)) << "still running after Exit";
    }

    // Moves the pointer off the window so that nothing shows hover marks.
    void pointerAway(const Window& main) const {
        display_->moveMouse(QPoint(main.rect.left() > 20 ? 5 : main.rect.right() + 20, 5));
        QThread::msleep(300);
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
    EXPECT_EQ(countPrefix(log, "Hardware detail change("),
              static_cast<int>(Service::fixtureChanges().size()))
        << dump(log);
    for (const LogLine& line : install_.log()) {
        EXPECT_FALSE(line.text.contains(QString::fromStdString(service_->password())));
    }

    exitThroughTray(run, *main);
    EXPECT_EQ(run.exitStatus(), 0) << run.output();

    std::string report;
    for (const PendingChange& change : Service::fixtureChanges()) {
        report += change.name + "|" + change.newValues + "\r\n";
    }
    EXPECT_EQ(install_.read("config/reportdetail.ini"), report);

    const std::string saved = install_.settings();
    for (int column = NameColumn; column < HardwareColumnCount; ++column) {
        EXPECT_NE(saved.find("colwidth_" + std::to_string(column) + " = "), std::string::npos)
            << saved;
        EXPECT_NE(saved.find("colvisable_" + std::to_string(column) + " = 1"), std::string::npos)
            << saved;
    }
    EXPECT_NE(saved.find("ip = " + service_->address() + "\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find(stored.captured(0).toStdString()), std::string::npos) << saved;

    log = runLog(install_, run);
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[log.size() - 3].text, " Flush report detail(2).") << dump(log);
    EXPECT_EQ(log[log.size() - 2].text, "rigwatch:stoped.");
    EXPECT_EQ(log.back().text, kEndBanner);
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
    EXPECT_EQ(picture(*main, kTreeArea), tree);
    EXPECT_EQ(picture(*main, kTableArea), table);
    // The report-detail file holds both changes: nothing new to log.
    EXPECT_EQ(countPrefix(runLog(install_, next), "Hardware detail change("), 0)
        << dump(runLog(install_, next));
    exitThroughTray(next, *main);
    EXPECT_EQ(next.exitStatus(), 0);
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

TEST_F(SessionTest, ServiceGoingAwayAndComingBackIsFollowedByTheNextRefresh) {
    install_.writeSettings("[config]\r\nrefreshseg = 3\r\n");
    ConsoleRun run(install_, env());
    const auto main = typeLogin(run);
    ASSERT_TRUE(main);

    service_->stop();
    const int from = static_cast<int>(install_.log().size());
    ASSERT_TRUE(waitForLine(install_, "Get no group infomation.", 20000, from))
        << dump(install_.log());
    EXPECT_EQ(install_.log()[findLine(install_.log(), "Get no group infomation.", from)].level,
              "Error");
    EXPECT_TRUE(run.running());

    ASSERT_TRUE(service_->reportCpuChange("PC-03", "Intel Core i9-14900K"));
    ASSERT_TRUE(service_->start());
    const QString line =
        "Hardware detail change(PC-03)old(Intel Core i5-12400F,ASUS PRIME B660M-A,16 GB,RTX "
        "3060)new(Intel Core i9-14900K,ASUS PRIME B660M-A,16 GB,RTX 3060)updatetime(";
    EXPECT_TRUE(waitForLine(install_, line, 20000, from, true)) << dump(install_.log());
    EXPECT_TRUE(run.running());
    EXPECT_TRUE(display_->waitForWindow(run.pid(), isMainWindow, 0));
}

// A settings file with bytes that are not UTF-8 and a NUL: the console logs
// in by itself, and the saves at exit keep every key and the file's own bytes
// in "rigwatch.ini.bak".
TEST_F(SessionTest, DamagedSettingsLogInAndTheirBytesAreKeptWhenTheyAreRewritten) {
    const std::string settings = "[config]\r\n; caf\xE9 au lait\r\n" + storedLogin() +
                                 std::string("group = a\0b\r\n", 13) +
                                 "refreshseg = 45\r\nforceshow = no\r\n";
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
    EXPECT_EQ(countPrefix(runLog(install_, next), "settings file["), 0) << dump(install_.log());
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
    EXPECT_EQ(countPrefix(log, "save file["), 0) << dump(log);
}
