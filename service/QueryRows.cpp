#include "service/QueryRows.h"

#include "common/TextConversions.h"

#include <stdexcept>

#include <algorithm>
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

void applyMachineRow(PackageReader& reader, MachineSet& out) {
    out.insert(reader.PopString());
}

void applyGroupedClientNameRow(PackageReader& reader, GroupedClientNameSet& out) {
    out.insert(wideToAnsi(reader.PopString()));
}

void applyClientGroupRow(PackageReader& reader, ClientGroupMap& out) {
    thread_local std::wstring groupId;
    thread_local std::wstring groupName;
    std::wstring name = reader.PopString();
    reader.PopString(groupId);
    reader.PopString(groupName);
    // The rows come ordered by name: most go behind the last entry.
    auto at = out.end();
    if (!out.empty()) {
        const std::wstring& last = std::prev(at)->first;
        if (!out.key_comp()(last, name)) {
            at = out.lower_bound(name);
            if (at != out.end() && !out.key_comp()(name, at->first)) {
                return;  // the first row of a name stays
            }
        }
    }
    GroupInfo group;
    group.id = QString::fromStdWString(groupId);
    group.name = QString::fromStdWString(groupName);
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

}  // namespace

void applyClientHardwareRow(PackageReader& reader, const MachineLookup& machines,
                            HardwareMap& out) {
    const TextCell cell = reader.PopTextCell();
    if (machines.contains(cell)) {
        std::wstring name;
        cell.decode(name);
        const auto at = out.lower_bound(name);
        if (at == out.end() || out.key_comp()(name, at->first)) {
            HardwareInfo h;
            h.name = name;
            readHardwareCells(reader, h);
            out.emplace_hint(at, std::move(name), std::move(h));
            return;
        }
    }
    skipCells(reader, kClientHardwareCells + 1);  // the first row of a machine stays
}

HardwareRows::HardwareRows(const MachineLookup& machines, HardwareMap& spare)
    : machines_(machines), spare_(spare) {
    // One row a known machine as a rule, names of about 12 units: growing
    // these page by page would move them again and again.
    nodes_.reserve(machines.size());
    order_.reserve(machines.size());
    keys_.reserve(machines.size() * 12);
}

HardwareMap::node_type HardwareRows::takeNode() {
    if (!spare_.empty()) {
        HardwareMap::node_type node = spare_.extract(spare_.begin());
        clearUnreadFields(node.mapped());
        return node;
    }
    return scratch_.extract(scratch_.emplace_hint(scratch_.end(), std::piecewise_construct,
                                                  std::forward_as_tuple(),
                                                  std::forward_as_tuple()));
}

void HardwareRows::applyPage(PackageReader& reader, int rows) {
    for (int row = 0; row < rows; ++row) {
        const TextCell cell = reader.PopTextCell();
        if (!machines_.contains(cell)) {
            skipCells(reader, kClientHardwareCells + 1);
            continue;
        }
        cell.decode(name_);
        const auto offset = static_cast<std::uint32_t>(keys_.size());
        std::size_t at = 0;
        char16_t trail = 0;
        char16_t unit = 0;
        while (detail::nextUtf16Unit(name_, at, trail, unit)) {
            keys_.push_back(unit >= u'A' && unit <= u'Z' ? unit + (u'a' - u'A') : unit);
        }
        order_.push_back(Key{offset, static_cast<std::uint32_t>(keys_.size()) - offset,
                             static_cast<std::uint32_t>(nodes_.size())});
        HardwareMap::node_type node = takeNode();
        node.key() = name_;
        HardwareInfo& h = node.mapped();
        h.name = name_;
        readHardwareCells(reader, h);
        nodes_.push_back(std::move(node));
    }
}

void HardwareRows::finish(HardwareMap& out) {
    // The keys lie in one buffer: sorting them reads no node. CaseInsensitiveLess
    // orders the names as their folded units do, the shorter first, and names
    // it holds equal have equal folded units, so they end up side by side.
    const char16_t* units = keys_.data();
    std::stable_sort(order_.begin(), order_.end(), [units](const Key& a, const Key& b) {
        return std::lexicographical_compare(units + a.offset, units + a.offset + a.length,
                                            units + b.offset, units + b.offset + b.length);
    });
    const std::size_t count = order_.size();
    for (std::size_t i = 0; i < count; ++i) {
        // The insertion reads each node's key: ask for the nodes ahead.
        if (i + 16 < count) {
            __builtin_prefetch(&nodes_[order_[i + 16].node].key());
        }
        if (i + 8 < count) {
            __builtin_prefetch(nodes_[order_[i + 8].node].key().data());
        }
        const Key& key = order_[i];
        if (i > 0) {
            const Key& previous = order_[i - 1];
            if (previous.length == key.length &&
                std::equal(units + key.offset, units + key.offset + key.length,
                           units + previous.offset)) {
                continue;  // a later row of a name already in: its entry is freed
            }
        }
        out.insert(out.end(), std::move(nodes_[key.node]));
    }
    nodes_.clear();
    keys_.clear();
    order_.clear();
}

void applyHardwareChangeRow(PackageReader& reader, const MachineLookup& machines,
                            HardwareMap& out) {
    const TextCell cell = reader.PopTextCell();
    if (!machines.contains(cell)) {
        skipCells(reader, kHardwareChangeCells + 1);
        return;
    }
    HardwareInfo h;
    cell.decode(h.name);
    h.mainboard = reader.PopString();
    h.cpu = reader.PopString();
    h.memory = reader.PopString();
    h.display = reader.PopString();
    h.modifyTime = reader.PopUInt();
    auto at = out.lower_bound(h.name);
    if (at != out.end() && !out.key_comp()(h.name, at->first)) {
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

void applyUnlistedRow(PackageReader& reader, const MachineLookup& machines,
                      UnlistedCountMap& counts) {
    const TextCell name = reader.PopTextCell();
    const TextCell groupId = reader.PopTextCell();
    if (machines.contains(name)) {
        return;
    }
    std::wstring id;
    groupId.decode(id);
    ++counts[std::move(id)];
}

void applyClientGroupIdRow(PackageReader& reader, const MachineLookup& machines,
                           ClientGroupIdMap& out) {
    const TextCell cell = reader.PopTextCell();
    if (!machines.contains(cell)) {
        reader.SkipString();
        return;
    }
    std::wstring name;
    cell.decode(name);
    std::wstring groupId = reader.PopString();
    // The rows come ordered by name: most go behind the last entry.
    auto at = out.end();
    if (!out.empty() && !out.key_comp()(std::prev(at)->first, name)) {
        at = out.lower_bound(name);
        if (at != out.end() && !out.key_comp()(name, at->first)) {
            return;  // the first group of a machine stays
        }
    }
    out.emplace_hint(at, std::move(name), std::move(groupId));
}

}  // namespace queryrows
