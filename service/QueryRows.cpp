#include "service/QueryRows.h"

#include "common/TextConversions.h"

#include <stdexcept>

#include <iterator>
#include <utility>

namespace queryrows {

int readPageHead(PackageReader& reader, std::uint32_t columns) {
    if (reader.Status() != 0) {
        return -1;
    }
    const std::int32_t rows = reader.PopInt();
    const std::uint32_t cols = reader.PopUInt();
    if (rows < 0 || cols != columns) {
        return -1;
    }
    return rows;
}

namespace {

// Passes over one row's `cells` with the checks of reading them.
void skipCells(PackageReader& reader, const char* cells) {
    for (const char* cell = cells; *cell; ++cell) {
        if (*cell == 'S') {
            reader.SkipString();
        } else {
            reader.PopUInt();
        }
    }
}

}  // namespace

int walkRows(PackageReader& reader, const char* cells, int rows) {
    const std::size_t start = reader.Position();
    int wellFormed = 0;
    try {
        for (; wellFormed < rows; ++wellFormed) {
            skipCells(reader, cells);
        }
    } catch (const std::out_of_range&) {
    }
    reader.Seek(start);
    return wellFormed;
}

namespace {

// Where `key` goes in `map`: behind the last entry when it orders after it,
// as most rows of a statement in name order do, else where lower_bound puts
// it. `found` tells whether the map holds the key.
template <typename Map>
typename Map::iterator placeOf(Map& map, const typename Map::key_type& key, bool& found) {
    found = false;
    if (map.empty() || map.key_comp()(std::prev(map.end())->first, key)) {
        return map.end();
    }
    const auto at = map.lower_bound(key);
    found = at != map.end() && !map.key_comp()(key, at->first);
    return at;
}

// The cell's text as QString::fromStdWString gives it for the decoded text:
// without surrogates, the cell's own units.
QString textOf(const TextCell& cell) {
    char16_t units[PACKAGE_TEXT_CELL_UNITS];
    bool plain = cell.count > 0 && cell.count <= PACKAGE_TEXT_CELL_UNITS;
    for (std::size_t i = 0; plain && i < cell.count; ++i) {
        units[i] = static_cast<char16_t>(cell.units[2 * i] | cell.units[2 * i + 1] << 8);
        plain = (units[i] & 0xF800) != 0xD800;
    }
    if (!plain) {
        std::wstring wide;
        cell.decode(wide);
        return QString::fromStdWString(wide);
    }
    return QString(reinterpret_cast<const QChar*>(units), static_cast<int>(cell.count));
}

}  // namespace

void applyMachineRow(PackageReader& reader, MachineSet& out) {
    out.insert(reader.PopString());
}

void applyGroupedClientNameRow(PackageReader& reader, GroupedClientNameSet& out) {
    out.insert(wideToAnsi(reader.PopString()));
}

void applyClientGroupRow(PackageReader& reader, ClientGroupMap& out) {
    std::wstring name = reader.PopString();
    const TextCell groupId = reader.PopTextCell();
    const TextCell groupName = reader.PopTextCell();
    bool found = false;
    const auto at = placeOf(out, name, found);
    if (found) {
        return;  // the first row of a name stays
    }
    GroupInfo group;
    group.id = textOf(groupId);
    group.name = textOf(groupName);
    out.emplace_hint(at, std::move(name), std::move(group));
}

namespace {

// The cells of a GetClientHardware row after the name, in column order.
void readHardwareCells(PackageReader& reader, HardwareInfo& h) {
    reader.PopString(h.groupName);
    reader.PopString(h.groupId);
    reader.PopString(h.mainboard);
    reader.PopString(h.cpu);
    reader.PopString(h.memory);
    reader.PopString(h.display);
    h.modifyTime = reader.PopUInt();
    reader.PopString(h.resolution);
    reader.PopString(h.refreshRate);
    h.netSpeed = reader.PopUInt();
    h.cpuTemperature = reader.PopInt();
    h.cpuTemperatureMax = reader.PopInt();
    h.gpuTemperature = reader.PopInt();
    h.gpuTemperatureMax = reader.PopInt();
}

}  // namespace

void applyClientHardwareRow(PackageReader& reader, const MachineSet& machines, HardwareMap& out) {
    HardwareInfo h;
    reader.PopString(h.name);
    readHardwareCells(reader, h);
    if (machines.count(h.name) == 0) {
        return;
    }
    bool found = false;
    const auto at = placeOf(out, h.name, found);
    if (found) {
        return;  // the first row of a machine stays
    }
    std::wstring name = h.name;
    out.emplace_hint(at, std::move(name), std::move(h));
}

void applyHardwareChangeRow(PackageReader& reader, const MachineSet& machines, HardwareMap& out) {
    HardwareInfo h;
    h.name = reader.PopString();
    if (machines.count(h.name) == 0) {
        skipCells(reader, kHardwareChangeCells + 1);
        return;
    }
    h.mainboard = reader.PopString();
    h.cpu = reader.PopString();
    h.memory = reader.PopString();
    h.display = reader.PopString();
    h.modifyTime = reader.PopUInt();
    bool found = false;
    auto at = placeOf(out, h.name, found);
    if (found) {
        if (at->second.modifyTime > h.modifyTime) {
            return;
        }
        at = out.erase(at);
    }
    std::wstring key = h.name;
    out.emplace_hint(at, std::move(key), std::move(h));
}

void applyGroupRow(PackageReader& reader, UnlistedCountMap& unlisted, GroupMap& out) {
    const std::wstring id = reader.PopString();
    const std::wstring name = reader.PopString();
    const std::int32_t members = reader.PopInt();
    const int notListed = unlisted[id];
    GroupInfo group;
    group.id = QString::fromStdWString(id);
    group.name = QString::fromStdWString(name);
    // Wraps instead of overflowing on counts no real table holds.
    group.count = static_cast<std::int32_t>(static_cast<std::uint32_t>(members) -
                                            static_cast<std::uint32_t>(notListed));
    const QString key = group.id;
    out.try_emplace(key, std::move(group));
}

void applyUnlistedRow(PackageReader& reader, const MachineSet& machines, UnlistedCountMap& counts) {
    thread_local std::wstring name;
    thread_local std::wstring id;
    reader.PopString(name);
    if (machines.count(name) != 0) {
        reader.SkipString();
        return;
    }
    reader.PopString(id);
    ++counts[id];
}

void applyClientGroupIdRow(PackageReader& reader, const MachineSet& machines,
                           ClientGroupIdMap& out) {
    std::wstring name = reader.PopString();
    if (machines.count(name) == 0) {
        reader.SkipString();
        return;
    }
    std::wstring groupId = reader.PopString();
    bool found = false;
    const auto at = placeOf(out, name, found);
    if (found) {
        return;  // the first group of a machine stays
    }
    out.emplace_hint(at, std::move(name), std::move(groupId));
}

}  // namespace queryrows
