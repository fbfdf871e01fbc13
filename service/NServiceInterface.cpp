#include "service/NServiceInterface.h"

#include "service/Package.h"
#include "service/PageGuard.h"
#include "service/SocketPool.h"

#include <climits>
#include <stdexcept>
#include <type_traits>

namespace {

constexpr int kConnectTimeoutSec = 2;
constexpr int kIdleSteps = 2;

// The statements as the service expects them, spaces included.
// clang-format off
const wchar_t kMachinesSql[] = L"select machine from tPcBaseInfo limit %d offset %d;";
const wchar_t kGroupedClientNamesSql[] = L"select name from tClientGroup order by name limit %d offset %d;";
const wchar_t kClientGroupsSql[] = L"select A.name, A.groupid, B.name from tClientGroup A left join tGroup B on B.id=A.groupid order by A.name  limit %d offset %d;";
const wchar_t kClientHardwareSql[] = L"select A.name,C.name,C.id,A.mainboard,A.cpu,A.memory,A.display,A.modifytime,A.resolution,A.refresh,A.netspeed,D.cpu,D.cpuMax,D.display,D.displayMax from tClient A  left join tClientGroup B on A.name=B.name left join tClientTemperature D on B.name=D.name left join tGroup C on B.groupid=C.id order by modifytime limit %d offset %d;";
const wchar_t kHardwareChangesSql[] = L"select name,mainboard,cpu,memory,display,modifytime from tClientChange order by modifytime limit %d offset %d;";
const wchar_t kGroupsSql[] = L"select id,A.name, count(groupid) from tGroup A left join tClientGroup B on A.id=B.groupid group by id order by A.name  limit %d offset %d;";
const wchar_t kUnlistedSql[] = L"select name,groupid from tClientGroup order by name limit %d offset %d;";
// clang-format on

const auto noPreparation = [] {};

// Writes `format` with each "%d" replaced by the next of `first` and
// `second` in decimal, as UTF-16 units (the statements are ASCII). Gives the
// length, or -1 when the text and a terminator need more than `capacity`
// units, as swprintf does.
int formatStatement(const wchar_t* format, int first, int second, char16_t* out,
                    std::size_t capacity) {
    const int values[2] = {first, second};
    int next = 0;
    std::size_t length = 0;
    auto put = [&](char16_t unit) {
        if (length + 1 >= capacity) {
            return false;
        }
        out[length++] = unit;
        return true;
    };
    for (const wchar_t* f = format; *f; ++f) {
        if (f[0] == L'%' && f[1] == L'd' && next < 2) {
            const long long value = values[next++];
            unsigned long long magnitude = value < 0 ? 0ULL - value : value;
            char16_t digits[20];
            int count = 0;
            do {
                digits[count++] = static_cast<char16_t>(u'0' + magnitude % 10);
                magnitude /= 10;
            } while (magnitude != 0);
            if (value < 0 && !put(u'-')) {
                return -1;
            }
            while (count > 0) {
                if (!put(digits[--count])) {
                    return -1;
                }
            }
            ++f;
        } else if (!put(static_cast<char16_t>(*f))) {
            return -1;
        }
    }
    return static_cast<int>(length);
}

}  // namespace

NServiceInterface::NServiceInterface(std::uint32_t address, int port)
    : pool_(std::make_unique<socket_pool>(address, port, kConnectTimeoutSec, 0)) {}

NServiceInterface::~NServiceInterface() {
    if (pool_) {
        pool_->shutdown();
        pool_.reset();
    }
}

bool NServiceInterface::IsReachable() {
    return pool_ && pool_->test() == 1;
}

// `apply` takes one row (reader) or a whole page (reader, row count).
template <typename BeforeRows, typename Apply>
bool NServiceInterface::runPaged(const Statement& statement, BeforeRows beforeRows, Apply apply) {
    if (!pool_) {
        return false;
    }
    // Cleared once: the reader never looks past the length the pool
    // received, and the writer sends only what it wrote, so later pages need
    // no clearing.
    const std::unique_ptr<std::uint8_t[]> request(new std::uint8_t[PACKAGE_BUFFER_SIZE]());
    const std::unique_ptr<std::uint8_t[]> reply(new std::uint8_t[PACKAGE_BUFFER_SIZE]());
    char16_t units[360];
    PageGuard guard;
    try {
        for (int offset = 0;; offset += QUERY_PAGE_SIZE) {
            const int length = formatStatement(statement.format, QUERY_PAGE_SIZE, offset, units,
                                               statement.bufferChars);
            if (length < 0) {
                return false;
            }
            PackageWriter writer(request.get(), PACKAGE_BUFFER_SIZE);
            writer.Begin(statement.command, CMD_SQL_QUERY_ARG);
            writer.PushString(units, static_cast<std::size_t>(length));

            std::uint32_t replyLength = PACKAGE_BUFFER_SIZE;
            if (pool_->request(writer.data(), writer.length(), reply.get(), &replyLength,
                               kIdleSteps) != 0) {
                return false;
            }
            PackageReader reader(reply.get(), PACKAGE_BUFFER_SIZE);
            const int rows = queryrows::readPageHead(reader, statement.columns);
            if (rows < 0 || !guard.admit(reply.get(), reader.Length(), rows)) {
                return false;
            }
            beforeRows();
            if constexpr (std::is_invocable_v<Apply&, PackageReader&, int>) {
                apply(reader, rows);
            } else {
                for (int row = 0; row < rows; ++row) {
                    apply(reader);
                }
            }
            if (rows < QUERY_PAGE_SIZE) {
                return true;
            }
            if (offset > INT_MAX - QUERY_PAGE_SIZE) {
                return false;  // no offset left to ask for
            }
        }
    } catch (const std::overflow_error&) {
    } catch (const std::out_of_range&) {
    } catch (const std::runtime_error&) {
    }
    return false;
}

bool NServiceInterface::GetMachines(MachineSet& machines) {
    machines.clear();
    machines.rehash(8);
    return runPaged({CMD_BASEINFO_SQL_QUERY, kMachinesSql, 200, queryrows::kMachineColumns},
                    noPreparation,
                    [&](PackageReader& r) { queryrows::applyMachineRow(r, machines); });
}

int NServiceInterface::GetGroupedClientNames(GroupedClientNameSet& names) {
    names.clear();
    const bool ok = runPaged(
        {CMD_SQL_QUERY, kGroupedClientNamesSql, 200, queryrows::kGroupedClientNameColumns},
        noPreparation, [&](PackageReader& r) { queryrows::applyGroupedClientNameRow(r, names); });
    return ok ? static_cast<int>(names.size()) : 0;
}

bool NServiceInterface::GetClientGroups(ClientGroupMap& groups) {
    groups.clear();
    return runPaged({CMD_SQL_QUERY, kClientGroupsSql, 360, queryrows::kClientGroupColumns},
                    noPreparation,
                    [&](PackageReader& r) { queryrows::applyClientGroupRow(r, groups); });
}

bool NServiceInterface::GetClientHardware(HardwareMap& hardware, const MachineSet& machines) {
    // The map is emptied first; its entries serve as storage for the new rows.
    HardwareMap spare;
    spare.swap(hardware);
    queryrows::HardwarePage page;
    return runPaged({CMD_SQL_QUERY, kClientHardwareSql, 360, queryrows::kClientHardwareColumns},
                    noPreparation, [&](PackageReader& r, int rows) {
                        queryrows::applyClientHardwarePage(r, rows, machines, hardware, spare,
                                                           page);
                    });
}

bool NServiceInterface::GetHardwareChanges(HardwareMap& changes, const MachineSet& machines) {
    changes.clear();
    return runPaged(
        {CMD_SQL_QUERY, kHardwareChangesSql, 200, queryrows::kHardwareChangeColumns}, noPreparation,
        [&](PackageReader& r) { queryrows::applyHardwareChangeRow(r, machines, changes); });
}

bool NServiceInterface::GetGroups(GroupMap& groups, const MachineSet& machines) {
    groups.clear();
    UnlistedCountMap unlisted;
    return runPaged(
        {CMD_SQL_QUERY, kGroupsSql, 200, queryrows::kGroupColumns},
        [&] {
            unlisted.clear();
            CountUnlistedPerGroup(machines, unlisted);  // partial counts are used as they are
        },
        [&](PackageReader& r) { queryrows::applyGroupRow(r, unlisted, groups); });
}

bool NServiceInterface::CountUnlistedPerGroup(const MachineSet& machines,
                                              UnlistedCountMap& counts) {
    counts.clear();
    counts.rehash(8);
    return runPaged({CMD_SQL_QUERY, kUnlistedSql, 200, queryrows::kUnlistedColumns}, noPreparation,
                    [&](PackageReader& r) { queryrows::applyUnlistedRow(r, machines, counts); });
}
