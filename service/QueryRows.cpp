#include "service/QueryRows.h"

#include "common/TextConversions.h"

#include <exception>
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

// The same cells read and checked, but not decoded.
void skipHardwareCells(PackageReader& reader) {
    for (int i = 0; i < 6; ++i) {
        reader.SkipString();
    }
    reader.PopUInt();
    reader.SkipString();
    reader.SkipString();
    for (int i = 0; i < 5; ++i) {
        reader.PopUInt();
    }
}

// The fields of HardwareInfo by kind, in order: a new field changes the
// size and needs its default below.
struct HardwareInfoFields {
    std::int32_t spare;
    std::wstring texts[11];
    std::uint32_t times[2];
    std::wstring screen[2];
    std::uint32_t netSpeed;
    std::int32_t temperatures[4];
};
static_assert(sizeof(HardwareInfo) == sizeof(HardwareInfoFields),
              "a new field of HardwareInfo needs its default in clearUnreadFields");

// Gives a used record the defaults of the fields that a row does not set.
void clearUnreadFields(HardwareInfo& h) {
    h.spare = 0;
    h.newCpu.clear();
    h.newMainboard.clear();
    h.newMemory.clear();
    h.newDisplay.clear();
    h.changeTime = 0;
}

// Applies the row whose name was read and whose other cells come next:
// only a known machine that the map does not hold yet takes it. The record
// is built in an entry from `spare` while there is one, reusing the storage
// of its texts. A malformed cell leaves the map as it was.
void applyHardwareCells(PackageReader& reader, const std::wstring& name, bool known,
                        HardwareMap& out, HardwareMap* spare) {
    auto at = out.end();
    bool taken = known;
    if (taken) {
        at = out.lower_bound(name);
        taken = at == out.end() || out.key_comp()(name, at->first);
    }
    if (!taken) {
        skipHardwareCells(reader);
        return;
    }
    if (spare && !spare->empty()) {
        HardwareMap::node_type node = spare->extract(spare->begin());
        HardwareInfo& h = node.mapped();
        clearUnreadFields(h);
        node.key() = name;
        h.name = name;
        readHardwareCells(reader, h);
        out.insert(at, std::move(node));
        return;
    }
    const auto it = out.emplace_hint(at, std::piecewise_construct, std::forward_as_tuple(name),
                                     std::forward_as_tuple());
    try {
        it->second.name = name;
        readHardwareCells(reader, it->second);
    } catch (...) {
        out.erase(it);
        throw;
    }
}

}  // namespace

void applyClientHardwareRow(PackageReader& reader, const MachineSet& machines, HardwareMap& out) {
    std::wstring name;
    reader.PopString(name);
    applyHardwareCells(reader, name, machines.find(name) != machines.end(), out, nullptr);
}

void applyClientHardwarePage(PackageReader& reader, int rows, const MachineSet& machines,
                             HardwareMap& out, HardwareMap& spare, HardwarePage& page) {
    const auto count = static_cast<std::size_t>(rows);
    // First the names and the bounds of every row: the rows before a
    // malformed one are applied, then its error goes on. The page grows
    // only by rows actually read, so a row count the bytes cannot hold ends
    // at the first read past the length instead of sizing anything.
    std::size_t wellFormed = 0;
    std::exception_ptr error;
    try {
        for (; wellFormed < count; ++wellFormed) {
            if (wellFormed == page.names.size()) {
                page.names.emplace_back();
                page.cells.emplace_back();
                page.known.emplace_back();
            }
            reader.PopString(page.names[wellFormed]);
            page.cells[wellFormed] = reader.Position();
            skipHardwareCells(reader);
        }
    } catch (...) {
        error = std::current_exception();
    }
    // The machine-set look-ups one after another, so that their memory
    // accesses overlap.
    for (std::size_t r = 0; r < wellFormed; ++r) {
        page.known[r] = machines.find(page.names[r]) != machines.end();
    }
    for (std::size_t r = 0; r < wellFormed; ++r) {
        reader.Seek(page.cells[r]);
        applyHardwareCells(reader, page.names[r], page.known[r] != 0, out, &spare);
    }
    if (error) {
        std::rethrow_exception(error);
    }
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
