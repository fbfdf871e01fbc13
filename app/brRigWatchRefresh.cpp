// The refresh cycle: machines, the group tree, the hardware table with change
// detection and reporting, the change alert and the daily flush.
#include "app/brRigWatch.h"

#include "app/Globals.h"
#include "app/RefreshMerge.h"
#include "common/TextConversions.h"
#include "common/Utf.h"
#include "platform/Clock.h"
#include "service/ScopeGuard.h"
#include "ui_brRigWatch.h"
#include "views/BrAbstractTableView.h"
#include "views/BrMessageBox.h"
#include "views/ClientTreeItem.h"
#include "views/ClientTreeViewModel.h"
#include "views/HardwareColumns.h"
#include "views/HardwareModel.h"

#include <QItemSelection>
#include <QItemSelectionModel>
#include <QMutexLocker>
#include <QScrollBar>
#include <cwchar>
#include <set>
#include <utility>

namespace {

// "yyyy-MM-dd hh:mm:ss" of the clock's local time.
std::wstring refreshTimeText() {
    const platform::LocalTime t = platform::clock().localTime();
    wchar_t text[32];
    std::swprintf(text, sizeof text / sizeof text[0], L"%04d-%02d-%02d %02d:%02d:%02d", t.year,
                  t.month, t.day, t.hour, t.minute, t.second);
    return text;
}

bool isFlushMinute() {
    const platform::LocalTime t = platform::clock().localTime();
    return t.hour == 9 && t.minute == 0;
}

}  // namespace

void brRigWatch::onTimerout() {
    if (refresh()) {
        // A console that started without groups goes back to the configured
        // interval once they come.
        if (m_refreshTimer.interval() != m_refreshSeconds * 1000) {
            m_refreshTimer.setInterval(m_refreshSeconds * 1000);
        }
    }
    // The daily flush writes the map as it stands, also during an outage.
    if (isFlushMinute()) {
        QMutexLocker lock(&m_reportMutex);
        saveReportDetail(m_reportPath, m_reportDetail);
        liblog::WriteLog(g_logger, liblog::Info, L" Flush report detail.");
    }
    // The next tick comes a whole interval after this one ended: a refresh
    // that waited out its bounds leaves the window that long to paint and
    // take input, rather than finding the next tick already due.
    if (m_refreshTimer.isActive()) {
        m_refreshTimer.start();
    }
}

bool brRigWatch::refresh() {
    // A failed query ends the refresh at once: every later one would wait
    // out its own time-out, and a part of an answer would be shown as all.
    MachineSet machines;
    if (!readMachines(machines)) {
        noteRefreshStopped(g_machineService->LastFailure());
        return false;
    }
    GroupAnswer groups;
    HardwareAnswer hardware;
    if (!readGroups(machines, groups) || !readHardware(machines, hardware)) {
        noteRefreshStopped(g_agentService->LastFailure());
        return false;
    }
    m_machines.swap(machines);
    showGroups(groups);
    showHardware(hardware);
    noteRefreshComplete();
    return true;
}

bool brRigWatch::readMachines(MachineSet& machines) {
    machines.max_load_factor(1.0f);
    machines.rehash(8);
    return g_machineService->GetMachines(machines);
}

bool brRigWatch::readGroups(const MachineSet& machines, GroupAnswer& answer) {
    if (!g_agentService->GetGroups(answer.groups, machines)) {
        return false;
    }
    if (answer.groups.empty()) {
        return true;  // no group: the tree stays, nothing to count
    }
    // Without the service's lists the count knows nothing: the last counts stay.
    if (g_agentService->GetOnlineCountPerGroup(answer.online, machines) < 0) {
        answer.online = m_onlineCounts;
    }
    return true;
}

void brRigWatch::showGroups(GroupAnswer& answer) {
    const GroupMap& groups = answer.groups;
    if (groups.empty()) {
        liblog::WriteLog(g_logger, liblog::Error, L"Get no group infomation.");
        // Retried soon only by a console that has not seen a group yet.
        if (!m_bGroupsSeen) {
            m_refreshSeconds = 3;
        }
        return;
    }
    m_bGroupsSeen = true;
    m_refreshSeconds = m_configSeconds;
    m_onlineCounts = std::move(answer.online);

    // Rebuilding and reselecting the nodes must not reach the hardware filter.
    disconnect(m_ui->treeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
               nullptr);
    ScopeGuard reconnect([this] { reconnectTreeCurrentChanged(); });

    m_ui->treeView->setUpdatesEnabled(false);
    m_treeModel->removeAllChildren(m_allNode);
    for (const auto& [id, group] : groups) {
        ClientTreeItem* item =
            createTreeItem(group.name, QString(), QString(),
                           QVariant::fromValue(TreeViewData{QString(), id}), m_allNode, false);
        const auto count = m_onlineCounts.find(id);
        const int onlineCount = count != m_onlineCounts.end() ? count->second : 0;
        item->setText(
            tr("%1[%2/%3]")
                .arg(group.name, QString::number(onlineCount), QString::number(group.count)));
        m_treeModel->appendChild(m_allNode, item);
    }
    selectGroupNode();
    m_ui->treeView->resizeColumnToContents(0);
    m_ui->treeView->setUpdatesEnabled(true);
}

void brRigWatch::selectGroupNode() {
    QModelIndex node = m_groupKey.isEmpty() ? m_treeModel->indexOf(m_allNode)
                                            : m_treeModel->find([this](const ClientTreeItem* item) {
                                                  return matchesGroupKey(item);
                                              });
    if (!node.isValid()) {
        // The remembered group is gone: "All Workstations", as a click on it
        // does. The hardware step of this refresh refilters the table.
        node = m_treeModel->indexOf(m_allNode);
        m_groupKey.clear();
        m_hardwareModel->setGroupFilter(m_groupKey);
    }
    m_ui->treeView->setCurrentIndex(node);
}

bool brRigWatch::matchesGroupKey(const ClientTreeItem* item) const {
    if (!item) {
        return false;
    }
    const QVariant userData = item->columnData(0).userData;
    if (!userData.isValid()) {
        return false;
    }
    return userData.value<TreeViewData>().value.toString().toLower() == m_groupKey.toLower();
}

void brRigWatch::reconnectTreeCurrentChanged() {
    connect(m_ui->treeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &brRigWatch::onTreeViewCurrentChanged);
}

bool brRigWatch::refreshHardware() {
    HardwareAnswer answer;
    if (!readHardware(m_machines, answer)) {
        noteRefreshStopped(g_agentService->LastFailure());
        return false;
    }
    showHardware(answer);
    return true;
}

bool brRigWatch::readHardware(const MachineSet& machines, HardwareAnswer& answer) {
    return g_agentService->GetClientHardware(answer.accepted, machines) &&
           g_agentService->GetHardwareChanges(answer.changes, machines) &&
           g_agentService->GetClientGroups(answer.clientGroups);
}

void brRigWatch::showHardware(HardwareAnswer& answer) {
    BrAbstractTableView* view = m_ui->ContentView;
    QItemSelectionModel* selection = view->selectionModel();

    // The operator's place: selected machines by name, scroll bars, the
    // leftmost visible column.
    std::set<std::wstring> selectedNames;
    for (const QModelIndex& index : selection->selectedRows(NameColumn)) {
        if (const auto* info = static_cast<const HardwareInfo*>(index.internalPointer())) {
            selectedNames.insert(info->name);
        }
    }
    const int verticalValue = view->verticalScrollBar()->value();
    const int horizontalValue = view->horizontalScrollBar()->value();
    const int leftColumn = view->columnAt(0);
    view->setAutoScroll(false);
    m_hardwareModel->setSelectedNames(selectedNames);

    RefreshMerge merge;
    mergeHardware(answer.accepted, answer.changes, m_lastChanges, merge);
    const bool seen = reportChanges(merge.reports);
    appendMachinesWithoutHardware(answer.accepted, m_machines, answer.clientGroups, merge);

    m_hardwareModel->setItems(std::move(merge.rows));
    m_hardwareModel->refilter();
    // A stale change was never shown: the next change's old values are the
    // accepted ones.
    dropStaleChanges(answer.changes, merge);
    m_lastChanges = std::move(answer.changes);

    const int currentRow = m_hardwareModel->currentRow();
    selection->setCurrentIndex(m_hardwareModel->index(currentRow, leftColumn),
                               QItemSelectionModel::Current);
    view->setAutoScroll(true);
    view->verticalScrollBar()->setValue(verticalValue);
    view->horizontalScrollBar()->setValue(horizontalValue);
    reselectRows();
    // The model reset cleared the selection without a signal: the buttons
    // follow what is selected now, also when nothing is.
    updateHardwareButtons();

    if (m_bPopover && seen) {
        emit showMsgSinal(merge.changedCount);
    }
}

void brRigWatch::noteRefreshStopped(ServiceFailure why) {
    // An answer that came but could not be used is not the service's silence.
    const bool unusable = why == ServiceFailure::UnusableAnswer;
    liblog::WriteLog(g_logger, liblog::Error,
                     unusable ? L"Refresh stopped: the service's answer could not be used."
                              : L"Refresh stopped: no answer from the service.");
    if (m_noAnswerSince.isEmpty()) {
        const platform::LocalTime t = platform::clock().localTime();
        m_noAnswerSince = QString::asprintf("%02d:%02d:%02d", t.hour, t.minute, t.second);
    }
    m_ui->labelNoAnswer->setText(
        (unusable
             ? tr("No usable answer from the service since %1. The table shows its last answer.")
             : tr("No answer from the service since %1. The table shows its last answer."))
            .arg(m_noAnswerSince));
    m_ui->labelNoAnswer->setVisible(true);
}

void brRigWatch::noteRefreshComplete() {
    m_noAnswerSince.clear();
    m_ui->labelNoAnswer->setVisible(false);
}

bool brRigWatch::reportChanges(const std::vector<ReportEntry>& reports) {
    bool seen = false;
    const std::wstring refreshTime = refreshTimeText();
    for (const ReportEntry& report : reports) {
        std::string key = wideToAnsi(report.name);
        {
            QMutexLocker lock(&m_reportMutex);
            if (!recordReport(m_reportDetail, std::move(key), utf::toUtf8(report.newText))) {
                continue;
            }
        }
        seen = true;
        // Client-reported text cannot end the line or start another.
        liblog::WriteLog(g_logger, liblog::Info,
                         L"Hardware detail change(%ls)old(%ls)new(%ls)updatetime(%ls).",
                         blankControlCharacters(report.name).c_str(),
                         blankControlCharacters(report.oldText).c_str(),
                         blankControlCharacters(report.newText).c_str(), refreshTime.c_str());
    }
    return seen;
}

void brRigWatch::reselectRows() {
    const std::set<int> rows = m_hardwareModel->reselectRows();
    const int lastColumn = HardwareColumnCount - 1;
    QItemSelection ranges;
    for (auto it = rows.begin(); it != rows.end();) {
        const int first = *it;
        int last = first;
        while (++it != rows.end() && *it == last + 1) {
            last = *it;
        }
        ranges.select(m_hardwareModel->index(first, NameColumn),
                      m_hardwareModel->index(last, lastColumn));
    }
    if (!ranges.isEmpty()) {
        m_ui->ContentView->selectionModel()->select(ranges, QItemSelectionModel::Select);
    }
}

void brRigWatch::onShowMsgSinal(size_t n) {
    if (n == 0) {
        return;
    }
    const auto count = static_cast<unsigned>(n);
    if (m_msgBox && static_cast<size_t>(m_msgBox->changedCount()) == n) {
        m_msgBox->exec();
        if (m_bForceShow) {
            bringToFront();
        }
        liblog::WriteLog(g_logger, liblog::Info,
                         L"Recheck %u clients hardware information had changed.", count);
        return;
    }
    liblog::WriteLog(g_logger, liblog::Info, L" %u clients hardware information had changed.",
                     count);
    if (!m_msgBox) {
        m_msgBox = std::make_shared<BrMessageBox>(this);
    }
    m_msgBox->setMessage(tr("Warning"), static_cast<int>(n));
    m_msgBox->exec();
    m_ui->treeView->setCurrentIndex(m_treeModel->indexOf(m_allNode));
    if (m_bForceShow) {
        bringToFront();
    }
}

void brRigWatch::bringToFront() {
    // Clearing the maximized flag of a hidden window can leave it the
    // maximized size and place: put the normal ones back as well.
    const QRect normal = m_normalGeometry;
    setWindowState(Qt::WindowActive);
    if (normal.isValid()) {
        setGeometry(normal);
    }
    show();
    activateWindow();
}
