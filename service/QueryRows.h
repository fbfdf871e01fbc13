#pragma once

#include "service/Package.h"
#include "service/QueryResults.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// Group id to the number of its members that are not known machines.
using UnlistedCountMap = std::unordered_map<std::wstring, int>;

// How the rows of each query's result set are read and applied to its
// output. The reader errors of a malformed row propagate to the caller; rows
// applied before stay in the output.
namespace queryrows {

// Columns of each statement.
constexpr std::uint32_t kMachineColumns = 1;
constexpr std::uint32_t kGroupedClientNameColumns = 1;
constexpr std::uint32_t kClientGroupColumns = 3;
constexpr std::uint32_t kClientHardwareColumns = 15;
constexpr std::uint32_t kHardwareChangeColumns = 6;
constexpr std::uint32_t kGroupColumns = 3;
constexpr std::uint32_t kUnlistedColumns = 2;

// The page's row count, or -1 when the page is a failure: a non-zero status,
// a negative row count or a column count other than `columns`.
int readPageHead(PackageReader& reader, std::uint32_t columns);

void applyMachineRow(PackageReader& reader, MachineSet& out);
void applyGroupedClientNameRow(PackageReader& reader, GroupedClientNameSet& out);
void applyClientGroupRow(PackageReader& reader, ClientGroupMap& out);
void applyClientHardwareRow(PackageReader& reader, const MachineSet& machines, HardwareMap& out);
// What applyClientHardwarePage keeps between the pages of one query.
struct HardwarePage {
    std::vector<std::wstring> names;
    std::vector<std::size_t> cells;  // reader position after each name
    std::vector<char> known;
};
// The `rows` rows of a page with the outcome of as many applyClientHardwareRow
// calls. The record of a taken row is built in an entry from `spare` while
// it has one, so that the storage of its texts is used again.
void applyClientHardwarePage(PackageReader& reader, int rows, const MachineSet& machines,
                             HardwareMap& out, HardwareMap& spare, HardwarePage& page);
void applyHardwareChangeRow(PackageReader& reader, const MachineSet& machines, HardwareMap& out);
// Takes the unlisted members of each group off its member count.
void applyGroupRow(PackageReader& reader, UnlistedCountMap& unlisted, GroupMap& out);
void applyUnlistedRow(PackageReader& reader, const MachineSet& machines, UnlistedCountMap& counts);

}  // namespace queryrows
