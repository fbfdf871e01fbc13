// GetOnlineCountPerGroup as a normal refresh runs it: the service's client
// groups of 200 known machines and its list of live boot servers (1, 2 and
// 4, each with 50 of the machines online), all on loopback. Each iteration is
// one whole count: the two service queries and every boot server's id and
// info requests on new connections.
#include "BenchmarkRun.h"
#include "Loopback.h"
#include "platform/Inet.h"
#include "service/NServiceInterface.h"
#include "simulator/BootServer.h"
#include "simulator/ServiceSimulator.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kMachines = 200;
constexpr int kOnlinePerServer = 50;
// The loopback net of this benchmark's boot servers.
constexpr int kNet = 250;

std::string machineName(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "PC-%03d", i);
    return name;
}

struct Fixture {
    explicit Fixture(int serverCount) {
        ok = service.start();
        std::string sql = "BEGIN;\n";
        for (int i = 0; i < kMachines; ++i) {
            const std::string name = machineName(i);
            machines.insert(std::wstring(name.begin(), name.end()));
            sql += "INSERT INTO tClientGroup VALUES ('" + machineName(i) + "', 'g" +
                   std::to_string(i % 10) + "');\n";
        }
        for (int s = 0; s < serverCount; ++s) {
            sim::BootServerOptions o;
            o.address = testsupport::loopbackAddress(kNet, 1 + s);
            for (int c = 0; c < kOnlinePerServer; ++c) {
                sim::OnlineClient client;
                client.id = static_cast<std::uint64_t>(s * kOnlinePerServer + c + 1);
                client.name = machineName(s * kOnlinePerServer + c);
                o.clients.push_back(client);
            }
            sql += "INSERT INTO tServerIpMng VALUES (" +
                   std::to_string(platform::inetAddr(o.address.c_str())) + ", 1);\n";
            servers.push_back(std::make_unique<sim::BootServer>(o));
            ok = ok && servers.back()->start();
        }
        ok = ok && service.exec(sql + "COMMIT;");
        agent = std::make_unique<NServiceInterface>(platform::inetAddr("127.0.0.1"),
                                                    service.agentPort());
    }

    sim::ServiceSimulator service;
    std::vector<std::unique_ptr<sim::BootServer>> servers;
    std::unique_ptr<NServiceInterface> agent;
    MachineSet machines;
    bool ok = false;
};

void BM_OnlineCount(benchmark::State& state) {
    const int serverCount = static_cast<int>(state.range(0));
    Fixture f(serverCount);
    if (!f.ok) {
        state.SkipWithError("cannot serve on loopback");
        return;
    }
    for (auto _ : state) {
        OnlineCountMap online;
        const int groups = f.agent->GetOnlineCountPerGroup(online, f.machines);
        if (groups != 10) {
            state.SkipWithError("the count is not whole");
            return;
        }
        benchmark::DoNotOptimize(online);
    }
    state.counters["servers"] = serverCount;
}
BENCHMARK(BM_OnlineCount)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->MinTime(2)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv);
}
