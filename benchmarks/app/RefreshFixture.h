#pragma once

#include "ReplayServer.h"

#include "app/brRigWatch.h"
#include "simulator/BootServer.h"
#include "simulator/ServiceSimulator.h"

#include "FakeClock.h"
#include "WindowAccess.h"

#include <memory>
#include <string>
#include <vector>

namespace refreshbench {

constexpr int kMachines = 10000;
constexpr int kChanges = 1000;

// How the machines are grouped and served.
struct Shape {
    int groups;
    int bootServers;
    int onlinePerServer;
    int bootNet;  // the third octet of the boot servers' loopback addresses; one per shape
    int withoutHardwareEvery = 0;  // every n-th machine has no hardware row; 0: none
};
// 200 groups (five pages, each with its own unlisted count), two boot
// servers with 2,000 online each.
constexpr Shape kManyGroups{200, 2, 2000, 251};
// 20 groups (one page), one boot server with 5,000 online.
constexpr Shape kFewGroups{20, 1, 5000, 252};
// As kManyGroups, with 1% of the machines (none of them changed) without a
// hardware row: the merge then looks for the machines it has to add.
constexpr Shape kSomeWithoutHardware{200, 2, 2000, 253, 100};

// The machines of `shape` that have a hardware row.
int machinesWithHardware(const Shape& shape);

// The simulator seeded with the machines, the boot servers, and in front of
// each a replaying server; one refresh recorded through them, after which the
// simulator and the boot servers stop and the replays answer alone.
struct Fixture {
    explicit Fixture(const Shape& shape);

    ReplayServer& agent() { return *servers[bootCount]; }
    ReplayServer& machines() { return *servers[bootCount + 1]; }
    // The server at `index` is a boot server's replay.
    bool isBootServer(std::size_t index) const { return index < bootCount; }
    // Points the console's two clients at the replaying servers.
    void useServers();

    testsupport::FakeClock clock;  // 10:30, away from the daily flush
    std::unique_ptr<sim::ServiceSimulator> service;
    std::vector<std::unique_ptr<sim::BootServer>> bootServers;
    std::size_t bootCount = 0;
    std::vector<std::unique_ptr<ReplayServer>> servers;  // the boot servers, agent, machines
    std::vector<std::vector<std::string>> requests;      // per server, in order
    std::size_t requestCount = 0;
    std::size_t replyBytes = 0;
    int hardwareRows = 0;  // rows of the recorded refresh
};

// One fixture per shape, made on first use.
Fixture& fixture(const Shape& shape = kManyGroups);

}  // namespace refreshbench
