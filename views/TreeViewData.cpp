#include "views/TreeViewData.h"

int brRigWatchTypes::registerMetaTypes() {
    static const int id = [] {
        qRegisterMetaType<TreeViewData>();
        return qRegisterMetaType<TreeViewData>("brRigWatch::TreeViewData");
    }();
    return id;
}
