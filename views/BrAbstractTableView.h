#pragma once

#include <QList>
#include <QTableView>

class QAbstractItemDelegate;
class QAbstractItemModel;

// A table view of a model that somebody else owns, with the console's table
// settings. It owns its delegate. Sorting through the header is left to
// whoever listens to the header's sortIndicatorChanged: a click only moves
// the indicator. Home and End select the first and the last row.
class BrAbstractTableView : public QTableView {
    Q_OBJECT

public:
    explicit BrAbstractTableView(QWidget* parent = nullptr);
    ~BrAbstractTableView() override;

    // Shows `model`, not owned, with `delegate`, which the view takes over.
    virtual void setTableModel(QAbstractItemModel* model, QAbstractItemDelegate* delegate);
    // Shows `model` with a new BrTableDelegate.
    virtual void setTableModel(QAbstractItemModel* model);

    void setDefaultRowHeight(int height);
    // Rows whose column 0 lies in the selection, ascending.
    QList<int> selectedRowNumbers() const;

    // Hide or show a column of the model; other numbers are ignored.
    void hideColumn(int column);
    void showColumn(int column);
    int firstSelectedRow() const;
    void selectRowIfNotSelected(int row);
    void selectRows(const QList<int>& rows);
    void setSectionResizeMode(int mode);
    QAbstractItemModel* model() const { return m_model; }

    using QTableView::sortByColumn;

public slots:
    // Sets the sort indicator to `column`, keeping its order.
    virtual void sortByColumn(int column);

protected:
    bool event(QEvent* event) override;

private:
    QAbstractItemDelegate* m_delegate = nullptr;
    QAbstractItemModel* m_model = nullptr;
};
