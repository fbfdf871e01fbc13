#pragma once

#include "service/QueryResults.h"
#include "service/QueryRows.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class socket_pool;

namespace vzq_nservice::msg {
class CMD_NSVR_MNG_PASSWORDCHECK_response;
}

// Rows asked for in each page of a query.
constexpr int QUERY_PAGE_SIZE = 50;
// GetOnlineCountPerGroup without the service's lists.
constexpr int kOnlineCountWithoutLists = -1;

// Client of one service endpoint. The queries ask the service to run fixed
// statements on its database, a page at a time. Each empties its output
// first and returns false (0) on any failure, keeping what earlier pages and
// rows stored.
class NServiceInterface {
public:
    // `address` in network byte order.
    NServiceInterface(std::uint32_t address, int port);
    virtual ~NServiceInterface();
    NServiceInterface(const NServiceInterface&) = delete;
    NServiceInterface& operator=(const NServiceInterface&) = delete;

    // A connection could be opened or reused; it stays idle for the next call.
    bool IsReachable();
    // Why the last query failed; None after one that succeeded.
    ServiceFailure LastFailure() const { return lastFailure_; }

    // Every machine known to the service (base-information endpoint).
    bool GetMachines(MachineSet& machines);
    // The machines listed in a group, in the locale's code page; the number of
    // names gathered, 0 on failure.
    int GetGroupedClientNames(GroupedClientNameSet& names);
    // The same names; true when every page came back (no names at all
    // included), false on any failure.
    bool ReadGroupedClientNames(GroupedClientNameSet& names);
    // Each machine's group id and name.
    bool GetClientGroups(ClientGroupMap& groups);
    // The accepted hardware of the known machines; the first row of a machine stays.
    bool GetClientHardware(HardwareMap& hardware, const MachineSet& machines);
    // The newest reported row of each known machine.
    bool GetHardwareChanges(HardwareMap& changes, const MachineSet& machines);
    // The groups, each counting its members that are known machines; false
    // also when those members could not be counted.
    bool GetGroups(GroupMap& groups, const MachineSet& machines);
    // Per group id, the members that are not known machines.
    bool CountUnlistedPerGroup(const MachineSet& machines, UnlistedCountMap& counts);

    // Asks whether `password` (UTF-8) is accepted. True when a well-framed
    // reply with status 0 came back and its body was decoded into `reply`
    // (a body the decoder rejects leaves what was decoded before the error);
    // false otherwise, with `reply` untouched.
    bool CheckPassword(const std::string& password,
                       vzq_nservice::msg::CMD_NSVR_MNG_PASSWORDCHECK_response& reply);
    // Asks the service to accept the reported hardware of the named machines.
    // A name longer than 259 UTF-8 bytes goes as an empty name in its place.
    // True when the service answered with status 0; false, with nothing sent,
    // when the names do not fit one request.
    bool ConfirmChange(const std::vector<std::wstring>& clientNames);
    // How many of `names` from `first` on, at most `most`, one ConfirmChange
    // request holds: at least one while any is left and `most` is not 0.
    static std::size_t ConfirmBatchLength(const std::vector<std::wstring>& names, std::size_t first,
                                          std::size_t most);
    // Per group id, the online clients that the valid boot servers report
    // and that are known machines of that group; the number of entries in
    // `online`. The boot servers are asked side by side, an address listed
    // twice once, and all of them within one connect time-out and one reply
    // bound. A boot server that cannot be reached, or fails a request or its
    // reply, counts what its earlier replies held. kOnlineCountWithoutLists,
    // with `online` empty, when the service gave no whole client-group list
    // or server list: nothing was counted.
    int GetOnlineCountPerGroup(OnlineCountMap& online, const MachineSet& machines);

private:
    struct Statement {
        std::uint32_t command;
        const wchar_t* format;
        std::size_t bufferChars;
        std::uint32_t columns;
        const char* cells;  // the kinds of the columns, as queryrows names them
    };

    // The group id of every known machine that the client-group table lists,
    // for the online count.
    bool GetClientGroupIds(const MachineSet& machines, ClientGroupIdMap& groupOf);

    template <typename ApplyRow>
    bool runPaged(const Statement& statement, ApplyRow applyRow);

    std::unique_ptr<socket_pool> pool_;
    ServiceFailure lastFailure_ = ServiceFailure::None;
};
