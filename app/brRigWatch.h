#pragma once

#include "app/ReportDetail.h"
#include "service/QueryResults.h"
#include "views/TreeViewData.h"

#include <SimpleIni.h>
#include <QItemSelection>
#include <QMainWindow>
#include <QModelIndex>
#include <QMutex>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVariant>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class BrMessageBox;
class ClientTreeDelegate;
class ClientTreeItem;
class ClientTreeViewModel;
class ContentSelectorDlg;
class HardwareModel;
class QAction;
class QCloseEvent;
class QMenu;
class QMouseEvent;
struct ReportEntry;

namespace Ui {
class brRigWatchClass;
}

// The console's main window: the group tree, the hardware table, the refresh
// cycle with its change alert, confirming changes, and the tray. Frameless:
// its own title bar moves it and its edges resize it.
//
// The implementation is spread over files by concern:
//   brRigWatch.cpp          construction, tree set-up, raise request, session end,
//                           destructor
//   brRigWatchFrame.cpp     frameless move and edge resize
//   brRigWatchSettings.cpp  settings load and saves
//   brRigWatchRefresh.cpp   refresh cycle, change detection, alert
//   brRigWatchConfirm.cpp   selection, detail dialog, confirming, group filter
//   brRigWatchTray.cpp      hiding, tray, exit, check boxes, column chooser
class brRigWatch : public QMainWindow, public brRigWatchTypes {
    Q_OBJECT

public:
    // Polls the service at `serviceAddress`, the address of the login that
    // opened it, whatever the settings file holds (empty: no service).
    explicit brRigWatch(const QString& serviceAddress = QString(), QWidget* parent = nullptr);
    ~brRigWatch() override;

    // The end of a session (a termination signal): the tray's "Exit", once.
    void exitSession();
    // brRigWatchTray.cpp: refuses to show the window once "Exit" has run.
    void setVisible(bool visible) override;

signals:
    void showMsgSinal(size_t n);

protected slots:
    // brRigWatchConfirm.cpp
    void onTreeViewCurrentChanged(QModelIndex current, QModelIndex previous);
    void onTreeViewDbClicked(QModelIndex index);
    void onHardwareCurrentChanged(QModelIndex current, QModelIndex previous);
    void onHardwareSelectChanged(QItemSelection selected, QItemSelection deselected);
    void onShowHardwareDetail();
    void onHardwareDoubleClicked(QModelIndex index);
    void onMenuRequested(QPoint pos);
    void onConfirmChangeClicked();
    // brRigWatchTray.cpp
    void onExsit();
    void onShow();
    void onCheckBoxChanged(int nState);
    void onIconActivated(QSystemTrayIcon::ActivationReason reason);
    void onClose();
    // brRigWatchRefresh.cpp
    void onTimerout();
    void onShowMsgSinal(size_t n);
    // brRigWatchTray.cpp
    void onColumnSelectorClicked();

protected:
    // brRigWatchFrame.cpp
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    // brRigWatchTray.cpp
    void closeEvent(QCloseEvent* event) override;
    // brRigWatch.cpp
    bool nativeEvent(const QByteArray& eventType, void* message, long* result) override;

private:
    // Tests define this to reach the window's state.
    friend struct brRigWatchTestAccess;

    // brRigWatch.cpp
    void initWindow();
    void setupTree();
    ClientTreeItem* createTreeItem(const QString& text, const QString& icon, const QString& hotIcon,
                                   const QVariant& userData, ClientTreeItem* parent,
                                   bool canExpand);
    void connectForm();
    // A message from a second instance; kActivateInstanceMessage raises the window.
    bool handleInstanceMessage(quint32 message);
    // Shown, normal and in front.
    void raiseWindow();

    // brRigWatchFrame.cpp
    void toggleMaximized();

    // brRigWatchConfirm.cpp
    // The table's selected rows, as indexes in the name column, in the selection model's order.
    QModelIndexList selectedHardwareRows() const;
    // The record of the one selected row; null unless exactly one is selected.
    const HardwareInfo* selectedRecord() const;
    // The two buttons as the selection stands.
    void updateHardwareButtons();
    // brRigWatchTray.cpp
    // Hidden, with the tray icon shown (made on the first hide).
    void hideToTray();
    void createTrayIcon();
    // The steps of "Exit" before the window closes: timer stopped, report
    // detail written and logged, m_bClosing set. The caller holds m_reportMutex.
    void flushForExit();

    // brRigWatchSettings.cpp
    void loadSettings();
    // The paths, the report-detail map and the file; true when the file loaded.
    bool readSettingsFile();
    void setupServiceClients();
    void pruneReportDetail();
    void applyCheckBoxSettings();
    void setupHardwareTable();
    // The column widths and the column chooser's choices, in one save.
    void saveColumnSettings();
    void writeCheckBoxSetting(const char16_t* key, bool on);

    // brRigWatchRefresh.cpp
    // What a refresh reads from the service, each query whole, before any of
    // it is shown.
    struct GroupAnswer {
        GroupMap groups;
        OnlineCountMap online;
    };
    struct HardwareAnswer {
        HardwareMap accepted;
        HardwareMap changes;
        ClientGroupMap clientGroups;
    };
    // A tick's refresh: the machines, the groups and the hardware read first;
    // only when every query answered whole are the tree and the table
    // rebuilt. False, with nothing touched, when one failed.
    bool refresh();
    // The table alone, after a confirm; false, with nothing touched, when a
    // query failed.
    bool refreshHardware();
    bool readMachines(MachineSet& machines);
    bool readGroups(const MachineSet& machines, GroupAnswer& answer);
    bool readHardware(const MachineSet& machines, HardwareAnswer& answer);
    void showGroups(GroupAnswer& answer);
    void showHardware(HardwareAnswer& answer);
    // The log line and the footer's line of a refresh that stopped, as `why`
    // says; the footer's line goes with the next complete refresh.
    void noteRefreshStopped(ServiceFailure why);
    void noteRefreshComplete();
    // The remembered group's node current; "All Workstations", with the group
    // filter cleared, when it is gone. The caller refilters the table.
    void selectGroupNode();
    bool matchesGroupKey(const ClientTreeItem* item) const;
    void reconnectTreeCurrentChanged();
    // The report step for each changed machine: true when one was new or
    // different, each such logged.
    bool reportChanges(const std::vector<ReportEntry>& reports);
    // Selects the model's reselect rows, one range per run of rows.
    void reselectRows();
    // Shown and active, in its normal size and place.
    void bringToFront();

    // The address of the login, which the service clients reach.
    QString m_serviceAddress;
    std::unique_ptr<Ui::brRigWatchClass> m_ui;
    std::shared_ptr<BrMessageBox> m_msgBox;
    ReportDetailMap m_reportDetail;
    QMutex m_reportMutex;
    QSystemTrayIcon* m_trayIcon = nullptr;
    QMenu* m_trayMenu = nullptr;
    QAction* m_exitAction = nullptr;
    QAction* m_showAction = nullptr;
    int m_refreshSeconds = 60;
    // A group query has returned groups since the start; from then on a tick
    // without groups keeps the configured interval.
    bool m_bGroupsSeen = false;
    HardwareMap m_lastChanges;
    // The online clients per group of the last count that had the service's
    // lists, shown again when a count lacks them.
    OnlineCountMap m_onlineCounts;
    // The local time (hh:mm:ss) of the first refresh that stopped since the
    // last complete one; empty while the service answers.
    QString m_noAnswerSince;
    std::unique_ptr<ClientTreeViewModel> m_treeModel;
    ClientTreeDelegate* m_treeDelegate = nullptr;
    ClientTreeItem* m_allNode = nullptr;
    HardwareModel* m_hardwareModel = nullptr;
    QString m_groupKey;
    QString m_iniPath;
    std::string m_reportPath;
    QTimer m_refreshTimer;
    QPoint m_pressWindowPos;
    QPoint m_pressMousePos;
    bool m_bPressed = false;
    bool m_bPopover = false;
    bool m_bForceShow = true;
    int m_configSeconds = 60;
    bool m_bClosing = false;
    std::unique_ptr<CSimpleIniW> m_settings;
    MachineSet m_machines;
    ContentSelectorDlg* m_columnSelector = nullptr;
    int m_dragZone = 22;
    // The settings file loaded at construction; only then do the saves at exit
    // write it.
    bool m_settingsLoaded = false;
    // The geometry the window had when the maximize button maximized it, put
    // back when it is brought to the front. Invalid while it is not maximized,
    // and when the window system maximized it: that one restores its own
    // geometry, and Qt's normalGeometry() would give the maximized one.
    QRect m_normalGeometry;
    // Whether the desktop has a system tray to hide to, asked at each close
    // request (tests replace it).
    std::function<bool()> m_trayAvailable = &QSystemTrayIcon::isSystemTrayAvailable;
};
