#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>

// Types that belong to the main window class brRigWatch. The application
// defines brRigWatch and derives it from this class, so that the nested
// names below are spelled brRigWatch::TreeViewData there, while this library
// does not depend on the application.
class brRigWatchTypes {
public:
    // User data of a group-tree item: "tv_hardware" and no value for
    // "All Workstations", an empty type and the group id for a group.
    struct TreeViewData {
        QString type;
        QVariant value;
    };

    // Registers TreeViewData as a meta-type, also under the name
    // "brRigWatch::TreeViewData", and returns its type id. Safe to repeat.
    static int registerMetaTypes();

protected:
    brRigWatchTypes() = default;
    ~brRigWatchTypes() = default;
};

Q_DECLARE_METATYPE(brRigWatchTypes::TreeViewData)
