#include "views/BrAbstractTableView.h"

#include "views/BrTableDelegate.h"
#include "views/TableViewSupport.h"

#include <QHeaderView>
#include <QItemSelectionModel>

BrAbstractTableView::BrAbstractTableView(QWidget* parent) : QTableView(parent) {}

BrAbstractTableView::~BrAbstractTableView() {
    delete m_delegate;
}

void BrAbstractTableView::setTableModel(QAbstractItemModel* model) {
    setTableModel(model, new BrTableDelegate());
}

void BrAbstractTableView::setTableModel(QAbstractItemModel* model,
                                        QAbstractItemDelegate* delegate) {
    QAbstractItemDelegate* previous = m_delegate;
    m_model = model;
    m_delegate = delegate;

    tableview::applyHeaderLook(this, 28);
    QHeaderView* header = horizontalHeader();
    header->setSortIndicator(0, Qt::AscendingOrder);
    header->setSectionsMovable(true);
    header->setSectionResizeMode(QHeaderView::Interactive);
    tableview::applyRowBehaviour(this);
    // QTableView answers the header's sortIndicatorChanged by sorting the
    // model itself; this view only keeps the indicator, so its own slot takes
    // that connection.
    disconnect(header, SIGNAL(sortIndicatorChanged(int, Qt::SortOrder)), this,
               SLOT(_q_sortIndicatorChanged(int, Qt::SortOrder)));
    connect(header, &QHeaderView::sortIndicatorChanged, this,
            static_cast<void (BrAbstractTableView::*)(int)>(&BrAbstractTableView::sortByColumn),
            Qt::UniqueConnection);
    tableview::showModel(this, model, m_delegate);

    if (previous != delegate) {
        delete previous;
    }
}

void BrAbstractTableView::sortByColumn(int column) {
    horizontalHeader()->setSortIndicator(column, horizontalHeader()->sortIndicatorOrder());
}

void BrAbstractTableView::setDefaultRowHeight(int height) {
    verticalHeader()->setDefaultSectionSize(height);
}

QList<int> BrAbstractTableView::selectedRowNumbers() const {
    QList<int> rows;
    const QItemSelectionModel* selection = selectionModel();
    if (!selection || !m_model) {
        return rows;
    }
    const QItemSelection selected = selection->selection();
    const int count = m_model->rowCount();
    for (int row = 0; row < count; ++row) {
        if (selected.contains(m_model->index(row, 0))) {
            rows.append(row);
        }
    }
    return rows;
}

void BrAbstractTableView::hideColumn(int column) {
    tableview::setColumnShown(this, m_model, column, false);
}

void BrAbstractTableView::showColumn(int column) {
    tableview::setColumnShown(this, m_model, column, true);
}

int BrAbstractTableView::firstSelectedRow() const {
    return tableview::firstSelectedRow(this);
}

void BrAbstractTableView::selectRowIfNotSelected(int row) {
    tableview::selectRowIfNotSelected(this, m_model, row);
}

void BrAbstractTableView::selectRows(const QList<int>& rows) {
    tableview::selectRows(this, m_model, rows);
}

void BrAbstractTableView::setSectionResizeMode(int mode) {
    tableview::setSectionResizeMode(this, mode);
}

bool BrAbstractTableView::event(QEvent* event) {
    if (tableview::handleHomeEnd(this, m_model, event)) {
        return true;
    }
    return QTableView::event(event);
}
