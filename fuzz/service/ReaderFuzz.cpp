// Takes one reply apart as every query and the message operations would: the
// input is the reply's bytes, in a cleared buffer as the pool leaves it: of
// the 64 KiB room a reply starts with, or grown to a longer reply.
#include "service/Package.h"
#include "service/QueryRows.h"

#include <google/protobuf/descriptor.pb.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

// Names of one unit per character, one outside the BMP and one that a lone
// surrogate decodes to.
const MachineSet& knownMachines() {
    static const MachineSet machines{L"PC-01", L"PC-02", L"pc-03", L"\U0001F600", L"X\uFFFD"};
    return machines;
}

// `apply` takes one row. The rows decoded are exactly those that the walk
// of `cells` passes, which decides whether the query asks for another page.
template <typename Apply>
void readPage(const std::vector<std::uint8_t>& buffer, std::uint32_t columns, const char* cells,
              Apply apply) {
    int walked = -1;
    int applied = 0;
    try {
        PackageReader reader(buffer.data(), buffer.size());
        const int rows = queryrows::readPageHead(reader, columns);
        walked = rows >= 0 ? queryrows::walkRows(reader, cells, rows) : -1;
        for (; applied < rows; ++applied) {
            apply(reader);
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

// Replies fill the first room and grow past it: unless the command line sets
// -max_len itself, inputs grow to four times that room (libFuzzer's own
// default stops at 4096 bytes or the largest seed).
static_assert(PACKAGE_BUFFER_SIZE == 65536, "-max_len below is four times the first room");

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static char maxLen[] = "-max_len=262144";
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
    const std::size_t taken = std::min<std::size_t>(size, PACKAGE_REPLY_MAX);
    std::vector<std::uint8_t> buffer(std::max(PACKAGE_BUFFER_SIZE, taken), 0);
    std::memcpy(buffer.data(), data, taken);
    const MachineSet& known = knownMachines();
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
    readPage(buffer, kClientHardwareColumns, kClientHardwareCells,
             [&](PackageReader& r) { applyClientHardwareRow(r, known, hardware); });
    HardwareMap changes;
    readPage(buffer, kHardwareChangeColumns, kHardwareChangeCells,
             [&](PackageReader& r) { applyHardwareChangeRow(r, known, changes); });
    UnlistedCountMap unlisted;
    readPage(buffer, kUnlistedColumns, kUnlistedCells,
             [&](PackageReader& r) { applyUnlistedRow(r, known, unlisted); });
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
