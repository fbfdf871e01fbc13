#pragma once

#include "views/ClientTreeItem.h"

#include <QAbstractItemModel>
#include <functional>

// The model of the group tree: an invisible root, "All Workstations" below
// it and one item per group below that. The main window builds the items;
// views only read. An index's internal pointer is its item.
class ClientTreeViewModel : public QAbstractItemModel {
    Q_OBJECT

public:
    enum Role {
        IconPathRole = Qt::UserRole + 1,  // `icon`
        HotIconPathRole,                  // `hotIcon`
    };

    explicit ClientTreeViewModel(QObject* parent = nullptr);
    ~ClientTreeViewModel() override;

    QModelIndex index(int row, int column,
                      const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    ClientTreeItem* rootItem() const { return m_rootItem; }

    // Appends `child`, constructed with `parent`, as parent's last child and
    // announces the row.
    void appendChild(ClientTreeItem* parent, ClientTreeItem* child);
    // Deletes parent's children and announces their removal.
    void removeAllChildren(ClientTreeItem* parent);
    // Column-0 index of `item`; invalid for the root and for a stranger.
    QModelIndex indexOf(ClientTreeItem* item) const;
    // Column-0 index of the first item, breadth-first, that satisfies
    // `predicate`; invalid when none does.
    QModelIndex find(const std::function<bool(const ClientTreeItem*)>& predicate) const;
    // Announces a change of `index` (none for the invalid index) and of its
    // children's column 0.
    void notifyItemChanged(const QModelIndex& index);

private:
    static ClientTreeItem* itemOf(const QModelIndex& index) {
        return static_cast<ClientTreeItem*>(index.internalPointer());
    }
    ClientTreeItem* itemOrRoot(const QModelIndex& index) const {
        return index.isValid() ? itemOf(index) : m_rootItem;
    }
    QModelIndex indexOfParent(ClientTreeItem* item) const;

    ClientTreeItem* m_rootItem;
};
