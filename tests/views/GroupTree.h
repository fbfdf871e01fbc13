#pragma once

// Items of the main window's group tree for the views tests.
#include "views/ClientTreeItem.h"
#include "views/ClientTreeViewModel.h"
#include "views/TreeViewData.h"

#include <QString>
#include <QVariant>

namespace grouptree {

inline const QString kAllText = QStringLiteral("All Workstations");
inline const QString kAllIcon = QStringLiteral(":/images/hardware.png");
inline const QString kAllHotIcon = QStringLiteral(":/images/hardware_hot.png");

// A one-column item made with `parent`; the caller adds it to the parent's list.
inline ClientTreeItem* makeItem(const QString& text, const QVariant& userData,
                                ClientTreeItem* parent, const QString& icon = QString(),
                                const QString& hotIcon = QString(), bool canExpand = false) {
    return new ClientTreeItem({TreeColumnData{text, icon, hotIcon, userData, canExpand}}, parent);
}

// A group's data as the tree holds it: no type, the group's id.
inline QVariant groupData(const QString& id) {
    return QVariant::fromValue(brRigWatchTypes::TreeViewData{QString(), id});
}

// "All Workstations" with its icons and the hardware type, as the main
// window puts it under the root, appended to the root's list.
inline ClientTreeItem* addAllWorkstations(ClientTreeViewModel& model, bool canExpand = true) {
    ClientTreeItem* all = makeItem(
        kAllText,
        QVariant::fromValue(brRigWatchTypes::TreeViewData{QStringLiteral("tv_hardware"), {}}),
        model.rootItem(), kAllIcon, kAllHotIcon, canExpand);
    model.rootItem()->children().append(all);
    return all;
}

}  // namespace grouptree
