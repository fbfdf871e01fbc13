#pragma once

#include "service/QueryResults.h"
#include "service/QueryRows.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class socket_pool;

// Rows asked for in each page of a query.
constexpr int QUERY_PAGE_SIZE = 50;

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

    // Every machine known to the service (base-information endpoint).
    bool GetMachines(MachineSet& machines);
    // The machines listed in a group, in the locale's code page; the number of
    // names gathered, 0 on failure.
    int GetGroupedClientNames(GroupedClientNameSet& names);
    // Each machine's group id and name.
    bool GetClientGroups(ClientGroupMap& groups);
    // The accepted hardware of the known machines; the first row of a machine stays.
    bool GetClientHardware(HardwareMap& hardware, const MachineSet& machines);
    // The newest reported row of each known machine.
    bool GetHardwareChanges(HardwareMap& changes, const MachineSet& machines);
    // The groups, each counting its members that are known machines.
    bool GetGroups(GroupMap& groups, const MachineSet& machines);
    // Per group id, the members that are not known machines.
    bool CountUnlistedPerGroup(const MachineSet& machines, UnlistedCountMap& counts);

private:
    struct Statement {
        std::uint32_t command;
        const wchar_t* format;
        std::size_t bufferChars;
        std::uint32_t columns;
    };

    template <typename BeforeRows, typename ApplyRow>
    bool runPaged(const Statement& statement, BeforeRows beforeRows, ApplyRow applyRow);

    std::unique_ptr<socket_pool> pool_;
};
