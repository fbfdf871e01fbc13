// Hiding to the tray, restoring, "Exit", the check boxes of the tool row and
// the column chooser's link, against the simulator.
#include "app/AutoStart.h"
#include "app/brRigWatch.h"
#include "platform/SingleInstance.h"
#include "views/BrAbstractTableView.h"
#include "views/BrMessageBox.h"
#include "views/ContentSelectorDlg.h"
#include "views/HardwareModel.h"

#include "Answerer.h"
#include "ConsoleFixture.h"
#include "OddFiles.h"
#include "WindowAccess.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTest>

using namespace apptest;

namespace {

// Counts the times a widget is shown.
class ShowCounter : public QObject {
public:
    // Installs itself as the widget's event filter, so from construction on it sees each event the
    // widget receives.
    explicit ShowCounter(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        // A bool adds as 0 or 1, so only Show events raise the count and every other event type
        // leaves it unchanged.
        count += event->type() == QEvent::Show;
        // Returning false passes each event on to the widget, so counting never changes what the
        // window does.
        return false;
    }
    int count = 0;
};

}  // namespace

// Each slot, and each data row, runs against a fresh ConsoleFixture built in init and dropped in
// cleanup. The helpers below reach the window and its settings file through that fixture.
class TrayWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void closeHidesToTheTray_data();
    void closeHidesToTheTray();
    void hiddenWindowKeepsRefreshing();
    void trayIconMadeOnceWithItsMenu();
    void trayIconShownInTheTray();
    void trayRestores_data();
    void trayRestores();
    void exitFlushesAndEndsTheEventLoop();
    void closeWithoutTrayEndsTheConsole_data();
    void closeWithoutTrayEndsTheConsole();
    void exitWithAnAlertOpenNeverShowsTheWindowAgain();
    void showChangeOnly();
    void popoverOffStopsTheNextAlert();
    void autostartBox();
    void checkBoxWriteKeepsAFileThatDoesNotLoad_data();
    void checkBoxWriteKeepsAFileThatDoesNotLoad();
    void columnChooserLink();

private:
    // Every test opens the window, through openWithTray or fixture_->openWindow, before calling
    // this.
    brRigWatch& w() { return fixture_->window(); }
    // Looks the check box up by object name among the window's children.
    QCheckBox* box(const char* name) { return child<QCheckBox>(w(), name); }
    std::string settingsFile() { return fixture_->env().readFile("config/rigwatch.ini"); }
    // The line must be framed by CRLF on both sides, so only a whole line matches: "popover =
    // true" does not match a longer value. A key on the file's very first line is never found, but
    // that line holds the "[config]" header.
    bool settingsHold(const std::string& line) {
        return settingsFile().find("\r\n" + line + "\r\n") != std::string::npos;
    }
    // Matches only the start of a line, for values such as column widths whose number the test
    // does not fix.
    bool settingsHave(const std::string& start) {
        return settingsFile().find("\r\n" + start) != std::string::npos;
    }
    // The window on a desktop with a system tray (offscreen has none).
    brRigWatch& openWithTray(const std::string& settings = {}) {
        // Any text passed in is handed to openWindow as the service settings.
        brRigWatch& window = fixture_->openWindow(settings);
        // Set after the window is built, so every later close sees a tray, even on the offscreen
        // platform.
        Access::setTrayAvailable(window, true);
        return window;
    }
    void showAndHide() {
        w().show();
        QVERIFY(QTest::qWaitForWindowExposed(&w()));
        // close() returning false means the close was refused and the window hid to the tray
        // instead. Later tray tests rely on this hide having made the icon.
        QVERIFY(!w().close());
        QVERIFY(!w().isVisible());
    }

    // Rebuilt by init for every test function and data row.
    std::unique_ptr<ConsoleFixture> fixture_;
    // Goes up by one on each init, so each fixture gets a different host number, starting at 100.
    int host_ = 100;
};

void TrayWindowTest::init() {
    fixture_ = std::make_unique<ConsoleFixture>(13, host_++);
    // A failed start ends this test function before its body runs.
    QVERIFY(fixture_->start());
}

void TrayWindowTest::cleanup() {
    // Drops the fixture, so the next init starts from a new one.
    fixture_.reset();
}

void TrayWindowTest::closeHidesToTheTray_data() {
    // The three ways to ask for a close: QWidget::close, or a click on the push button with that
    // object name.
    QTest::addColumn<QString>("way");
    QTest::addRow("close request") << "close";
    QTest::addRow("footer Close") << "BtnClose";
    QTest::addRow("title-bar button") << "BtnExit";
}

void TrayWindowTest::closeHidesToTheTray() {
    QFETCH(QString, way);
    QVERIFY(fixture_->addMachines(1));
    openWithTray();
    w().show();
    QVERIFY(QTest::qWaitForWindowExposed(&w()));
    // No tray icon yet: it is expected to appear only with the first hide.
    QVERIFY(!Access::trayIcon(w()));
    // The tray goes away right after it was found: the close goes on as
    // decided, asking once.
    int asked = 0;
    // The callable answers true only on its first call, so a second look at the tray would find
    // none. The check at the end proves that the close looks exactly once and acts on that answer.
    Access::setTrayAvailable(w(), [&asked] { return ++asked == 1; });

    if (way == "close") {
        QVERIFY(!w().close());
    } else {
        // Finds the button by object name. Latin-1 is enough for these ASCII names.
        QTest::mouseClick(child<QPushButton>(w(), way.toLatin1().constData()), Qt::LeftButton);
    }

    QCOMPARE(asked, 1);
    QVERIFY(!w().isVisible());
    QVERIFY(Access::trayIcon(w()));
    QVERIFY(Access::trayIcon(w())->isVisible());
    // The refresh timer keeps running while the window sits in the tray.
    QVERIFY(Access::timer(w()).isActive());
}

void TrayWindowTest::hiddenWindowKeepsRefreshing() {
    QVERIFY(fixture_->addMachines(1));
    // With a refresh every second, the machine added next should show up well within the
    // ten-second wait.
    openWithTray("refreshseg = 1\r\n");
    showAndHide();
    QVERIFY(fixture_->addMachines(1, 0, "1", "NEW"));
    // QTRY processes events while it polls, so the refresh timer can fire while the window stays
    // hidden.
    QTRY_COMPARE_WITH_TIMEOUT(Access::model(w())->rowCount(), 2, 10000);
    QVERIFY(!w().isVisible());
}

void TrayWindowTest::trayIconMadeOnceWithItsMenu() {
    openWithTray();
    showAndHide();
    QSystemTrayIcon* icon = Access::trayIcon(w());
    QVERIFY(icon);
    // Restore through the menu's Show entry, then hide again. The second hide must reuse the icon
    // made by the first.
    Access::showAction(w())->trigger();
    QVERIFY(w().isVisible());
    QVERIFY(icon->isVisible());  // restoring leaves it in the tray
    QVERIFY(!w().close());

    // One tray icon child after two hides shows the icon was not made again.
    QCOMPARE(w().findChildren<QSystemTrayIcon*>().size(), 1);
    QCOMPARE(Access::trayIcon(w()), icon);
    QVERIFY(icon->isVisible());
    QCOMPARE(icon->toolTip(), QStringLiteral("Hardware Monitoring TOOL of vzq"));
    QVERIFY(!icon->icon().pixmap(32, 32).isNull());
    QVERIFY(icon->contextMenu());
    QStringList entries;
    for (QAction* action : icon->contextMenu()->actions()) {
        entries << action->text();
    }
    // The context menu holds exactly Show, then Exit.
    QCOMPARE(entries, (QStringList{"Show", "Exit"}));
    // A single QMenu child: the second hide did not build another menu.
    QCOMPARE(w().findChildren<QMenu*>().size(), 1);
}

void TrayWindowTest::trayIconShownInTheTray() {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        QSKIP("no system tray on this display (offscreen or without a window manager's tray)");
    }
    // Opened without forcing a tray, so the real system tray is used.
    fixture_->openWindow();
    showAndHide();
    QSystemTrayIcon* icon = Access::trayIcon(w());
    // An invalid rectangle means the platform has not placed the icon yet. QTRY waits until it
    // has.
    QTRY_VERIFY(icon->geometry().isValid());
    Access::showAction(w())->trigger();
    QVERIFY(w().isVisible());
    QVERIFY(icon->geometry().isValid());
    QVERIFY(!w().close());
    // After the second hide the icon is again placed in the tray.
    QTRY_VERIFY(icon->geometry().isValid());
    QCOMPARE(w().findChildren<QSystemTrayIcon*>().size(), 1);
}

void TrayWindowTest::trayRestores_data() {
    QTest::addColumn<int>("reason");  // -1: the "Show" entry
    QTest::addColumn<bool>("restored");
    // Trigger and DoubleClick restore the window. Context and MiddleClick leave it hidden.
    QTest::addRow("single click") << int(QSystemTrayIcon::Trigger) << true;
    QTest::addRow("double click") << int(QSystemTrayIcon::DoubleClick) << true;
    QTest::addRow("Show entry") << -1 << true;
    QTest::addRow("context click") << int(QSystemTrayIcon::Context) << false;
    QTest::addRow("middle click") << int(QSystemTrayIcon::MiddleClick) << false;
}

void TrayWindowTest::trayRestores() {
    QFETCH(int, reason);
    QFETCH(bool, restored);
    openWithTray();
    w().show();
    QVERIFY(QTest::qWaitForWindowExposed(&w()));
    const QRect normal(100, 100, 1000, 700);
    // A known normal geometry, then the window's own maximise button. This lets the restore be
    // checked to bring back the normal state rather than the maximised one.
    w().setGeometry(normal);
    QTest::mouseClick(child<QPushButton>(w(), "btnMax"), Qt::LeftButton);
    QTRY_VERIFY(w().isMaximized());
    // Waits until the maximise has changed the geometry as well as the state flag.
    QTRY_VERIFY(w().geometry() != normal);
    QVERIFY(!w().close());

    if (reason < 0) {
        Access::showAction(w())->trigger();
    } else {
        // Emits activated as the tray does on a click, since no real click reaches the icon
        // offscreen.
        emit Access::trayIcon(w())->activated(QSystemTrayIcon::ActivationReason(reason));
    }

    QCOMPARE(w().isVisible(), restored);
    if (restored) {
        QVERIFY(!w().isMaximized());
        QVERIFY(!w().isMinimized());
        // The window comes back un-maximised, at the geometry set before maximising.
        QCOMPARE(w().geometry(), normal);
    }
}

void TrayWindowTest::exitFlushesAndEndsTheEventLoop() {
    openWithTray();
    showAndHide();
    const QString reportPath =
        QString::fromStdString(fixture_->env().dir() + "config/reportdetail.ini");
    // No report file exists before Exit, so its presence afterwards comes from Exit.
    QVERIFY(!QFile::exists(reportPath));

    // "Exit" from the tray ends the application's event loop, as in main.
    QTimer::singleShot(0, Access::exitAction(w()), &QAction::trigger);
    // The zero-delay timer holds the trigger until the loop below is running. A return of 0 means
    // Exit ended that loop.
    QCOMPARE(execApplication(), 0);

    QVERIFY(!w().isVisible());
    QVERIFY(!Access::timer(w()).isActive());
    QVERIFY(QFile::exists(reportPath));
    // An empty report and "(0)" in the log match this test adding no machines. The flush is logged
    // exactly once.
    QCOMPARE(fixture_->env().readFile("config/reportdetail.ini"), std::string());
    QCOMPARE(fixture_->logCount("[Info]  Flush report detail(0).\r\n"), 1);

    // Then the saves of the window's destruction.
    QVERIFY(!settingsHave("colwidth_0 = "));
    fixture_->closeWindow();
    QVERIFY(settingsHave("colwidth_0 = "));
    QVERIFY(settingsHold("colvisable_0 = 1"));
}

// Without a system tray a hidden window could not come back: every way of
// closing it is "Exit". The tray is looked for at the moment of the request.
void TrayWindowTest::closeWithoutTrayEndsTheConsole_data() {
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("trayBefore");  // hidden once while there was a tray
    // Six rows: each of the three ways, without and with an earlier hide.
    for (const char* way : {"close", "BtnClose", "BtnExit"}) {
        QTest::addRow("%s", way) << way << false;
        QTest::addRow("%s, the tray gone since the last hide", way) << way << true;
    }
}

void TrayWindowTest::closeWithoutTrayEndsTheConsole() {
    QFETCH(QString, way);
    QFETCH(bool, trayBefore);
    QVERIFY(fixture_->addMachines(2, 1));
    openWithTray();
    if (trayBefore) {
        // Hide and restore, so a tray icon exists while the window is shown again.
        showAndHide();
        Access::showAction(w())->trigger();
    } else {
        w().show();
    }
    QVERIFY(QTest::qWaitForWindowExposed(&w()));
    // From here on the window finds no tray when it asks.
    Access::setTrayAvailable(w(), false);

    // Queued, so the close runs inside the event loop it is expected to end. The lambda captures
    // way by reference, and way outlives the loop.
    QTimer::singleShot(0, [&] {
        if (way == "close") {
            // close() now returns true: with no tray the window really closes.
            QVERIFY(w().close());
        } else {
            QTest::mouseClick(child<QPushButton>(w(), way.toLatin1().constData()), Qt::LeftButton);
        }
    });
    QCOMPARE(execApplication(), 0);

    QVERIFY(!w().isVisible());
    QVERIFY(!Access::timer(w()).isActive());
    // An icon exists only if the earlier hide made one. Losing the tray does not remove it.
    QCOMPARE(Access::trayIcon(w()) != nullptr, trayBefore);
    const std::string report = fixture_->env().readFile("config/reportdetail.ini");
    // rfind at position 0 tests for a prefix, so the report must begin with the first machine's
    // name. The whole report is printed if not.
    QVERIFY2(report.rfind("PC0001|", 0) == 0, report.c_str());
    QCOMPARE(fixture_->logCount("[Info]  Flush report detail(1).\r\n"), 1);
    // Destroying the window writes the column widths here too.
    fixture_->closeWindow();
    QVERIFY(settingsHave("colwidth_0 = "));
}

// The alert is open over the hidden window, with force-show on, when "Exit"
// is chosen: neither the alert's return nor any later request shows the
// window again.
void TrayWindowTest::exitWithAnAlertOpenNeverShowsTheWindowAgain() {
    QVERIFY(fixture_->addMachines(2, 1));
    openWithTray("popover = true\r\n");
    // Force-show is expected to be on by default.
    QVERIFY(Access::forceShow(w()));
    QVERIFY(!w().close());  // hidden before the first refresh's alert comes
    // Counts Show events from here on. Nothing may show the window again.
    const ShowCounter shown(&w());
    // Chooses Exit from inside the alert while the alert is still open.
    Answerer<BrMessageBox> alert([&](BrMessageBox*) { Access::exitAction(w())->trigger(); });
    QCOMPARE(execApplication(), 0);
    // The loop ended while the alert was answered, and the report was flushed exactly once.
    QVERIFY(alert.answered);
    QCOMPARE(fixture_->logCount(" Flush report detail(1)."), 1);
    QVERIFY(!w().isVisible());
    QCOMPARE(shown.count, 0);

    // Three later requests: the Show entry, a tray click, and the activation message a second
    // instance sends. Every one must leave the window hidden after Exit.
    Access::showAction(w())->trigger();
    emit Access::trayIcon(w())->activated(QSystemTrayIcon::Trigger);
    Access::instanceMessage(w(), platform::kActivateInstanceMessage);
    QVERIFY(!w().isVisible());
    QCOMPARE(shown.count, 0);
}

void TrayWindowTest::showChangeOnly() {
    QVERIFY(fixture_->addMachines(100, 3));
    fixture_->openWindow();
    HardwareModel& model = *Access::model(w());
    QCOMPARE(model.rowCount(), 100);
    BrAbstractTableView* view = table(w());
    // With a row selected, both buttons are enabled, so their disabling below comes from the
    // filter.
    view->selectRows({0});
    auto* confirm = child<QPushButton>(w(), "Btn_ConfirmHardware");
    auto* detail = child<QPushButton>(w(), "Btn_HardwareInfo");
    QVERIFY(confirm->isEnabled() && detail->isEnabled());

    // The filter narrows the table to 3 of the 100 rows, turns both buttons off, and writes the
    // choice at once.
    box("check_change")->click();
    QCOMPARE(model.rowCount(), 3);
    QVERIFY(!confirm->isEnabled());
    QVERIFY(!detail->isEnabled());
    QVERIFY(settingsHold("onlychange = true"));

    // A second click brings back all 100 rows and writes false.
    box("check_change")->click();
    QCOMPARE(model.rowCount(), 100);
    QVERIFY(settingsHold("onlychange = false"));
}

void TrayWindowTest::popoverOffStopsTheNextAlert() {
    QVERIFY(fixture_->addMachines(2, 1));
    bool stayedOpen = false;
    // Answers every alert; the first one switches the alert off while shown.
    AlertAnswerer answerer;
    // A reference into the answerer's counts, so it sees each alert as it is counted.
    const std::vector<int>& alerts = answerer.counts;
    answerer.onShown = [&](BrMessageBox* alert) {
        // Acts only while the first alert is on screen.
        if (alerts.size() == 1) {
            box("check_popover")->click();
            // Records whether the open alert stays up after popover is switched off under it.
            stayedOpen = alert->isVisible();
        }
    };

    fixture_->openWindow("popover = true\r\n");
    QVERIFY(box("check_popover")->isChecked());
    // Waits until exactly one alert has been seen.
    QTRY_COMPARE(alerts, std::vector<int>{1});
    QVERIFY(stayedOpen);
    QVERIFY(!Access::popover(w()));
    QVERIFY(settingsHold("popover = false"));

    // A new change that would raise a second alert if popover were still on.
    QVERIFY(fixture_->addChange("PC0002", "i9", 300));
    // Drives one refresh directly, without waiting for the timer.
    Access::tick(w());
    settle();  // an alert of this tick would be shown and answered here
    QCOMPARE(alerts, std::vector<int>{1});
    // The change is still logged even though no alert shows.
    QCOMPARE(fixture_->logCount("Hardware detail change(PC0002)"), 1);
}

void TrayWindowTest::autostartBox() {
    fixture_->openWindow();
    const std::string entry = fixture_->autostartDir().path() + "autostart/dariridazuzi.desktop";
    // The folder must exist for the entry to be written, as the last step shows.
    QVERIFY(QDir().mkpath(QString::fromStdString(fixture_->autostartDir().path() + "autostart")));

    box("check_autostart")->click();
    QVERIFY(settingsHold("autostart = true"));
    // The entry's Exec line quotes the program path inside the environment's directory.
    QCOMPARE(fixture_->autostartDir().read("autostart/dariridazuzi.desktop"),
             "[Desktop Entry]\nType=Application\nName=dariridazuzi\nExec=\"" +
                 fixture_->env().dir() + "rigwatch\"\n");

    box("check_autostart")->click();
    QVERIFY(settingsHold("autostart = false"));
    // Unchecking writes false and removes the entry file.
    QVERIFY(!QFile::exists(QString::fromStdString(entry)));

    // Without the folder the entry cannot be written: the choice is kept anyway.
    setAutoStartFolderForTesting(fixture_->autostartDir().path() + "missing");
    box("check_autostart")->click();
    // Writing the entry fails, yet the box stays checked and true is saved.
    QVERIFY(box("check_autostart")->isChecked());
    QVERIFY(settingsHold("autostart = true"));
}

void TrayWindowTest::checkBoxWriteKeepsAFileThatDoesNotLoad_data() {
    QTest::addColumn<bool>("exists");
    QTest::addRow("missing file is created") << false;
    QTest::addRow("unreadable file is kept") << true;
}

void TrayWindowTest::checkBoxWriteKeepsAFileThatDoesNotLoad() {
    QFETCH(bool, exists);
    fixture_->openWindow();
    const QString path = QString::fromStdString(fixture_->env().settingsPath());
    const QByteArray stored = QByteArray::fromStdString(settingsFile());
    if (exists) {
        // Write-only permission leaves the file writable but not readable.
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    } else {
        QVERIFY(QFile::remove(path));
    }

    {
        // File modes hold for the console as for an ordinary user, also under root.
        testsupport::AsOrdinaryUser user;
        // For an existing file, the file must really be unreadable to this user, or the case would
        // test nothing.
        QVERIFY(!exists || !QFile(path).open(QIODevice::ReadOnly));
        box("check_popover")->click();
    }

    // The choice takes effect in memory whatever happened to the file.
    QVERIFY(Access::popover(w()));
    if (exists) {
        // Read permission is given back before the file is read for comparison.
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        // The unreadable file keeps its earlier bytes, and one load error is logged.
        QCOMPARE(QByteArray::fromStdString(settingsFile()), stored);
        QCOMPARE(fixture_->logCount("[Error] Load config file error.\r\n"), 1);
    } else {
        // A missing file is created with just the section header and the one changed key, and no
        // load error is logged.
        QCOMPARE(settingsFile(), std::string("[config]\r\npopover = true\r\n"));
        QCOMPARE(fixture_->logCount("Load config file error."), 0);
    }
}

void TrayWindowTest::columnChooserLink() {
    fixture_->openWindow();
    QWidget* shown = nullptr;
    // Records the dialog that comes up modally, then rejects it so the click returns.
    Answerer<ContentSelectorDlg> chooser([&](ContentSelectorDlg* d) {
        shown = d;
        d->reject();
    });
    QTest::mouseClick(child<QPushButton>(w(), "contentSelectorBtn"), Qt::LeftButton);
    QVERIFY(chooser.answered);
    // The dialog shown is the window's own column selector.
    QCOMPARE(shown, static_cast<QWidget*>(Access::columnSelector(w())));
}

// Supplies main, which builds the application object and runs the private slots in order of
// declaration.
QTEST_MAIN(TrayWindowTest)
#include "TrayWindowTest.moc"
