#pragma once

#include <QString>
#include <QVariant>
#include <QVector>

// One column of a tree item. Items of the group tree have exactly one.
struct TreeColumnData {
    QString text;            // label
    QString icon;            // resource path of the icon of a top-level item
    QString hotIcon;         // icon drawn instead of `icon` while the item is selected
    QVariant userData;       // a brRigWatch::TreeViewData
    bool canExpand = false;  // the delegate draws an expand/collapse arrow
};

// A node of the group tree. It owns its children; the parent is not owned.
// A child is constructed with the parent whose list it will join, and is
// then appended by the caller: neither side is changed by the other.
class ClientTreeItem {
public:
    ClientTreeItem(const QVector<TreeColumnData>& columns, ClientTreeItem* parent);
    ~ClientTreeItem();

    ClientTreeItem(const ClientTreeItem&) = delete;
    ClientTreeItem& operator=(const ClientTreeItem&) = delete;

    // Null for a row outside [0, childCount).
    ClientTreeItem* child(int row) const;
    int childCount() const { return m_children.size(); }
    QVector<ClientTreeItem*>& children() { return m_children; }
    int columnCount() const { return m_columns.size(); }
    // A copy of the record; a default one for a column out of range.
    TreeColumnData columnData(int column) const;
    ClientTreeItem* parentItem() const { return m_parent; }
    // Position in the parent's list, -1 when the parent does not list it.
    // Not for the root.
    int row() const;
    // Replaces the text of record 0.
    void setText(const QString& text);
    // Deletes every child, keeping the list's capacity.
    void removeAllChildren();

private:
    QVector<ClientTreeItem*> m_children;
    QVector<TreeColumnData> m_columns;
    ClientTreeItem* m_parent;
};
