// Confirming changes, the detail dialog, the table's menu and buttons, and the
// group filter that follows the tree.
#include "app/brRigWatch.h"

#include "app/Globals.h"
#include "app/ReportDetail.h"
#include "service/HardwareInfo.h"
#include "ui_brRigWatch.h"
#include "views/BrAbstractTableView.h"
#include "views/ClientTreeItem.h"
#include "views/ClientTreeViewModel.h"
#include "views/HardwareColumns.h"
#include "views/HardwareInfoDlg.h"
#include "views/HardwareModel.h"

#include <QCursor>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QMenu>
#include <algorithm>
#include <string>
#include <vector>

namespace {

// Machine names per confirm request, at most.
constexpr std::size_t kConfirmBatchSize = 2500;

const HardwareInfo* recordOf(const QModelIndex& index) {
    return static_cast<const HardwareInfo*>(index.internalPointer());
}

bool anyChanged(const QModelIndexList& rows) {
    return std::any_of(rows.begin(), rows.end(), [](const QModelIndex& index) {
        const HardwareInfo* info = recordOf(index);
        return info && info->isChanged();
    });
}

}  // namespace

QModelIndexList brRigWatch::selectedHardwareRows() const {
    return m_ui->ContentView->selectionModel()->selectedRows(NameColumn);
}

const HardwareInfo* brRigWatch::selectedRecord() const {
    const QModelIndexList rows = selectedHardwareRows();
    return rows.size() == 1 ? recordOf(rows.front()) : nullptr;
}

void brRigWatch::updateHardwareButtons() {
    const int count = m_ui->ContentView->selectedRowNumbers().size();
    const bool changed = anyChanged(selectedHardwareRows());
    m_ui->Btn_ConfirmHardware->setEnabled(count != 0 && changed);
    m_ui->Btn_HardwareInfo->setEnabled(count == 1);
}

void brRigWatch::onConfirmChangeClicked() {
    std::vector<std::wstring> names;
    for (const QModelIndex& index : selectedHardwareRows()) {
        const HardwareInfo* info = recordOf(index);
        if (info && info->isChanged()) {
            names.push_back(info->name);
        }
    }
    if (names.empty()) {
        return;
    }
    for (std::size_t first = 0, end = 0; first < names.size(); first = end) {
        end = first + NServiceInterface::ConfirmBatchLength(names, first, kConfirmBatchSize);
        const std::vector<std::wstring> batch(names.begin() + first, names.begin() + end);
        if (g_agentService->ConfirmChange(batch)) {
            liblog::WriteLog(g_logger, liblog::Info,
                             L"Confirm hardware infomation(%ls...) succeed.",
                             blankControlCharacters(batch.front()).c_str());
        } else {
            liblog::WriteLog(g_logger, liblog::Info, L"Confirm hardware infomation(%ls...) fail.",
                             blankControlCharacters(batch.front()).c_str());
        }
    }
    refreshHardware();
}

void brRigWatch::onShowHardwareDetail() {
    // The highlighted row, not the current one: a Ctrl+click or a refresh can
    // leave the current row unselected.
    const HardwareInfo* info = selectedRecord();
    if (!info) {
        return;
    }
    // Refreshes inside the dialog's loop may replace the record: keep the name.
    const std::wstring name = info->name;
    HardwareInfoDlg dialog(*info, this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    if (g_agentService->ConfirmChange({name})) {
        liblog::WriteLog(g_logger, liblog::Info, L"Confirm hardware(%ls) change succeed.",
                         blankControlCharacters(name).c_str());
        refreshHardware();
    } else {
        liblog::WriteLog(g_logger, liblog::Error, L"Confirm hardware(%ls) change failed.",
                         blankControlCharacters(name).c_str());
    }
}

void brRigWatch::onHardwareCurrentChanged(QModelIndex current, QModelIndex) {
    const HardwareInfo* info = recordOf(current);
    m_hardwareModel->setCurrentName(info ? QString::fromStdWString(info->name) : QString());
}

void brRigWatch::onHardwareSelectChanged(QItemSelection, QItemSelection) {
    updateHardwareButtons();
}

void brRigWatch::onHardwareDoubleClicked(QModelIndex index) {
    // The double-clicked row only while it is the one highlighted (a
    // Ctrl+double-click deselects it).
    const HardwareInfo* info = recordOf(index);
    if (info && info == selectedRecord()) {
        onShowHardwareDetail();
    }
}

void brRigWatch::onMenuRequested(QPoint) {
    const QModelIndexList rows = selectedHardwareRows();
    QMenu menu;
    QAction* detail = menu.addAction(tr("Hardware Detail"), this, &brRigWatch::onShowHardwareDetail,
                                     QKeySequence());
    detail->setEnabled(rows.size() == 1);
    QAction* confirm = menu.addAction(tr("Confirm hardware change"), this,
                                      &brRigWatch::onConfirmChangeClicked, QKeySequence());
    confirm->setEnabled(anyChanged(rows));
    menu.exec(QCursor::pos());
}

void brRigWatch::onTreeViewCurrentChanged(QModelIndex current, QModelIndex) {
    const auto* node = static_cast<const ClientTreeItem*>(current.internalPointer());
    if (!current.isValid() || !node) {
        return;
    }
    if (node->parentItem() == m_treeModel->rootItem()) {
        m_groupKey.clear();
        m_hardwareModel->setGroupFilter(m_groupKey);
        m_hardwareModel->refilter();
        return;
    }
    const QString key = node->columnData(0).userData.value<TreeViewData>().value.toString();
    if (key == m_groupKey) {
        return;
    }
    m_groupKey = key;
    if (m_hardwareModel->groupFilter().toLower() != key.toLower()) {
        m_hardwareModel->setGroupFilter(key);
        m_hardwareModel->refilter();
    }
    m_ui->Btn_ConfirmHardware->setEnabled(false);
    m_ui->Btn_HardwareInfo->setEnabled(false);
}

void brRigWatch::onTreeViewDbClicked(QModelIndex index) {
    const auto* node = static_cast<const ClientTreeItem*>(index.internalPointer());
    if (!index.isValid() || !node || node->childCount() != 0) {
        return;
    }
    m_ui->treeView->setExpanded(index, !m_ui->treeView->isExpanded(index));
}
