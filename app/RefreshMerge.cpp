#include "app/RefreshMerge.h"

#include <algorithm>
#include <unordered_set>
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

}  // namespace

std::wstring hardwareText(const HardwareInfo& info) {
    std::wstring text;
    text.reserve(info.cpu.size() + info.mainboard.size() + info.memory.size() +
                 info.display.size() + 3);
    text.append(info.cpu).append(1, L',').append(info.mainboard).append(1, L',');
    text.append(info.memory).append(1, L',').append(info.display);
    return text;
}

void mergeHardware(const HardwareMap& accepted, const HardwareMap& changes,
                   const HardwareMap& lastChanges, RefreshMerge& merge) {
    merge.rows.reserve(merge.rows.size() + accepted.size());
    // Both maps are in the same order: walk the change map alongside.
    auto change = changes.begin();
    const CaseInsensitiveLess less;
    for (const auto& [name, base] : accepted) {
        while (change != changes.end() && less(change->first, name)) {
            ++change;
        }
        auto row = std::make_shared<HardwareInfo>(base);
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
    std::unordered_set<const std::wstring*> keys;
    keys.reserve(accepted.size());
    for (const auto& entry : accepted) {
        const auto machine = machines.find(entry.first);
        if (machine != machines.end()) {
            keys.insert(&*machine);
        }
    }
    if (keys.size() == machines.size()) {
        return;
    }
    // The others may be keys in another letter case, as the map finds them.
    for (const std::wstring& name : machines) {
        if (keys.count(&name) != 0 || accepted.count(name) != 0) {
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

RefreshMerge mergeRefresh(const HardwareMap& accepted, const HardwareMap& changes,
                          const HardwareMap& lastChanges, const MachineSet& machines,
                          const ClientGroupMap& clientGroups) {
    RefreshMerge merge;
    mergeHardware(accepted, changes, lastChanges, merge);
    appendMachinesWithoutHardware(accepted, machines, clientGroups, merge);
    return merge;
}

bool recordReport(ReportDetailMap& map, std::string key, std::string value) {
    value = reportDetailField(std::move(value));
    const auto [entry, inserted] = map.emplace(std::move(key), value);
    if (inserted) {
        return true;
    }
    if (entry->second == value) {
        return false;
    }
    entry->second = std::move(value);
    return true;
}
