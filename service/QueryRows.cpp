#include "service/QueryRows.h"

#include "common/TextConversions.h"

#include <stdexcept>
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

void applyMachineRow(PackageReader& reader, MachineSet& out) {
    out.insert(reader.PopString());
}

void applyGroupedClientNameRow(PackageReader& reader, GroupedClientNameSet& out) {
    out.insert(wideToAnsi(reader.PopString()));
}

void applyClientGroupRow(PackageReader& reader, ClientGroupMap& out) {
    std::wstring name = reader.PopString();
    const std::wstring groupId = reader.PopString();
    const std::wstring groupName = reader.PopString();
    // The first row of a name stays; rows come in name order, so the place
    // behind the last entry is tried first.
    out.try_emplace(
        out.end(), std::move(name),
        GroupInfo{QString::fromStdWString(groupId), QString::fromStdWString(groupName), 0});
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
    // The first row of a machine stays.
    std::wstring name = h.name;
    out.try_emplace(out.end(), std::move(name), std::move(h));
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
    auto at = out.find(h.name);
    if (at != out.end()) {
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
    const std::wstring name = reader.PopString();
    if (machines.count(name) != 0) {
        reader.SkipString();
        return;
    }
    ++counts[reader.PopString()];
}

void applyClientGroupIdRow(PackageReader& reader, const MachineSet& machines,
                           ClientGroupIdMap& out) {
    std::wstring name = reader.PopString();
    if (machines.count(name) == 0) {
        reader.SkipString();
        return;
    }
    // The first group of a machine stays; rows come in name order.
    out.try_emplace(out.end(), std::move(name), reader.PopString());
}

}  // namespace queryrows
