/*
 * Reads the hardware table through its model: the NameColumn index of each row carries, as its
 * internal pointer, the HardwareInfo record shown there. The name lookups scan the rows one by
 * one. selectMachines drives the view's selection model directly instead of sending clicks, and
 * groupLabels walks the children of the tree's "All Workstations" node.
 */
#include "HardwareRows.h"

#include "ConsoleFixture.h"
#include "WindowAccess.h"

#include "views/BrAbstractTableView.h"
#include "views/ClientTreeItem.h"
#include "views/HardwareColumns.h"
#include "views/HardwareModel.h"

#include <QItemSelectionModel>
#include <QTest>

namespace apptest {

const HardwareInfo* recordAt(const HardwareModel& model, int row) {
    return static_cast<const HardwareInfo*>(model.index(row, NameColumn).internalPointer());
}

int rowOf(const HardwareModel& model, const std::wstring& name) {
    for (int r = 0; r < model.rowCount(); ++r) {
        // This is a linear scan that returns the first match, so with duplicate names the lower
        // row wins.
        if (recordAt(model, r)->name == name) {
            return r;
        }
    }
    return -1;
}

int changedRows(const HardwareModel& model) {
    int count = 0;
    for (int r = 0; r < model.rowCount(); ++r) {
        count += recordAt(model, r)->isChanged() ? 1 : 0;
    }
    return count;
}

void selectMachines(brRigWatch& w, const std::vector<std::wstring>& names) {
    const HardwareModel& model = *Access::model(w);
    QItemSelectionModel* selection = table(w)->selectionModel();
    // Clearing first means the selection afterwards holds only the named rows, whatever was
    // selected before.
    selection->clearSelection();
    for (const std::wstring& name : names) {
        const int row = rowOf(model, name);
        // QVERIFY returns from this function on failure, leaving the rows selected so far in
        // place.
        QVERIFY(row >= 0);
        selection->select(model.index(row, NameColumn),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    if (!names.empty()) {
        // NoUpdate moves the current index without touching the selection built above.
        selection->setCurrentIndex(model.index(rowOf(model, names.front()), NameColumn),
                                   QItemSelectionModel::NoUpdate);
    }
}

QStringList groupLabels(const brRigWatch& w) {
    QStringList labels;
    ClientTreeItem* all = Access::allNode(w);
    for (int i = 0; i < all->childCount(); ++i) {
        labels << all->child(i)->columnData(0).text;
    }
    return labels;
}

}  // namespace apptest
