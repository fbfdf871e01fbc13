#pragma once

// A main window of a test's own against the simulator, with what the tests
// of confirming, the tray and the check boxes reach inside it.

#include "app/AutoStart.h"
#include "app/Globals.h"
#include "app/brRigWatch.h"
#include "views/ContentSelectorDlg.h"
#include "views/HardwareModel.h"

#include "ConsoleEnvironment.h"
#include "TempDir.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct brRigWatchTestAccess {
    static void tick(brRigWatch& w) { w.onTimerout(); }
    static HardwareModel& model(brRigWatch& w) { return *w.m_hardwareModel; }
    static ClientTreeViewModel& tree(brRigWatch& w) { return *w.m_treeModel; }
    static ClientTreeItem* allNode(brRigWatch& w) { return w.m_allNode; }
    static QSystemTrayIcon* trayIcon(brRigWatch& w) { return w.m_trayIcon; }
    static QAction* showAction(brRigWatch& w) { return w.m_showAction; }
    static QAction* exitAction(brRigWatch& w) { return w.m_exitAction; }
    static bool timerActive(brRigWatch& w) { return w.m_refreshTimer.isActive(); }
    static bool popover(brRigWatch& w) { return w.m_bPopover; }
    static ContentSelectorDlg* columnSelector(brRigWatch& w) { return w.m_columnSelector; }
};

namespace traytest {

using Access = brRigWatchTestAccess;

// Runs `action` on the first widget of type T that becomes the active modal
// widget (or, for menus, the active popup), once, from a timer.
template <typename T>
class Answerer {
public:
    explicit Answerer(std::function<void(T*)> action) : action_(std::move(action)) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* top = QApplication::activePopupWidget();
            if (!top) {
                top = QApplication::activeModalWidget();
            }
            auto* widget = qobject_cast<T*>(top);
            if (!widget || !widget->isVisible()) {
                return;
            }
            timer_.stop();
            answered = true;
            action_(widget);
        });
        timer_.start();
    }

    bool answered = false;

private:
    std::function<void(T*)> action_;
    QTimer timer_;
};

class WindowFixture {
public:
    // `host` picks the simulator's loopback address within this test's net.
    explicit WindowFixture(int host)
        : env_(std::make_unique<apptest::ConsoleEnvironment>(13, host)) {
        // Never the system's autostart folder.
        setAutoStartFolderForTesting(autostartDir_.path() + "autostart");
    }
    ~WindowFixture() {
        window_.reset();
        destroyLogger();
        g_agentService.reset();
        g_machineService.reset();
        setAutoStartFolderForTesting({});
    }

    bool start() {
        if (!env_->startService()) {
            return false;
        }
        createLogger();
        // Indexed by name as a service's database is, so that confirming
        // thousands of machines answers within the console's time-outs.
        return exec("CREATE INDEX clientName ON tClient(name);"
                    "CREATE INDEX changeName ON tClientChange(name);") &&
               exec("INSERT INTO tGroup VALUES('1','Hall');");
    }

    apptest::ConsoleEnvironment& env() { return *env_; }
    sim::ServiceSimulator& service() { return env_->service(); }
    const testsupport::TempDir& autostartDir() const { return autostartDir_; }
    bool exec(const std::string& sql) { return env_->service().exec(sql); }

    // `count` machines "<prefix>0001"... in `group`, with accepted hardware;
    // the first `changed` of them with a reported change.
    bool addMachines(int count, int changed = 0, const std::string& group = "1",
                     const std::string& prefix = "PC") {
        const std::string numbers =
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
            "FROM n WHERE i < " +
            std::to_string(count) + ") ";
        const std::string name = "printf('" + prefix + "%04d', i)";
        return exec(numbers + "INSERT INTO tPcBaseInfo SELECT " + name + " FROM n;") &&
               exec(numbers + "INSERT INTO tClientGroup SELECT " + name + ", '" + group +
                    "' FROM n;") &&
               exec(numbers + "INSERT INTO tClient SELECT " + name +
                    ", 'B450', 'Intel i5', '16 GB', 'GTX', '1920*1080', '60', 100, 1000 "
                    "FROM n;") &&
               (changed == 0 ||
                exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                     std::to_string(changed) + ") INSERT INTO tClientChange SELECT " + name +
                     ", 'B450', 'i7', '16 GB', 'GTX', 200 FROM n;"));
    }

    brRigWatch& openWindow(const std::string& settings = {}) {
        env_->writeServiceSettings(settings);
        window_ = std::make_unique<brRigWatch>();
        window_->resize(1000, 700);
        return *window_;
    }
    brRigWatch& window() { return *window_; }
    void closeWindow() { window_.reset(); }

    template <typename T>
    T* child(const char* name) {
        return window_->findChild<T*>(QLatin1String(name));
    }

    int logCount(const QString& text) const { return env_->logText().count(text); }

    // Refreshes of the hardware table so far: first pages of the change query.
    int hardwareRefreshes() const {
        int count = 0;
        for (const std::string& sql : env_->service().receivedSql()) {
            if (sql.find("from tClientChange") != std::string::npos &&
                sql.find("offset 0;") != std::string::npos) {
                ++count;
            }
        }
        return count;
    }

private:
    testsupport::TempDir autostartDir_;
    std::unique_ptr<apptest::ConsoleEnvironment> env_;
    std::unique_ptr<brRigWatch> window_;
};

}  // namespace traytest
