// Placeholder until the refresh cycle lands.
#include "app/brRigWatch.h"

void brRigWatch::onTimerout() {}
void brRigWatch::onShowMsgSinal(size_t) {}
void brRigWatch::refreshGroupTree() {}
void brRigWatch::refreshHardware() {}
void brRigWatch::reloadMachines() {}
void brRigWatch::selectGroupNode() {}
bool brRigWatch::matchesGroupKey(const ClientTreeItem*) const {
    return false;
}
void brRigWatch::reconnectTreeCurrentChanged() {}
