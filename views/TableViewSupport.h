#pragma once

#include <QList>

class QAbstractItemModel;
class QEvent;
class QTableView;

// Behaviour shared by the two table views. `model` is the view's own record
// of its model and may be null before the view has one.
namespace tableview {

// Home selects the first row and End the last one, whatever the modifiers:
// a held Ctrl or Shift neither toggles nor extends.
// True when the event is such a key press, also on an empty table.
bool handleHomeEnd(QTableView* view, const QAbstractItemModel* model, QEvent* event);

// Hides or shows the column when the model has it.
void setColumnShown(QTableView* view, const QAbstractItemModel* model, int column, bool shown);

// Row of the first fully selected row; -1 when there is none.
int firstSelectedRow(const QTableView* view);

// Rows of the fully selected rows in the selection model's order.
QList<int> selectedRows(const QTableView* view);

// selectRow(row) for a row of the model whose column 0 is not selected.
void selectRowIfNotSelected(QTableView* view, const QAbstractItemModel* model, int row);

// selectRowIfNotSelected for each row in turn; rows outside the model are
// skipped.
void selectRows(QTableView* view, const QAbstractItemModel* model, const QList<int>& rows);

// Sets the resize mode of every section of the horizontal header.
void setSectionResizeMode(QTableView* view, int mode);

}  // namespace tableview
