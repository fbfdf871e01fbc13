#pragma once

// What the main-window tests share: reach into the window, build it in a
// console environment of the test's own.
#include "app/Globals.h"
#include "app/brRigWatch.h"
#include "views/BrAbstractTableView.h"
#include "views/ContentSelectorDlg.h"
#include "views/HardwareModel.h"

#include "ConsoleEnvironment.h"

#include <QCheckBox>
#include <QTreeView>
#include <memory>

struct brRigWatchTestAccess {
    static int refreshSeconds(const brRigWatch& w) { return w.m_refreshSeconds; }
    static int configSeconds(const brRigWatch& w) { return w.m_configSeconds; }
    static bool popover(const brRigWatch& w) { return w.m_bPopover; }
    static bool forceShow(const brRigWatch& w) { return w.m_bForceShow; }
    static QString iniPath(const brRigWatch& w) { return w.m_iniPath; }
    static const CSimpleIniW* settings(const brRigWatch& w) { return w.m_settings.get(); }
    static ReportDetailMap reportDetail(const brRigWatch& w) { return w.m_reportDetail; }
    static HardwareModel* model(const brRigWatch& w) { return w.m_hardwareModel; }
    static ContentSelectorDlg* chooser(const brRigWatch& w) { return w.m_columnSelector; }
    static const QTimer& timer(const brRigWatch& w) { return w.m_refreshTimer; }
    static ClientTreeViewModel* treeModel(const brRigWatch& w) { return w.m_treeModel.get(); }
    static ClientTreeItem* allNode(const brRigWatch& w) { return w.m_allNode; }
    static int dragZone(const brRigWatch& w) { return w.m_dragZone; }
    static QPoint pressMousePos(const brRigWatch& w) { return w.m_pressMousePos; }
    static bool pressed(const brRigWatch& w) { return w.m_bPressed; }
    static void writeCheckBox(brRigWatch& w, const char16_t* key, bool on) {
        w.writeCheckBoxSetting(key, on);
    }
    static bool instanceMessage(brRigWatch& w, quint32 message) {
        return w.handleInstanceMessage(message);
    }
};

namespace windowtest {

using Access = brRigWatchTestAccess;

template <typename T>
T* child(const QWidget& window, const char* name) {
    return window.findChild<T*>(QString::fromLatin1(name));
}

inline BrAbstractTableView* table(const QWidget& window) {
    return child<BrAbstractTableView>(window, "ContentView");
}

// A console environment of the test's own on net 11 (each test its own
// host) with the logger writing into its log/ folder.
class Console {
public:
    explicit Console(int host) : env(11, host) { createLogger(); }
    ~Console() {
        window.reset();
        destroyLogger();
        g_agentService.reset();
        g_machineService.reset();
    }

    brRigWatch& build() {
        window = std::make_unique<brRigWatch>();
        return *window;
    }
    // Destroys the window, which runs the saves at exit.
    void close() { window.reset(); }

    apptest::ConsoleEnvironment env;
    std::unique_ptr<brRigWatch> window;
};

}  // namespace windowtest
