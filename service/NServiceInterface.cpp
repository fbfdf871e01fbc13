#include "service/NServiceInterface.h"

#include "service/Package.h"
#include "service/PageGuard.h"
#include "service/SocketPool.h"
#include "service/StatementFormat.h"
#include "service/Waits.h"

#include <climits>
#include <stdexcept>
#include <vector>

namespace {

// The statements as the service expects them, spaces included.
// clang-format off
const wchar_t kMachinesSql[] = L"select machine from tPcBaseInfo limit %d offset %d;";
const wchar_t kGroupedClientNamesSql[] = L"select name from tClientGroup order by name limit %d offset %d;";
const wchar_t kClientGroupsSql[] = L"select A.name, A.groupid, B.name from tClientGroup A left join tGroup B on B.id=A.groupid order by A.name  limit %d offset %d;";
const wchar_t kClientHardwareSql[] = L"select A.name,C.name,C.id,A.mainboard,A.cpu,A.memory,A.display,A.modifytime,A.resolution,A.refresh,A.netspeed,D.cpu,D.cpuMax,D.display,D.displayMax from tClient A  left join tClientGroup B on A.name=B.name left join tClientTemperature D on B.name=D.name left join tGroup C on B.groupid=C.id order by modifytime limit %d offset %d;";
const wchar_t kHardwareChangesSql[] = L"select name,mainboard,cpu,memory,display,modifytime from tClientChange order by modifytime limit %d offset %d;";
const wchar_t kGroupsSql[] = L"select id,A.name, count(groupid) from tGroup A left join tClientGroup B on A.id=B.groupid group by id order by A.name  limit %d offset %d;";
// Read by the unlisted count and the online count.
const wchar_t kClientGroupIdsSql[] = L"select name,groupid from tClientGroup order by name limit %d offset %d;";
// clang-format on

}  // namespace

NServiceInterface::NServiceInterface(std::uint32_t address, int port)
    : pool_(std::make_unique<socket_pool>(address, port, waits::kConnectTimeoutSec, 0)) {}

NServiceInterface::~NServiceInterface() {
    if (pool_) {
        pool_->shutdown();
        pool_.reset();
    }
}

bool NServiceInterface::IsReachable() {
    return pool_ && pool_->test() == 1;
}

namespace {

// The connection of a request whose reply has not been read yet; one that
// is never read is closed, never given back to the pool.
class PendingReply {
public:
    explicit PendingReply(socket_pool& pool) : pool_(pool) {}
    ~PendingReply() { socket_pool::discard(sent_); }
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    // Builds the request of the page at `offset` in `buffer` and sends it;
    // false, with nothing sent, when the statement does not fit.
    bool send(std::uint32_t command, const wchar_t* format, std::size_t bufferChars, int offset,
              std::uint8_t* buffer) {
        char16_t units[360];
        const int length = formatStatement(format, QUERY_PAGE_SIZE, offset, units, bufferChars);
        if (length < 0) {
            return false;
        }
        PackageWriter writer(buffer, PACKAGE_BUFFER_SIZE);
        writer.Begin(command, CMD_SQL_QUERY_ARG);
        try {
            writer.PushString(units, static_cast<std::size_t>(length));
        } catch (const std::overflow_error&) {
            return false;
        }
        return pool_.send_request(writer.data(), writer.length(), waits::kIdleSteps, &sent_) == 0;
    }
    // Receives the reply of the request sent into `reply`, which grows for a
    // long one; its length in `length`. The buffer that send() was given
    // still holds the request, which may go once more.
    bool receive(std::vector<std::uint8_t>& reply, std::uint32_t& length) {
        return pool_.receive_reply(sent_, reply, &length, waits::kIdleSteps) == 0;
    }

private:
    socket_pool& pool_;
    socket_pool::sent_request sent_;
};

}  // namespace

// `apply` takes one row. Each page is walked with every check before anything
// of it is decoded; a full page that passes has the next page asked for
// before it is decoded, so the service works on that one meanwhile. The
// requests and their order are those of asking for each page after decoding
// the last.
template <typename Apply>
bool NServiceInterface::runPaged(const Statement& statement, Apply apply) {
    lastFailure_ = ServiceFailure::NoAnswer;
    if (!pool_) {
        return false;
    }
    // Cleared once: the reader never looks past the length the pool
    // received, and the writer sends only what it wrote, so later pages need
    // no clearing.
    const std::unique_ptr<std::uint8_t[]> request(new std::uint8_t[PACKAGE_BUFFER_SIZE]());
    std::vector<std::uint8_t> reply(PACKAGE_BUFFER_SIZE);
    PageGuard guard;
    PendingReply pending(*pool_);
    try {
        if (!pending.send(statement.command, statement.format, statement.bufferChars, 0,
                          request.get())) {
            return false;
        }
        for (int offset = 0;; offset += QUERY_PAGE_SIZE) {
            std::uint32_t length = 0;
            if (!pending.receive(reply, length)) {
                lastFailure_ = ServiceFailure::NoAnswer;
                return false;
            }
            // From here on a failure is the answer's own.
            lastFailure_ = ServiceFailure::UnusableAnswer;
            PackageReader reader(reply.data(), length);
            const int rows = queryrows::readPageHead(reader, statement.columns);
            if (rows < 0 || !guard.admit(reply.data(), length, rows)) {
                return false;
            }
            const int wellFormed = queryrows::walkRows(reader, statement.cells, rows);
            // A page that ends the query, or fails, is followed by no request.
            const bool more = wellFormed == rows && rows >= QUERY_PAGE_SIZE;
            const bool sent =
                more && offset <= INT_MAX - QUERY_PAGE_SIZE &&
                pending.send(statement.command, statement.format, statement.bufferChars,
                             offset + QUERY_PAGE_SIZE, request.get());
            for (int row = 0; row < wellFormed; ++row) {
                apply(reader);
            }
            if (wellFormed < rows) {
                return false;
            }
            if (rows < QUERY_PAGE_SIZE) {
                lastFailure_ = ServiceFailure::None;
                return true;
            }
            if (!sent) {
                lastFailure_ = ServiceFailure::NoAnswer;
                return false;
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
    return runPaged({CMD_BASEINFO_SQL_QUERY, kMachinesSql, 200, queryrows::kMachineColumns,
                     queryrows::kMachineCells},
                    [&](PackageReader& r) { queryrows::applyMachineRow(r, machines); });
}

int NServiceInterface::GetGroupedClientNames(GroupedClientNameSet& names) {
    return ReadGroupedClientNames(names) ? static_cast<int>(names.size()) : 0;
}

bool NServiceInterface::ReadGroupedClientNames(GroupedClientNameSet& names) {
    names.clear();
    return runPaged({CMD_SQL_QUERY, kGroupedClientNamesSql, 200,
                     queryrows::kGroupedClientNameColumns, queryrows::kGroupedClientNameCells},
                    [&](PackageReader& r) { queryrows::applyGroupedClientNameRow(r, names); });
}

bool NServiceInterface::GetClientGroups(ClientGroupMap& groups) {
    groups.clear();
    return runPaged({CMD_SQL_QUERY, kClientGroupsSql, 360, queryrows::kClientGroupColumns,
                     queryrows::kClientGroupCells},
                    [&](PackageReader& r) { queryrows::applyClientGroupRow(r, groups); });
}

bool NServiceInterface::GetClientHardware(HardwareMap& hardware, const MachineSet& machines) {
    hardware.clear();
    return runPaged(
        {CMD_SQL_QUERY, kClientHardwareSql, 360, queryrows::kClientHardwareColumns,
         queryrows::kClientHardwareCells},
        [&](PackageReader& r) { queryrows::applyClientHardwareRow(r, machines, hardware); });
}

bool NServiceInterface::GetHardwareChanges(HardwareMap& changes, const MachineSet& machines) {
    changes.clear();
    return runPaged(
        {CMD_SQL_QUERY, kHardwareChangesSql, 200, queryrows::kHardwareChangeColumns,
         queryrows::kHardwareChangeCells},
        [&](PackageReader& r) { queryrows::applyHardwareChangeRow(r, machines, changes); });
}

bool NServiceInterface::GetGroups(GroupMap& groups, const MachineSet& machines) {
    groups.clear();
    // One count serves every page; without it no member count is right.
    UnlistedCountMap unlisted;
    if (!CountUnlistedPerGroup(machines, unlisted)) {
        return false;
    }
    return runPaged(
        {CMD_SQL_QUERY, kGroupsSql, 200, queryrows::kGroupColumns, queryrows::kGroupCells},
        [&](PackageReader& r) { queryrows::applyGroupRow(r, unlisted, groups); });
}

bool NServiceInterface::CountUnlistedPerGroup(const MachineSet& machines,
                                              UnlistedCountMap& counts) {
    counts.clear();
    counts.rehash(8);
    return runPaged({CMD_SQL_QUERY, kClientGroupIdsSql, 200, queryrows::kClientGroupIdColumns,
                     queryrows::kClientGroupIdCells},
                    [&](PackageReader& r) { queryrows::applyUnlistedRow(r, machines, counts); });
}

bool NServiceInterface::GetClientGroupIds(const MachineSet& machines, ClientGroupIdMap& groupOf) {
    groupOf.clear();
    return runPaged(
        {CMD_SQL_QUERY, kClientGroupIdsSql, 200, queryrows::kClientGroupIdColumns,
         queryrows::kClientGroupIdCells},
        [&](PackageReader& r) { queryrows::applyClientGroupIdRow(r, machines, groupOf); });
}
