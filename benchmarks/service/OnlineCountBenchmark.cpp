// GetOnlineCountPerGroup as a normal refresh runs it, over 1, 2 and 4 live
// boot servers on loopback, each with 50 of the 200 known machines online.
// Each iteration takes, in turn, so that a change of load on a shared
// machine reaches every side of each ratio:
//   - the whole count against a service that lists every server (the
//     iteration's time);
//   - the same count against a service that lists no server: its two
//     queries alone, the floor;
//   - for each server, the count against a service that lists only it: what
//     asking the servers one after the other costs, as their sum above the
//     floor.
// side_by_side_ratio is the boot servers' part of the whole count over that
// sum: at most 1 when asking them side by side costs no more than asking
// them in turn.
#include "BenchmarkRun.h"
#include "Loopback.h"
#include "platform/Inet.h"
#include "service/NServiceInterface.h"
#include "simulator/BootServer.h"
#include "simulator/ServiceSimulator.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kMachines = 200;
constexpr int kGroups = 10;
constexpr int kOnlinePerServer = 50;
// The loopback net of this benchmark's boot servers.
constexpr int kNet = 250;

std::string machineName(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "PC-%03d", i);
    return name;
}

std::string serverRow(const std::string& address) {
    return "INSERT INTO tServerIpMng VALUES (" +
           std::to_string(platform::inetAddr(address.c_str())) + ", 1);\n";
}

// A service over the machines' groups that lists `servers`, and its client.
struct ListingService {
    explicit ListingService(const std::vector<std::string>& servers) {
        std::string sql = "BEGIN;\n";
        for (int i = 0; i < kMachines; ++i) {
            sql += "INSERT INTO tClientGroup VALUES ('" + machineName(i) + "', 'g" +
                   std::to_string(i % kGroups) + "');\n";
        }
        for (const std::string& address : servers) {
            sql += serverRow(address);
        }
        ok = service.start() && service.exec(sql + "COMMIT;");
        agent = std::make_unique<NServiceInterface>(platform::inetAddr("127.0.0.1"),
                                                    service.agentPort());
    }

    sim::ServiceSimulator service;
    std::unique_ptr<NServiceInterface> agent;
    bool ok = false;
};

// The boot servers, started once for every benchmark: they keep their
// addresses.
struct BootServers {
    static constexpr int kMost = 4;

    BootServers() {
        for (int s = 0; s < kMost; ++s) {
            sim::BootServerOptions o;
            o.address = testsupport::loopbackAddress(kNet, 1 + s);
            for (int c = 0; c < kOnlinePerServer; ++c) {
                sim::OnlineClient client;
                client.id = static_cast<std::uint64_t>(s * kOnlinePerServer + c + 1);
                client.name = machineName((s * kOnlinePerServer + c) % kMachines);
                o.clients.push_back(client);
            }
            servers.push_back(std::make_unique<sim::BootServer>(o));
            ok = ok && servers.back()->start();
            addresses.push_back(o.address);
        }
    }

    std::vector<std::unique_ptr<sim::BootServer>> servers;
    std::vector<std::string> addresses;
    bool ok = true;
};

struct Fixture {
    Fixture(const BootServers& boot, int serverCount) {
        const std::vector<std::string> listed(boot.addresses.begin(),
                                              boot.addresses.begin() + serverCount);
        all = std::make_unique<ListingService>(listed);
        none = std::make_unique<ListingService>(std::vector<std::string>{});
        ok = boot.ok && all->ok && none->ok;
        for (const std::string& address : listed) {
            one.push_back(std::make_unique<ListingService>(std::vector<std::string>{address}));
            ok = ok && one.back()->ok;
        }
        for (int i = 0; i < kMachines; ++i) {
            const std::string name = machineName(i);
            machines.insert(std::wstring(name.begin(), name.end()));
        }
    }

    std::unique_ptr<ListingService> all;
    std::unique_ptr<ListingService> none;
    std::vector<std::unique_ptr<ListingService>> one;
    MachineSet machines;
    bool ok = true;
};

Fixture& fixture(int serverCount) {
    static BootServers boot;
    static std::map<int, std::unique_ptr<Fixture>> fixtures;
    std::unique_ptr<Fixture>& f = fixtures[serverCount];
    if (!f) {
        f = std::make_unique<Fixture>(boot, serverCount);
    }
    return *f;
}

using Clock = std::chrono::steady_clock;

// Seconds of one whole count through `service`; negative when it does not
// count `groups` groups.
double timedCount(ListingService& service, const MachineSet& machines, int groups) {
    OnlineCountMap online;
    const auto start = Clock::now();
    const int counted = service.agent->GetOnlineCountPerGroup(online, machines);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    benchmark::DoNotOptimize(online);
    return counted == groups ? seconds : -1;
}

void BM_OnlineCount(benchmark::State& state) {
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    if (!f.ok) {
        state.SkipWithError("cannot serve on loopback");
        return;
    }
    double whole = 0;
    double floor = 0;
    double inTurn = 0;
    for (auto _ : state) {
        const double all = timedCount(*f.all, f.machines, kGroups);
        const double none = timedCount(*f.none, f.machines, 0);
        bool counted = all >= 0 && none >= 0;
        double each = 0;
        for (auto& one : f.one) {
            const double seconds = timedCount(*one, f.machines, kGroups);
            counted = counted && seconds >= 0;
            each += seconds - none;
        }
        if (!counted) {
            state.SkipWithError("a count is not whole");
            return;
        }
        state.SetIterationTime(all);
        whole += all;
        floor += none;
        inTurn += each;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["floor_ms"] = floor / n * 1000;
    state.counters["in_turn_servers_ms"] = inTurn / n * 1000;
    state.counters["side_by_side_servers_ms"] = (whole - floor) / n * 1000;
    state.counters["side_by_side_ratio"] = (whole - floor) / inTurn;
}
BENCHMARK(BM_OnlineCount)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->MinTime(2)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv);
}
