#include "views/ClientTreeViewModel.h"

#include <deque>

ClientTreeViewModel::ClientTreeViewModel(QObject* parent)
    : QAbstractItemModel(parent),
      m_rootItem(new ClientTreeItem(QVector<TreeColumnData>(1), nullptr)) {}

ClientTreeViewModel::~ClientTreeViewModel() {
    delete m_rootItem;
}

QModelIndex ClientTreeViewModel::index(int row, int column, const QModelIndex& parent) const {
    if (!hasIndex(row, column, parent)) {
        return QModelIndex();
    }
    ClientTreeItem* item = itemOrRoot(parent)->child(row);
    return item ? createIndex(row, column, item) : QModelIndex();
}

QModelIndex ClientTreeViewModel::parent(const QModelIndex& index) const {
    if (!index.isValid()) {
        return QModelIndex();
    }
    ClientTreeItem* parentItem = itemOf(index)->parentItem();
    if (parentItem == m_rootItem || parentItem == nullptr) {
        return QModelIndex();
    }
    return createIndex(parentItem->row(), 0, parentItem);
}

int ClientTreeViewModel::rowCount(const QModelIndex& parent) const {
    if (parent.column() > 0) {
        return 0;
    }
    return itemOrRoot(parent)->childCount();
}

int ClientTreeViewModel::columnCount(const QModelIndex& parent) const {
    return itemOrRoot(parent)->columnCount();
}

QVariant ClientTreeViewModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return QVariant();
    }
    const TreeColumnData record = itemOf(index)->columnData(0);
    switch (role) {
        case Qt::DisplayRole:
            return record.text;
        case Qt::UserRole:
            return record.userData;
        case IconPathRole:
            return record.icon;
        case HotIconPathRole:
            return record.hotIcon;
        default:
            return QVariant();
    }
}

QModelIndex ClientTreeViewModel::indexOfParent(ClientTreeItem* item) const {
    if (item == m_rootItem) {
        return QModelIndex();
    }
    return createIndex(item->row(), 0, item);
}

void ClientTreeViewModel::appendChild(ClientTreeItem* parent, ClientTreeItem* child) {
    const int n = parent->childCount();
    beginInsertRows(indexOfParent(parent), n, n);
    parent->children().append(child);
    endInsertRows();
}

void ClientTreeViewModel::removeAllChildren(ClientTreeItem* parent) {
    const int n = parent->childCount();
    if (n == 0) {
        return;
    }
    beginRemoveRows(indexOfParent(parent), 0, n - 1);
    parent->removeAllChildren();
    endRemoveRows();
}

QModelIndex ClientTreeViewModel::indexOf(ClientTreeItem* item) const {
    if (item == m_rootItem) {
        return QModelIndex();
    }
    return find([item](const ClientTreeItem* candidate) { return candidate == item; });
}

QModelIndex ClientTreeViewModel::find(
    const std::function<bool(const ClientTreeItem*)>& predicate) const {
    std::deque<QModelIndex> queue{QModelIndex()};
    while (!queue.empty()) {
        const QModelIndex front = queue.front();
        queue.pop_front();
        const int n = rowCount(front);
        for (int r = 0; r < n; ++r) {
            const QModelIndex child = index(r, 0, front);
            if (predicate(itemOf(child))) {
                return child;
            }
            if (rowCount(child) > 0) {
                queue.push_back(child);
            }
        }
    }
    return QModelIndex();
}

void ClientTreeViewModel::notifyItemChanged(const QModelIndex& index) {
    if (index.isValid()) {
        emit dataChanged(index, index);
    }
    const int n = rowCount(index);
    if (n > 0) {
        emit dataChanged(this->index(0, 0, index), this->index(n - 1, 0, index));
    }
}
