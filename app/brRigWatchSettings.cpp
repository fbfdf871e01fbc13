// Placeholder until the settings load and saves land.
#include "app/brRigWatch.h"

void brRigWatch::loadSettings() {}
void brRigWatch::saveColumnWidths() {}
void brRigWatch::writeCheckBoxSetting(const char16_t*, bool) {}
