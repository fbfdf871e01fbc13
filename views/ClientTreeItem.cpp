#include "views/ClientTreeItem.h"

ClientTreeItem::ClientTreeItem(const QVector<TreeColumnData>& columns, ClientTreeItem* parent)
    : m_columns(columns), m_parent(parent) {}

ClientTreeItem::~ClientTreeItem() {
    removeAllChildren();
}

ClientTreeItem* ClientTreeItem::child(int row) const {
    if (row < 0 || row >= m_children.size()) {
        return nullptr;
    }
    return m_children.at(row);
}

TreeColumnData ClientTreeItem::columnData(int column) const {
    if (column < 0 || column >= m_columns.size()) {
        return TreeColumnData();
    }
    return m_columns.at(column);
}

int ClientTreeItem::row() const {
    return m_parent->m_children.indexOf(const_cast<ClientTreeItem*>(this));
}

void ClientTreeItem::setText(const QString& text) {
    if (!m_columns.isEmpty()) {
        m_columns[0].text = text;
    }
}

void ClientTreeItem::removeAllChildren() {
    qDeleteAll(m_children);
    m_children.clear();
}
