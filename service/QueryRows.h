#pragma once

#include "service/Package.h"
#include "service/QueryResults.h"

#include <cstdint>
#include <string>
#include <unordered_map>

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
void applyHardwareChangeRow(PackageReader& reader, const MachineSet& machines, HardwareMap& out);
// Takes the unlisted members of each group off its member count.
void applyGroupRow(PackageReader& reader, UnlistedCountMap& unlisted, GroupMap& out);
void applyUnlistedRow(PackageReader& reader, const MachineSet& machines, UnlistedCountMap& counts);

}  // namespace queryrows
