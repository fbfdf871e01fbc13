#pragma once

// The main window's hardware table and group tree as the tests read them.
#include "service/HardwareInfo.h"

#include <QStringList>
#include <string>
#include <vector>

class HardwareModel;
class brRigWatch;

namespace apptest {

// The record shown in `row`.
const HardwareInfo* recordAt(const HardwareModel& model, int row);
// The row of the machine `name`; -1 when it is not shown.
int rowOf(const HardwareModel& model, const std::wstring& name);
// Rows whose record has a reported change.
int changedRows(const HardwareModel& model);

// Selects the rows of the named machines, each row whole, the first made
// current; fails the test when one is not shown.
void selectMachines(brRigWatch& w, const std::vector<std::wstring>& names);

// The texts of the group nodes under "All Workstations", in tree order.
QStringList groupLabels(const brRigWatch& w);

}  // namespace apptest
