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
constexpr int kGroups = 200;
constexpr int kChanges = 1000;
constexpr int kOnlinePerServer = 2000;

// The simulator seeded with the machines, two boot servers, and in front of
// each a replaying server; one refresh recorded through them, after which the
// simulator and the boot servers stop and the replays answer alone.
struct Fixture {
    Fixture();

    ReplayServer& agent() { return *servers[2]; }
    ReplayServer& machines() { return *servers[3]; }
    // Points the console's two clients at the replaying servers.
    void useServers();

    testsupport::FakeClock clock;  // 10:30, away from the daily flush
    std::unique_ptr<sim::ServiceSimulator> service;
    std::vector<std::unique_ptr<sim::BootServer>> bootServers;
    std::vector<std::unique_ptr<ReplayServer>> servers;  // boot 1, boot 2, agent, machines
    std::vector<std::vector<std::string>> requests;      // per server, in order
    std::size_t requestCount = 0;
    std::size_t replyBytes = 0;
    int hardwareRows = 0;  // rows of the recorded refresh
};

Fixture& fixture();

}  // namespace refreshbench
