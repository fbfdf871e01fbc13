#include "service/NServiceInterface.h"

#include "service/Package.h"
#include "service/SocketPool.h"

#include <climits>
#include <cstring>
#include <cwchar>
#include <stdexcept>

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

template <typename BeforeRows, typename ApplyRow>
bool NServiceInterface::runPaged(const Statement& statement, BeforeRows beforeRows,
                                 ApplyRow applyRow) {
    if (!pool_) {
        return false;
    }
    const std::unique_ptr<std::uint8_t[]> request(new std::uint8_t[PACKAGE_BUFFER_SIZE]);
    const std::unique_ptr<std::uint8_t[]> reply(new std::uint8_t[PACKAGE_BUFFER_SIZE]);
    wchar_t text[360];
    char16_t units[360];
    try {
        for (int offset = 0;; offset += QUERY_PAGE_SIZE) {
            std::memset(request.get(), 0, PACKAGE_BUFFER_SIZE);
            std::memset(reply.get(), 0, PACKAGE_BUFFER_SIZE);
            std::wmemset(text, 0, statement.bufferChars);
            const int length = std::swprintf(text, statement.bufferChars, statement.format,
                                             QUERY_PAGE_SIZE, offset);
            if (length < 0) {
                return false;
            }
            for (int i = 0; i < length; ++i) {
                units[i] = static_cast<char16_t>(text[i]);  // the statements are ASCII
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
            if (rows < 0) {
                return false;
            }
            beforeRows();
            for (int row = 0; row < rows; ++row) {
                applyRow(reader);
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
    hardware.clear();
    return runPaged(
        {CMD_SQL_QUERY, kClientHardwareSql, 360, queryrows::kClientHardwareColumns}, noPreparation,
        [&](PackageReader& r) { queryrows::applyClientHardwareRow(r, machines, hardware); });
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
