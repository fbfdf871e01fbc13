#pragma once

#include <QList>
#include <QStringList>
#include <QTableView>

class BrTableDelegate;
class QStandardItem;
class QStandardItemModel;

// A table view with a QStandardItemModel and a BrTableDelegate of its own,
// made by initView(), which must run before anything else uses the view.
// A click on a header section sorts the model by that column. Home and End
// select the first and the last row.
class BrTableView : public QTableView {
    Q_OBJECT

public:
    explicit BrTableView(QWidget* parent = nullptr);
    ~BrTableView() override;

    virtual void initView();

    // The item at the cell, unchanged, when there is one; otherwise a new
    // BrStandardItem with `text` and `alignment` | AlignVCenter there.
    QStandardItem* setCellText(int row, int column, const QString& text, int alignment);
    // A new header item for the column; a width of 0 keeps the column's width.
    void setHeaderColumn(int column, const QString& title, int width, bool visible, int alignment);

    // Hide or show a column of the model; other numbers are ignored.
    void hideColumn(int column);
    void showColumn(int column);
    int firstSelectedRow() const;
    void selectRowIfNotSelected(int row);
    void selectRows(const QList<int>& rows);
    void setSectionResizeMode(int mode);
    QStandardItemModel* model() const { return m_model; }

    // The delegate's check toggle; false before initView().
    bool isCheckable() const;
    void setCheckable(bool checkable);
    // Null for an empty cell.
    QStandardItem* item(int row, int column) const;
    // The display text of the cell; empty for an empty cell.
    QString cellText(int row, int column) const;
    // Puts `item` with `alignment` | AlignVCenter into an empty cell and
    // returns true; leaves an occupied cell alone (the caller keeps `item`).
    bool setCellItem(int row, int column, QStandardItem* item, int alignment);
    // Fills the empty cells of the row's first columns with plain items of
    // `texts`, aligned by `alignment` as given.
    void setRowTexts(int row, const QStringList& texts, int alignment);
    // Replaces the text and alignment of an occupied cell; null for an empty
    // one, which stays empty.
    QStandardItem* updateCellText(int row, int column, const QString& text, int alignment);
    // updateCellText on an occupied cell, setCellText on an empty one.
    QStandardItem* setOrCreateCellText(int row, int column, const QString& text, int alignment);
    void insertRows(int row, int count);
    void removeRow(int row);
    void clearRows();
    int rowCount() const;
    int columnCount() const;
    // Every row exactly `height` pixels high.
    void setFixedRowHeight(int height);
    // Rows of the fully selected rows in the selection model's order.
    QList<int> selectedRows() const;
    int sortRole() const;
    void setSortRole(int role);

protected:
    bool event(QEvent* event) override;

private:
    BrTableDelegate* m_delegate = nullptr;
    QStandardItemModel* m_model = nullptr;
};
