#include "app/RefreshMerge.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

namespace {

// Sets `target` to the reported value where it differs from the accepted one
// (exact comparison of the texts).
void markDifference(const std::wstring& accepted, const std::wstring& reported,
                    std::wstring& target) {
    if (accepted != reported) {
        target = reported;
    }
}

// The names of a hardware map, found by hash as the map finds them: a
// character is taken as CaseInsensitiveLess takes it, A-Z folded and a value
// that is no Unicode scalar as U+FFFD.
class CaseInsensitiveNames {
public:
    explicit CaseInsensitiveNames(const HardwareMap& map) {
        std::size_t capacity = 16;
        while (capacity < 2 * map.size()) {
            capacity *= 2;
        }
        slots_.assign(capacity, Slot{});
        mask_ = capacity - 1;
        // The map's keys differ from each other: no two need comparing.
        for (const auto& entry : map) {
            const std::uint64_t hash = hashOf(entry.first);
            std::size_t at = hash & mask_;
            while (slots_[at].name) {
                at = (at + 1) & mask_;
            }
            slots_[at] = Slot{hash, &entry.first};
        }
    }

    bool contains(const std::wstring& name) const {
        const std::uint64_t hash = hashOf(name);
        for (std::size_t at = hash & mask_; slots_[at].name; at = (at + 1) & mask_) {
            if (slots_[at].hash == hash && sameName(*slots_[at].name, name)) {
                return true;
            }
        }
        return false;
    }

private:
    struct Slot {
        std::uint64_t hash = 0;
        const std::wstring* name = nullptr;  // in the map
    };

    static char32_t folded(wchar_t c) {
        const auto u = static_cast<char32_t>(c);
        if ((u >= 0xD800 && u < 0xE000) || u > 0x10FFFF) {
            return 0xFFFD;
        }
        return u >= U'A' && u <= U'Z' ? u + (U'a' - U'A') : u;
    }

    // Held equal by the map: equal UTF-16 units with A-Z folded, which is
    // each character with its counterpart.
    static bool sameName(const std::wstring& a, const std::wstring& b) {
        if (a.size() != b.size()) {
            return false;
        }
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (a[i] != b[i] && folded(a[i]) != folded(b[i])) {
                return false;
            }
        }
        return true;
    }

    static std::uint64_t hashOf(const std::wstring& name) {
        std::uint64_t h = 0xCBF29CE484222325ull;
        for (const wchar_t c : name) {
            h = (h ^ folded(c)) * 0x100000001B3ull;
        }
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDull;
        return h ^ (h >> 33);
    }

    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
};

// Elements of a machine set, marked by their address.
class MachineMarks {
public:
    explicit MachineMarks(std::size_t most) {
        int bits = 4;
        while ((std::size_t(1) << bits) < 2 * most) {
            ++bits;
        }
        slots_.assign(std::size_t(1) << bits, nullptr);
        mask_ = slots_.size() - 1;
        shift_ = 64 - bits;
    }

    // Once for each element.
    void mark(const std::wstring& machine) {
        std::size_t at = slotOf(&machine);
        while (slots_[at]) {
            at = (at + 1) & mask_;
        }
        slots_[at] = &machine;
        ++count_;
    }

    bool marked(const std::wstring& machine) const {
        for (std::size_t at = slotOf(&machine); slots_[at]; at = (at + 1) & mask_) {
            if (slots_[at] == &machine) {
                return true;
            }
        }
        return false;
    }

    std::size_t count() const { return count_; }

private:
    std::size_t slotOf(const std::wstring* machine) const {
        const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(machine));
        return static_cast<std::size_t>((address * 0x9E3779B97F4A7C15ull) >> shift_);
    }

    std::vector<const std::wstring*> slots_;
    std::size_t mask_ = 0;
    int shift_ = 0;
    std::size_t count_ = 0;
};

// Machines that are not keys as they stand are looked up in the map, each
// some 16 comparisons deep, while they are fewer than the keys by this
// factor; more of them are found by hash of every key.
constexpr std::size_t kKeysPerMapLookup = 16;

}  // namespace

std::wstring hardwareText(const HardwareInfo& info) {
    std::wstring text;
    text.reserve(info.cpu.size() + info.mainboard.size() + info.memory.size() +
                 info.display.size() + 3);
    text.append(info.cpu).append(1, L',').append(info.mainboard).append(1, L',');
    text.append(info.memory).append(1, L',').append(info.display);
    return text;
}

void mergeHardware(HardwareMap& accepted, const HardwareMap& changes,
                   const HardwareMap& lastChanges, RefreshMerge& merge) {
    merge.rows.reserve(merge.rows.size() + accepted.size());
    // Both maps are in the same order: walk the change map alongside.
    auto change = changes.begin();
    const CaseInsensitiveLess less;
    for (auto& [name, base] : accepted) {
        while (change != changes.end() && less(change->first, name)) {
            ++change;
        }
        auto row = std::make_shared<HardwareInfo>(std::move(base));
        if (change == changes.end() || less(name, change->first)) {
            merge.rows.push_back(std::move(row));
            continue;
        }
        const HardwareInfo& reported = change->second;
        markDifference(row->cpu, reported.cpu, row->newCpu);
        markDifference(row->mainboard, reported.mainboard, row->newMainboard);
        markDifference(row->memory, reported.memory, row->newMemory);
        markDifference(row->display, reported.display, row->newDisplay);
        if (!row->isChanged()) {
            merge.rows.push_back(std::move(row));
            continue;
        }
        if (reported.modifyTime < row->modifyTime) {
            // Older than the accepted record: shown as accepted.
            row->newCpu.clear();
            row->newMainboard.clear();
            row->newMemory.clear();
            row->newDisplay.clear();
            merge.staleNames.push_back(name);
            merge.rows.push_back(std::move(row));
            continue;
        }
        ++merge.changedCount;
        row->changeTime = reported.modifyTime;
        const auto last = lastChanges.find(name);
        merge.reports.push_back({name,
                                 hardwareText(last != lastChanges.end() ? last->second : *row),
                                 hardwareText(reported)});
        merge.rows.push_back(std::move(row));
    }
}

void appendMachinesWithoutHardware(const HardwareMap& accepted, const MachineSet& machines,
                                   const ClientGroupMap& clientGroups, RefreshMerge& merge) {
    // The usual case, checked by hash: the keys are exactly the machines, so
    // every machine has its row.
    if (accepted.size() == machines.size() &&
        std::all_of(accepted.begin(), accepted.end(),
                    [&](const auto& entry) { return machines.count(entry.first) != 0; })) {
        return;
    }
    // The machines that are keys as they stand, found by the set's own hash.
    MachineMarks keys(accepted.size());
    for (const auto& entry : accepted) {
        const auto machine = machines.find(entry.first);
        if (machine != machines.end()) {
            keys.mark(*machine);
        }
    }
    if (keys.count() == machines.size()) {
        return;
    }
    // The others may be keys in other letter case.
    const std::size_t others = machines.size() - keys.count();
    std::optional<CaseInsensitiveNames> names;
    if (others * kKeysPerMapLookup > accepted.size()) {
        names.emplace(accepted);
    }
    for (const std::wstring& name : machines) {
        if (keys.marked(name) || (names ? names->contains(name) : accepted.count(name) != 0)) {
            continue;
        }
        auto row = std::make_shared<HardwareInfo>();
        row->name = name;
        const auto group = clientGroups.find(name);
        if (group != clientGroups.end()) {
            row->groupId = group->second.id.toStdWString();
            row->groupName = group->second.name.toStdWString();
        }
        merge.rows.push_back(std::move(row));
    }
}

void dropStaleChanges(HardwareMap& changes, const RefreshMerge& merge) {
    for (const std::wstring& name : merge.staleNames) {
        changes.erase(name);
    }
}

RefreshMerge mergeRefresh(HardwareMap& accepted, const HardwareMap& changes,
                          const HardwareMap& lastChanges, const MachineSet& machines,
                          const ClientGroupMap& clientGroups) {
    RefreshMerge merge;
    mergeHardware(accepted, changes, lastChanges, merge);
    appendMachinesWithoutHardware(accepted, machines, clientGroups, merge);
    return merge;
}

bool recordReport(ReportDetailMap& map, std::string key, std::string value) {
    value = reportDetailField(std::move(value));
    const auto [entry, inserted] = map.emplace(reportDetailField(std::move(key)), value);
    if (inserted) {
        return true;
    }
    if (entry->second == value) {
        return false;
    }
    entry->second = std::move(value);
    return true;
}
