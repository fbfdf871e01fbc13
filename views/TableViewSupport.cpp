#include "views/TableViewSupport.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QTableView>

namespace tableview {

bool handleHomeEnd(QTableView* view, const QAbstractItemModel* model, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Home && key != Qt::Key_End) {
        return false;
    }
    const int rows = model ? model->rowCount() : 0;
    if (rows > 0) {
        view->selectRow(key == Qt::Key_Home ? 0 : rows - 1);
    }
    return true;
}

void setColumnShown(QTableView* view, const QAbstractItemModel* model, int column, bool shown) {
    if (model && column >= 0 && column < model->columnCount()) {
        view->setColumnHidden(column, !shown);
    }
}

int firstSelectedRow(const QTableView* view) {
    const QList<int> rows = selectedRows(view);
    return rows.isEmpty() ? -1 : rows.first();
}

QList<int> selectedRows(const QTableView* view) {
    QList<int> rows;
    if (const QItemSelectionModel* selection = view->selectionModel()) {
        for (const QModelIndex& index : selection->selectedRows(0)) {
            rows.append(index.row());
        }
    }
    return rows;
}

void selectRowIfNotSelected(QTableView* view, const QAbstractItemModel* model, int row) {
    if (!model || row < 0 || row >= model->rowCount()) {
        return;
    }
    const QItemSelectionModel* selection = view->selectionModel();
    if (!selection || !selection->isSelected(model->index(row, 0))) {
        view->selectRow(row);
    }
}

void selectRows(QTableView* view, const QAbstractItemModel* model, const QList<int>& rows) {
    for (int row : rows) {
        selectRowIfNotSelected(view, model, row);
    }
}

void setSectionResizeMode(QTableView* view, int mode) {
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeMode(mode));
}

}  // namespace tableview
