#pragma once

#include <QList>

class QAbstractItemDelegate;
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

// The settings both views make when they get their model, in the order the
// views apply them.
// The vertical header hidden; the horizontal one `height` pixels high, its
// sections neither highlighted nor taking focus.
void applyHeaderLook(QTableView* view, int height);

// Whole rows selected, no editing, sorting on.
void applyRowBehaviour(QTableView* view);

// Alternating row colours, scroll bars as needed and texts elided on the
// right, then `model` shown with `delegate`.
void showModel(QTableView* view, QAbstractItemModel* model, QAbstractItemDelegate* delegate);

}  // namespace tableview
