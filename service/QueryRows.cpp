#include "service/QueryRows.h"

#include "common/TextConversions.h"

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
    if (out.find(name) != out.end()) {
        return;
    }
    GroupInfo group;
    group.id = QString::fromStdWString(groupId);
    group.name = QString::fromStdWString(groupName);
    out.emplace(std::move(name), std::move(group));
}

void applyClientHardwareRow(PackageReader& reader, const MachineSet& machines, HardwareMap& out) {
    HardwareInfo h;
    h.name = reader.PopString();
    h.groupName = reader.PopString();
    h.groupId = reader.PopString();
    h.mainboard = reader.PopString();
    h.cpu = reader.PopString();
    h.memory = reader.PopString();
    h.display = reader.PopString();
    h.modifyTime = reader.PopUInt();
    h.resolution = reader.PopString();
    h.refreshRate = reader.PopString();
    h.netSpeed = reader.PopUInt();
    h.cpuTemperature = reader.PopInt();
    h.cpuTemperatureMax = reader.PopInt();
    h.gpuTemperature = reader.PopInt();
    h.gpuTemperatureMax = reader.PopInt();
    if (machines.find(h.name) == machines.end()) {
        return;
    }
    std::wstring key = h.name;
    out.try_emplace(std::move(key), std::move(h));
}

void applyHardwareChangeRow(PackageReader& reader, const MachineSet& machines, HardwareMap& out) {
    HardwareInfo h;
    h.name = reader.PopString();
    h.mainboard = reader.PopString();
    h.cpu = reader.PopString();
    h.memory = reader.PopString();
    h.display = reader.PopString();
    h.modifyTime = reader.PopUInt();
    if (machines.find(h.name) == machines.end()) {
        return;
    }
    const auto it = out.find(h.name);
    if (it != out.end()) {
        if (it->second.modifyTime > h.modifyTime) {
            return;
        }
        out.erase(it);
    }
    std::wstring key = h.name;
    out.emplace(std::move(key), std::move(h));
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
    std::wstring groupId = reader.PopString();
    if (machines.find(name) != machines.end()) {
        return;
    }
    ++counts[std::move(groupId)];
}

}  // namespace queryrows
