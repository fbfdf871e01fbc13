#include "views/BrTableView.h"

#include "views/BrStandardItem.h"
#include "views/BrTableDelegate.h"
#include "views/TableViewSupport.h"

#include <QHeaderView>
#include <QStandardItemModel>

BrTableView::BrTableView(QWidget* parent) : QTableView(parent) {}

BrTableView::~BrTableView() {
    delete m_delegate;
    delete m_model;
}

void BrTableView::initView() {
    BrTableDelegate* previousDelegate = m_delegate;
    QStandardItemModel* previousModel = m_model;
    m_model = new QStandardItemModel();
    m_delegate = new BrTableDelegate();

    tableview::applyHeaderLook(this, 25);
    tableview::applyRowBehaviour(this);
    tableview::showModel(this, m_model, m_delegate);

    delete previousDelegate;
    delete previousModel;
}

QStandardItem* BrTableView::setCellText(int row, int column, const QString& text, int alignment) {
    if (QStandardItem* existing = m_model->item(row, column)) {
        return existing;
    }
    auto* cell = new BrStandardItem(text);
    cell->setData(alignment | Qt::AlignVCenter, Qt::TextAlignmentRole);
    m_model->setItem(row, column, cell);
    return cell;
}

void BrTableView::setHeaderColumn(int column, const QString& title, int width, bool visible,
                                  int alignment) {
    auto* header = new QStandardItem(title);
    m_model->setHorizontalHeaderItem(column, header);
    if (width != 0) {
        setColumnWidth(column, width);
    }
    setColumnHidden(column, !visible);
    header->setData(alignment | Qt::AlignVCenter, Qt::TextAlignmentRole);
}

void BrTableView::hideColumn(int column) {
    tableview::setColumnShown(this, m_model, column, false);
}

void BrTableView::showColumn(int column) {
    tableview::setColumnShown(this, m_model, column, true);
}

int BrTableView::firstSelectedRow() const {
    return tableview::firstSelectedRow(this);
}

void BrTableView::selectRowIfNotSelected(int row) {
    tableview::selectRowIfNotSelected(this, m_model, row);
}

void BrTableView::selectRows(const QList<int>& rows) {
    tableview::selectRows(this, m_model, rows);
}

void BrTableView::setSectionResizeMode(int mode) {
    tableview::setSectionResizeMode(this, mode);
}

bool BrTableView::isCheckable() const {
    return m_delegate && m_delegate->isCheckable();
}

void BrTableView::setCheckable(bool checkable) {
    if (m_delegate) {
        m_delegate->setCheckable(checkable);
    }
}

QStandardItem* BrTableView::item(int row, int column) const {
    return m_model->item(row, column);
}

QString BrTableView::cellText(int row, int column) const {
    const QStandardItem* cell = m_model->item(row, column);
    return cell ? cell->text() : QString();
}

bool BrTableView::setCellItem(int row, int column, QStandardItem* item, int alignment) {
    if (m_model->item(row, column)) {
        return false;
    }
    item->setData(alignment | Qt::AlignVCenter, Qt::TextAlignmentRole);
    m_model->setItem(row, column, item);
    return true;
}

void BrTableView::setRowTexts(int row, const QStringList& texts, int alignment) {
    for (int column = 0; column < texts.size(); ++column) {
        if (!m_model->item(row, column)) {
            auto* cell = new QStandardItem(texts[column]);
            cell->setData(alignment, Qt::TextAlignmentRole);
            m_model->setItem(row, column, cell);
        }
    }
}

QStandardItem* BrTableView::updateCellText(int row, int column, const QString& text,
                                           int alignment) {
    QStandardItem* cell = m_model->item(row, column);
    if (cell) {
        cell->setText(text);
        cell->setData(alignment | Qt::AlignVCenter, Qt::TextAlignmentRole);
    }
    return cell;
}

QStandardItem* BrTableView::setOrCreateCellText(int row, int column, const QString& text,
                                                int alignment) {
    if (m_model->item(row, column)) {
        return updateCellText(row, column, text, alignment);
    }
    return setCellText(row, column, text, alignment);
}

void BrTableView::insertRows(int row, int count) {
    m_model->insertRows(row, count);
}

void BrTableView::removeRow(int row) {
    m_model->removeRows(row, 1);
}

void BrTableView::clearRows() {
    m_model->removeRows(0, m_model->rowCount());
}

int BrTableView::rowCount() const {
    return m_model->rowCount();
}

int BrTableView::columnCount() const {
    return m_model->columnCount();
}

void BrTableView::setFixedRowHeight(int height) {
    QHeaderView* header = verticalHeader();
    header->setMinimumSectionSize(height);
    header->setMaximumSectionSize(height);
    header->setDefaultSectionSize(height);
}

QList<int> BrTableView::selectedRows() const {
    return tableview::selectedRows(this);
}

int BrTableView::sortRole() const {
    return m_model->sortRole();
}

void BrTableView::setSortRole(int role) {
    m_model->setSortRole(role);
}

bool BrTableView::event(QEvent* event) {
    if (tableview::handleHomeEnd(this, m_model, event)) {
        return true;
    }
    return QTableView::event(event);
}
