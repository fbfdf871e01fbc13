#pragma once

#include "app/ReportDetail.h"
#include "service/QueryResults.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A changed machine whose change is to be compared with the report-detail map.
struct ReportEntry {
    std::wstring name;  // as the accepted map holds it
    std::wstring
        oldText;  // "cpu,mainboard,memory,display" of the previous change row, else accepted
    std::wstring newText;  // the same of the change row
};

// The table rows of one hardware refresh and what it found changed.
struct RefreshMerge {
    std::vector<std::shared_ptr<HardwareInfo>> rows;
    std::uint64_t changedCount = 0;
    // In the order of the rows.
    std::vector<ReportEntry> reports;
    // Machines whose change is older than the accepted record, as the
    // accepted map holds their names.
    std::vector<std::wstring> staleNames;
};

// One row per accepted machine, in map order, with the reported values that
// differ exactly from the accepted ones set as new values. A change older
// than the accepted record leaves the row unmarked, is neither counted nor
// reported, and is listed in staleNames. Each row is a copy of its accepted
// record; the map stays as it was.
void mergeHardware(const HardwareMap& accepted, const HardwareMap& changes,
                   const HardwareMap& lastChanges, RefreshMerge& merge);

// Appends an empty row, with the group of `clientGroups` (exact name), for
// each known machine that `accepted` does not hold.
void appendMachinesWithoutHardware(const HardwareMap& accepted, const MachineSet& machines,
                                   const ClientGroupMap& clientGroups, RefreshMerge& merge);

// Takes the stale changes of `merge` out of `changes`, so that what stays
// is what the table shows as changed or as accepted.
void dropStaleChanges(HardwareMap& changes, const RefreshMerge& merge);

// Both steps.
RefreshMerge mergeRefresh(const HardwareMap& accepted, const HardwareMap& changes,
                          const HardwareMap& lastChanges, const MachineSet& machines,
                          const ClientGroupMap& clientGroups);

// "%1,%2,%3,%4" of the four hardware values of `info`.
std::wstring hardwareText(const HardwareInfo& info);

// Stores the new value (UTF-8) of the machine `key` (the name as the service
// gave it, in the code page): names that the file cannot tell apart stay two
// entries. The value is kept as the file holds it (reportDetailField), so a
// value read back after a restart compares equal. False when the map already
// holds exactly that value: the change was reported before.
bool recordReport(ReportDetailMap& map, std::string key, std::string value);
