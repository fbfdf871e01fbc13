/*
 * Builds the data the refresh benchmarks run against: seed SQL for the service simulator, one boot
 * server per shape with its online clients, and a replaying server in front of each boot server,
 * the agent and the machine service. A throwaway window runs one refresh through the replays while
 * the real servers are live, which records every request. Then the replays answer alone and the
 * real servers stop. The recorded requests and reply sizes stay on the fixture, and fixture()
 * keeps one per boot network for the whole run.
 */
#include "RefreshFixture.h"

#include "app/Globals.h"
#include "service/NServiceInterface.h"
#include "service/Package.h"
#include "views/HardwareModel.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

namespace refreshbench {

namespace {

std::string machineName(int i) {
    char name[16];
    // Fits the buffer: i stays below kMachines, so a name such as "PC-09999" takes 8 characters
    // plus the terminator.
    std::snprintf(name, sizeof name, "PC-%05d", i);
    return name;
}

// The last of every `withoutHardwareEvery` machines has none; the changed
// machines are every tenth from the first.
bool hasHardware(const Shape& shape, int i) {
    // With every = 100, machines 99, 199, … have no row. A changed machine has i % 10 == 0, and i
    // % 100 == 99 never is, so no changed machine lacks hardware. With every = 0, every machine
    // has a row.
    const int every = shape.withoutHardwareEvery;
    return every == 0 || i % every != every - 1;
}

std::string bootAddress(const Shape& shape, int server) {
    // The second octet runs 2 to 251 by process id; the third is the shape's bootNet, so each
    // shape's boot servers get their own addresses.
    return "127." + std::to_string(2 + getpid() % 250) + "." + std::to_string(shape.bootNet) + "." +
           std::to_string(server);
}

std::string seedSql(const Shape& shape) {
    std::string sql = "BEGIN;";
    for (int g = 0; g < shape.groups; ++g) {
        sql += "INSERT INTO tGroup VALUES('" + std::to_string(g) + "','Hall " + std::to_string(g) +
               "');";
    }
    for (int i = 0; i < kMachines; ++i) {
        const std::string n = machineName(i);
        sql += "INSERT INTO tPcBaseInfo VALUES('" + n + "');";
        sql += "INSERT INTO tClientGroup VALUES('" + n + "','" + std::to_string(i % shape.groups) +
               "');";
        if (hasHardware(shape, i)) {
            sql += "INSERT INTO tClient VALUES('" + n +
                   "','ASUS PRIME B660M-K D4','12th Gen Intel(R) Core(TM) i5-12400F','16 GB',"
                   "'NVIDIA GeForce RTX 3060','1920*1080','144'," +
                   std::to_string(1700000000 + i) + ",1000);";
            sql += "INSERT INTO tClientTemperature VALUES('" + n + "',45,80,50,85);";
        }
        // kMachines / kChanges is 10, so machines 0, 10, 20, … get a pending change, 1,000 in all.
        if (i % (kMachines / kChanges) == 0) {
            sql += "INSERT INTO tClientChange VALUES('" + n +
                   "','ASUS PRIME B660M-K D4','13th Gen Intel(R) Core(TM) i7-13700K','32 GB',"
                   "'NVIDIA GeForce RTX 3060'," +
                   std::to_string(1710000000 + i) + ");";
        }
    }
    for (int s = 1; s <= shape.bootServers; ++s) {
        // The value stored is inet_addr's network-order integer.
        sql += "INSERT INTO tServerIpMng VALUES(" +
               std::to_string(inet_addr(bootAddress(shape, s).c_str())) + ",1);";
    }
    return sql + "COMMIT;";
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "refresh fixture: %s\n", what);
    std::exit(1);
}

}  // namespace

Fixture::Fixture(const Shape& shape)
    : clock(testsupport::FakeClock::localTime(2026, 12, 16, 10, 30, 0)),
      bootCount(static_cast<std::size_t>(shape.bootServers)) {
    sim::Options options;
    options.address = "127.0.0.1";
    service = std::make_unique<sim::ServiceSimulator>(options);
    if (!service->start() || !service->exec(seedSql(shape))) {
        fail("simulator");
    }
    for (int s = 1; s <= shape.bootServers; ++s) {
        sim::BootServerOptions boot;
        boot.address = bootAddress(shape, s);
        boot.port = 0;
        for (int k = 0; k < shape.onlinePerServer; ++k) {
            // Server s lists the next block of machines: with kManyGroups, server 2 holds machines
            // 2000 to 3999, with ids from 2001.
            const int i = (s - 1) * shape.onlinePerServer + k;
            boot.clients.push_back(
                {static_cast<std::uint64_t>(i + 1), machineName(i), 0, false, 0, ""});
        }
        bootServers.push_back(std::make_unique<sim::BootServer>(boot));
        if (!bootServers.back()->start()) {
            fail("boot server");
        }
        servers.push_back(std::make_unique<ReplayServer>(boot.address, DISKLESS_SERVICE_PORT,
                                                         boot.address, bootServers.back()->port()));
    }
    // Pushed after the boot servers' replays, so the agent sits at index bootCount and the machine
    // service at bootCount + 1, as agent() and machines() expect.
    servers.push_back(
        std::make_unique<ReplayServer>("127.0.0.1", 0, "127.0.0.1", service->agentPort()));
    servers.push_back(
        std::make_unique<ReplayServer>("127.0.0.1", 0, "127.0.0.1", service->baseInfoPort()));
    for (const auto& s : servers) {
        if (!s->listening()) {
            fail("listen");
        }
    }

    {
        // The recording tick must run while the simulator and boot servers still answer, so it
        // comes before replay() and the stops.
        brRigWatch recorder;
        useServers();
        brRigWatchTestAccess::tick(recorder);
        hardwareRows = brRigWatchTestAccess::model(recorder)->rowCount();
    }
    for (const auto& s : servers) {
        s->replay();
    }
    for (const auto& b : bootServers) {
        b->stop();
    }
    service->stop();
    for (const auto& s : servers) {
        requests.push_back(s->recorded());
        for (const std::string& r : requests.back()) {
            // replyBytes sums the reply kept for each recorded request.
            replyBytes += s->replyFor(r).size();
        }
        requestCount += requests.back().size();
    }
}

void Fixture::useServers() {
    g_agentService =
        std::make_shared<NServiceInterface>(inet_addr(agent().address().c_str()), agent().port());
    g_machineService = std::make_unique<NServiceInterface>(inet_addr(machines().address().c_str()),
                                                           machines().port());
}

int machinesWithHardware(const Shape& shape) {
    int count = 0;
    for (int i = 0; i < kMachines; ++i) {
        count += hasHardware(shape, i) ? 1 : 0;
    }
    return count;
}

Fixture& fixture(const Shape& shape) {
    // Keyed by bootNet alone: two shapes sharing a bootNet would share one fixture.
    static std::map<int, std::unique_ptr<Fixture>> fixtures;  // by boot network
    std::unique_ptr<Fixture>& f = fixtures[shape.bootNet];
    if (!f) {
        f = std::make_unique<Fixture>(shape);
    }
    return *f;
}

}  // namespace refreshbench
