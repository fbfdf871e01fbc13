// Takes one reply apart as every query and the message operations would: the
// input is the reply's bytes, in a cleared buffer of full size as the pool
// leaves it.
#include "service/Package.h"
#include "service/QueryRows.h"

#include <google/protobuf/descriptor.pb.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace {

// Names of one unit per character, one outside the BMP and one that a lone
// surrogate decodes to.
const MachineSet& knownMachines() {
    static const MachineSet machines{L"PC-01", L"PC-02", L"pc-03", L"\U0001F600", L"X\uFFFD"};
    return machines;
}

// A map from an earlier query, every field set.
HardwareMap previousHardware() {
    HardwareMap map;
    for (const wchar_t* name : {L"OLD-1", L"pc-01", L"OLD-3"}) {
        HardwareInfo& h = map[name];
        h.spare = 1;
        h.name = name;
        h.newCpu = h.newMainboard = h.newMemory = h.newDisplay = L"new";
        h.cpu = h.display = std::wstring(79, L'x');
        h.changeTime = 1;
    }
    return map;
}

bool sameRecord(const HardwareInfo& a, const HardwareInfo& b) {
    return a.spare == b.spare && a.name == b.name && a.groupName == b.groupName &&
           a.groupId == b.groupId && a.cpu == b.cpu && a.newCpu == b.newCpu &&
           a.newMainboard == b.newMainboard && a.mainboard == b.mainboard &&
           a.newMemory == b.newMemory && a.memory == b.memory && a.newDisplay == b.newDisplay &&
           a.display == b.display && a.modifyTime == b.modifyTime && a.changeTime == b.changeTime &&
           a.resolution == b.resolution && a.refreshRate == b.refreshRate &&
           a.netSpeed == b.netSpeed && a.cpuTemperature == b.cpuTemperature &&
           a.cpuTemperatureMax == b.cpuTemperatureMax && a.gpuTemperature == b.gpuTemperature &&
           a.gpuTemperatureMax == b.gpuTemperatureMax;
}

// `apply` takes one row (reader) or the whole page (reader, row count).
// Row by row, the rows decoded are exactly those that the walk of `cells`
// passes, which decides whether the query asks for another page.
template <typename Apply>
void readPage(const std::vector<std::uint8_t>& buffer, std::uint32_t columns, const char* cells,
              Apply apply) {
    int walked = -1;
    int applied = 0;
    try {
        PackageReader reader(buffer.data(), buffer.size());
        const int rows = queryrows::readPageHead(reader, columns);
        if constexpr (std::is_invocable_v<Apply&, PackageReader&, int>) {
            if (rows >= 0) {
                apply(reader, rows);
            }
        } else {
            walked = rows >= 0 ? queryrows::walkRows(reader, cells, rows) : -1;
            for (; applied < rows; ++applied) {
                apply(reader);
            }
        }
    } catch (const std::overflow_error&) {
    } catch (const std::out_of_range&) {
    } catch (const std::runtime_error&) {
    }
    if (walked >= 0 && walked != applied) {
        __builtin_trap();
    }
}

}  // namespace

// Replies fill up to the whole reply buffer: unless the command line sets
// -max_len itself, inputs grow to that size (libFuzzer's own default stops at
// 4096 bytes or the largest seed).
static_assert(PACKAGE_BUFFER_SIZE == 65536, "-max_len below gives the reply buffer's size");

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static char maxLen[] = "-max_len=65536";
    if (*argc < 1) {
        return 0;
    }
    static std::vector<char*> args;
    for (int i = 1; i < *argc; ++i) {
        if (std::strncmp((*argv)[i], "-max_len=", 9) == 0) {
            return 0;
        }
    }
    args.assign(*argv, *argv + *argc);
    args.insert(args.begin() + 1, maxLen);
    args.push_back(nullptr);
    *argc += 1;
    *argv = args.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> buffer(PACKAGE_BUFFER_SIZE, 0);
    std::memcpy(buffer.data(), data, std::min(size, buffer.size()));
    const MachineSet& knownSet = knownMachines();
    static const MachineLookup known(knownSet);
    using namespace queryrows;

    MachineSet machines;
    readPage(buffer, kMachineColumns, kMachineCells,
             [&](PackageReader& r) { applyMachineRow(r, machines); });
    GroupedClientNameSet names;
    readPage(buffer, kGroupedClientNameColumns, kGroupedClientNameCells,
             [&](PackageReader& r) { applyGroupedClientNameRow(r, names); });
    ClientGroupMap clientGroups;
    readPage(buffer, kClientGroupColumns, kClientGroupCells,
             [&](PackageReader& r) { applyClientGroupRow(r, clientGroups); });
    HardwareMap hardware;
    std::size_t knownRows = 0;
    readPage(buffer, kClientHardwareColumns, kClientHardwareCells, [&](PackageReader& r) {
        const std::size_t at = r.Position();
        const bool isKnown = known.contains(r.PopTextCell());
        r.Seek(at);
        applyClientHardwareRow(r, known, hardware);
        knownRows += isKnown ? 1 : 0;
    });
    // The query's own path: the page walked, then its rows decoded into the
    // entries of the previous map. Whatever the bytes, it leaves the records
    // that reading row by row leaves, nothing of their previous use; of the
    // previous map, each row of a known machine took one entry and the
    // others are as they were.
    const HardwareMap previous = previousHardware();
    HardwareMap spare = previous;
    HardwareMap pageHardware;
    {
        HardwareRows rows(known, spare);
        readPage(buffer, kClientHardwareColumns, kClientHardwareCells,
                 [&](PackageReader& r, int count) {
                     rows.applyPage(r, walkRows(r, kClientHardwareCells, count));
                 });
        rows.finish(pageHardware);
    }
    if (pageHardware.size() != hardware.size() ||
        !std::equal(pageHardware.begin(), pageHardware.end(), hardware.begin(),
                    [](const auto& a, const auto& b) {
                        return a.first == b.first && sameRecord(a.second, b.second);
                    })) {
        __builtin_trap();
    }
    if (spare.size() != previous.size() - std::min(knownRows, previous.size()) ||
        !std::all_of(spare.begin(), spare.end(), [&](const auto& entry) {
            const auto before = previous.find(entry.first);
            return before != previous.end() && before->first == entry.first &&
                   sameRecord(before->second, entry.second);
        })) {
        __builtin_trap();
    }
    HardwareMap changes;
    readPage(buffer, kHardwareChangeColumns, kHardwareChangeCells,
             [&](PackageReader& r) { applyHardwareChangeRow(r, known, changes); });
    UnlistedCountMap unlisted;
    readPage(buffer, kUnlistedColumns, kUnlistedCells, [&](PackageReader& r) {
        // A name cell is known exactly when its decoded text is.
        const std::size_t at = r.Position();
        const TextCell cell = r.PopTextCell();
        std::wstring name;
        cell.decode(name);
        if (known.contains(cell) != (knownSet.count(name) == 1) ||
            known.contains(name) != (knownSet.count(name) == 1)) {
            __builtin_trap();
        }
        r.Seek(at);
        applyUnlistedRow(r, known, unlisted);
    });
    ClientGroupIdMap groupOf;
    readPage(buffer, kClientGroupIdColumns, kClientGroupIdCells,
             [&](PackageReader& r) { applyClientGroupIdRow(r, known, groupOf); });
    GroupMap groups;
    readPage(buffer, kGroupColumns, kGroupCells,
             [&](PackageReader& r) { applyGroupRow(r, unlisted, groups); });

    try {
        PackageReader reader(buffer.data(), buffer.size());
        google::protobuf::FileDescriptorProto message;
        reader.PopMessage(message);
    } catch (const std::out_of_range&) {
    } catch (const std::runtime_error&) {
    }
    return 0;
}
