#pragma once

#include <string>

// The columns of the hardware table by number. The numbers are those of the
// header table and of the settings keys, so they never change.
enum HardwareColumn : int {
    NameColumn = 0,
    GroupColumn = 1,
    MainboardColumn = 2,
    CpuColumn = 3,
    DisplayColumn = 4,
    MemoryColumn = 5,
    ResolutionColumn = 6,  // titled "DPI"
    RefreshRateColumn = 7,
    NetSpeedColumn = 8,
    CpuTemperatureColumn = 9,
    GpuTemperatureColumn = 10,
    TimeChangedColumn = 11,
    HardwareColumnCount = 12,
};

// The settings keys of a column: "colwidth_" and "colvisable_" followed by
// its number in decimal.
std::u16string columnWidthKey(int column);
std::u16string columnVisibleKey(int column);
