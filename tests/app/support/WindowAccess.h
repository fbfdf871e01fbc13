/*
 * Makes tests a friend of brRigWatch through static members that forward to its private methods
 * and fields. Through it a test can run the refresh cycle step by step, read models, settings and
 * drag state, and replace the tray check. Every member takes the window by reference, and the
 * returned pointers and references point into that window, so they are valid only while it lives.
 * apptest::Access is the short name tests use.
 */
#pragma once

// What tests and benchmarks reach inside the main window (brRigWatch makes
// this struct its friend).
#include "app/brRigWatch.h"

struct brRigWatchTestAccess {
    // The refresh cycle: a whole timer tick, or the steps of its refresh.
    static void tick(brRigWatch& w) { w.onTimerout(); }
    using GroupAnswer = brRigWatch::GroupAnswer;
    using HardwareAnswer = brRigWatch::HardwareAnswer;
    // These are the steps of one refresh in the order their parameters demand: readMachines fills
    // a MachineSet, readGroups and readHardware answer from that set, and showGroups and
    // showHardware apply the answers to the window.
    static bool readMachines(brRigWatch& w, MachineSet& machines) {
        return w.readMachines(machines);
    }
    static bool readGroups(brRigWatch& w, const MachineSet& machines, GroupAnswer& answer) {
        return w.readGroups(machines, answer);
    }
    static bool readHardware(brRigWatch& w, const MachineSet& machines, HardwareAnswer& answer) {
        return w.readHardware(machines, answer);
    }
    static void showGroups(brRigWatch& w, GroupAnswer& answer) { w.showGroups(answer); }
    static void showHardware(brRigWatch& w, HardwareAnswer& answer) { w.showHardware(answer); }
    static void refreshHardware(brRigWatch& w) { w.refreshHardware(); }
    // The timer is returned by reference so tests can read its interval and whether it is active
    // without restarting it.
    static const QTimer& timer(const brRigWatch& w) { return w.m_refreshTimer; }

    // Models, nodes and owned widgets.
    static HardwareModel* model(const brRigWatch& w) { return w.m_hardwareModel; }
    // Of the model accessors, only the tree model is held by a smart pointer; get() hands out a
    // pointer without giving up ownership.
    static ClientTreeViewModel* treeModel(const brRigWatch& w) { return w.m_treeModel.get(); }
    static ClientTreeItem* allNode(const brRigWatch& w) { return w.m_allNode; }
    static ContentSelectorDlg* columnSelector(const brRigWatch& w) { return w.m_columnSelector; }
    static QSystemTrayIcon* trayIcon(const brRigWatch& w) { return w.m_trayIcon; }
    static QAction* showAction(const brRigWatch& w) { return w.m_showAction; }
    static QAction* exitAction(const brRigWatch& w) { return w.m_exitAction; }
    // Whether the window finds a system tray at a close request.
    static void setTrayAvailable(brRigWatch& w, bool available) {
        // The lambda captures the bool by value, so the answer stays fixed. The overload below
        // lets a test change it between close requests.
        w.m_trayAvailable = [available] { return available; };
    }
    static void setTrayAvailable(brRigWatch& w, std::function<bool()> available) {
        w.m_trayAvailable = std::move(available);
    }

    // Settings and state.
    static int refreshSeconds(const brRigWatch& w) { return w.m_refreshSeconds; }
    static int configSeconds(const brRigWatch& w) { return w.m_configSeconds; }
    static bool popover(const brRigWatch& w) { return w.m_bPopover; }
    static bool forceShow(const brRigWatch& w) { return w.m_bForceShow; }
    static QString iniPath(const brRigWatch& w) { return w.m_iniPath; }
    static const CSimpleIniW* settings(const brRigWatch& w) { return w.m_settings.get(); }
    // The detail map is returned by value, so later changes in the window do not show in a copy a
    // test holds.
    static ReportDetailMap reportDetail(const brRigWatch& w) { return w.m_reportDetail; }
    static const HardwareMap& lastChanges(const brRigWatch& w) { return w.m_lastChanges; }
    static QString groupKey(const brRigWatch& w) { return w.m_groupKey; }
    static void setGroupKey(brRigWatch& w, const QString& key) { w.m_groupKey = key; }
    static void writeCheckBox(brRigWatch& w, const char16_t* key, bool on) {
        // Writes through the window's own setting writer, under whatever key format that writer
        // expects.
        w.writeCheckBoxSetting(key, on);
    }

    // The frameless move and resize, and the raise request.
    static int dragZone(const brRigWatch& w) { return w.m_dragZone; }
    static QPoint pressMousePos(const brRigWatch& w) { return w.m_pressMousePos; }
    static bool pressed(const brRigWatch& w) { return w.m_bPressed; }
    static bool instanceMessage(brRigWatch& w, quint32 message) {
        // The bool is handleInstanceMessage's own result, passed back unchanged.
        return w.handleInstanceMessage(message);
    }
};

namespace apptest {
using Access = brRigWatchTestAccess;
}  // namespace apptest
