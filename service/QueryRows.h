#pragma once

#include "service/Package.h"
#include "service/QueryResults.h"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

// Group id to the number of its members that are not known machines.
using UnlistedCountMap = std::unordered_map<std::wstring, int>;
// Machine name to the id of its group.
using ClientGroupIdMap = std::map<std::wstring, std::wstring, Utf16Less>;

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
// The unlisted count's statement, read for the online count too.
constexpr std::uint32_t kClientGroupIdColumns = kUnlistedColumns;

// The kinds of each statement's cells in column order: 'S' a text cell,
// 'I' a 32-bit integer.
constexpr char kMachineCells[] = "S";
constexpr char kGroupedClientNameCells[] = "S";
constexpr char kClientGroupCells[] = "SSS";
constexpr char kClientHardwareCells[] = "SSSSSSSISSIIIII";
constexpr char kHardwareChangeCells[] = "SSSSSI";
constexpr char kGroupCells[] = "SSI";
constexpr char kUnlistedCells[] = "SS";
constexpr const char* kClientGroupIdCells = kUnlistedCells;

// The page's row count, or -1 when the page is a failure: a non-zero status,
// a negative row count or a column count other than `columns`.
int readPageHead(PackageReader& reader, std::uint32_t columns);
// Walks up to `rows` rows of `cells` from the reader's position with every
// check that decoding them makes, decoding nothing, and moves back. The
// number of rows before the first malformed one: decoding that many cannot
// fail on the bytes.
int walkRows(PackageReader& reader, const char* cells, int rows);

void applyMachineRow(PackageReader& reader, MachineSet& out);
void applyGroupedClientNameRow(PackageReader& reader, GroupedClientNameSet& out);
void applyClientGroupRow(PackageReader& reader, ClientGroupMap& out);
// A row of a known machine (exact name) goes into the map; of names that
// differ only in ASCII case, the first row stays.
void applyClientHardwareRow(PackageReader& reader, const MachineSet& machines, HardwareMap& out);
void applyHardwareChangeRow(PackageReader& reader, const MachineSet& machines, HardwareMap& out);
// Takes the unlisted members of each group off its member count.
void applyGroupRow(PackageReader& reader, UnlistedCountMap& unlisted, GroupMap& out);
void applyUnlistedRow(PackageReader& reader, const MachineSet& machines, UnlistedCountMap& counts);
// Known machines only; a machine listed twice keeps its first group.
void applyClientGroupIdRow(PackageReader& reader, const MachineSet& machines,
                           ClientGroupIdMap& out);

}  // namespace queryrows
