#include "views/TableViewSupport.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QTableView>

namespace tableview {

namespace {

// QTableView::selectRow() as it acts with no modifier key held. Qt's own reads
// the modifiers held at the moment, so Ctrl would toggle the row and Shift
// extend the selection to it.
void selectRowPlainly(QTableView* view, const QAbstractItemModel* model, int row) {
    QItemSelectionModel* selection = view->selectionModel();
    const QAbstractItemView::SelectionMode mode = view->selectionMode();
    const QAbstractItemView::SelectionBehavior behavior = view->selectionBehavior();
    if (!selection || behavior == QAbstractItemView::SelectColumns ||
        (mode == QAbstractItemView::SingleSelection &&
         behavior == QAbstractItemView::SelectItems)) {
        return;
    }
    const int column = view->horizontalHeader()->logicalIndexAt(
        view->isRightToLeft() ? view->viewport()->width() : 0);
    const QModelIndex index = model->index(row, column);
    QItemSelectionModel::SelectionFlags command = QItemSelectionModel::ClearAndSelect;
    if (mode == QAbstractItemView::NoSelection) {
        command = QItemSelectionModel::NoUpdate;
    } else if (mode == QAbstractItemView::MultiSelection) {
        command = QItemSelectionModel::Toggle;
    }
    selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    selection->select(index, command | QItemSelectionModel::Rows);
}

}  // namespace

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
        selectRowPlainly(view, model, key == Qt::Key_Home ? 0 : rows - 1);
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

void applyHeaderLook(QTableView* view, int height) {
    view->verticalHeader()->hide();
    QHeaderView* header = view->horizontalHeader();
    header->setFixedHeight(height);
    header->setHighlightSections(false);
    header->setFocusPolicy(Qt::NoFocus);
}

void applyRowBehaviour(QTableView* view) {
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSortingEnabled(true);
}

void showModel(QTableView* view, QAbstractItemModel* model, QAbstractItemDelegate* delegate) {
    view->setAlternatingRowColors(true);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view->setTextElideMode(Qt::ElideRight);
    view->setModel(model);
    view->setItemDelegate(delegate);
}

}  // namespace tableview
