// One whole refresh of the console (the steps of a timer tick) over 10,000
// machines with 1,000 pending changes, in 200 groups with two boot servers
// (and, for the whole refresh, also in 20 groups with one; for it and the
// merge also with 1% of the machines without a hardware row), against
// servers that answer from replies kept in memory.
//
//   BM_WholeRefreshNextToFloor  the tick, and in turn the floor: the same
//                               requests and replies on kept blocking
//                               connections
//   BM_RefreshSteps             the refresh's read and show steps one by one
//   BM_MergeAndModel            the merge of one refresh and the model reset
#include "RefreshFixture.h"

#include "app/Globals.h"
#include "app/RefreshMerge.h"
#include "service/NServiceInterface.h"
#include "views/HardwareModel.h"

#include <arpa/inet.h>
#include <sys/resource.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <chrono>

namespace {

using namespace refreshbench;
using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// CPU seconds the calling thread has used, in user mode and in the kernel:
// the console's share of a tick, the servers' threads not counted.
struct ThreadCpu {
    double user = 0;
    double system = 0;
};

ThreadCpu threadCpu() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    const auto secondsOf = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    return ThreadCpu{secondsOf(usage.ru_utime), secondsOf(usage.ru_stime)};
}

// The recorded exchanges of every server on its kept connection.
bool runFloor(Fixture& f, const std::vector<int>& kept, std::string& reply) {
    for (std::size_t s = 0; s < f.servers.size(); ++s) {
        for (const std::string& request : f.requests[s]) {
            if (!exchange(kept[s], request, reply)) {
                return false;
            }
        }
    }
    return true;
}

// Argument 0: kManyGroups; 1: kFewGroups; 2: kSomeWithoutHardware.
const Shape& shapeOf(const benchmark::State& state) {
    static const Shape shapes[] = {kManyGroups, kFewGroups, kSomeWithoutHardware};
    return shapes[state.range(0)];
}

void BM_WholeRefreshNextToFloor(benchmark::State& state) {
    Fixture& f = fixture(shapeOf(state));
    if (f.hardwareRows != kMachines) {
        state.SkipWithError("the recorded refresh did not show every machine");
        return;
    }
    brRigWatch window;
    f.useServers();
    std::vector<int> kept;
    for (const auto& s : f.servers) {
        kept.push_back(connectTo(s->address(), s->port()));
    }
    std::string reply;
    double refreshSeconds = 0;
    double floorSeconds = 0;
    ThreadCpu cpu;
    ThreadCpu floorCpu;  // what the same exchanges alone cost this thread
    std::int64_t refreshes = 0;
    for (auto _ : state) {
        const ThreadCpu floorStart = threadCpu();
        const auto start = Clock::now();
        if (!runFloor(f, kept, reply)) {
            state.SkipWithError("floor exchange failed");
            break;
        }
        const auto middle = Clock::now();
        const ThreadCpu cpuStart = threadCpu();
        floorCpu.user += cpuStart.user - floorStart.user;
        floorCpu.system += cpuStart.system - floorStart.system;
        brRigWatchTestAccess::tick(window);
        const ThreadCpu cpuEnd = threadCpu();
        cpu.user += cpuEnd.user - cpuStart.user;
        cpu.system += cpuEnd.system - cpuStart.system;
        const auto end = Clock::now();
        floorSeconds += seconds(start, middle);
        refreshSeconds += seconds(middle, end);
        ++refreshes;
        state.SetIterationTime(seconds(middle, end));
    }
    for (const int fd : kept) {
        ::close(fd);
    }
    if (brRigWatchTestAccess::model(window)->rowCount() != kMachines) {
        state.SkipWithError("the refresh did not show every machine");
        return;
    }
    if (refreshes > 0) {
        state.counters["refresh_ms"] = refreshSeconds / refreshes * 1e3;
        state.counters["refresh_cpu_ms"] = (cpu.user + cpu.system) / refreshes * 1e3;
        state.counters["cpu_user_ms"] = cpu.user / refreshes * 1e3;
        state.counters["cpu_kernel_ms"] = cpu.system / refreshes * 1e3;
        state.counters["floor_ms"] = floorSeconds / refreshes * 1e3;
        state.counters["floor_cpu_user_ms"] = floorCpu.user / refreshes * 1e3;
        state.counters["floor_cpu_kernel_ms"] = floorCpu.system / refreshes * 1e3;
        state.counters["ratio_to_floor"] = refreshSeconds / floorSeconds;
        state.counters["requests"] = static_cast<double>(f.requestCount);
        state.counters["reply_kB"] = static_cast<double>(f.replyBytes) / 1024.0;
    }
}

// The SQL text of a request, as ASCII.
std::string statementOf(const std::string& request) {
    std::string text;
    for (std::size_t i = 44; i + 1 < request.size(); i += 2) {
        text.push_back(request[i]);
    }
    return text;
}

enum Step { kMachinesStep, kGroupsStep, kHardwareStep };

Step stepOf(const Fixture& f, std::size_t server, const std::string& request) {
    if (server == f.bootCount + 1) {
        return kMachinesStep;
    }
    if (f.isBootServer(server)) {
        return kGroupsStep;
    }
    const std::string sql = statementOf(request);
    const bool hardware = sql.find("from tClient A") != std::string::npos ||
                          sql.find("from tClientChange") != std::string::npos ||
                          sql.find("left join tGroup B") != std::string::npos;
    return hardware ? kHardwareStep : kGroupsStep;
}

// Seconds of the floor's exchanges of each step, over `rounds` rounds.
std::vector<double> floorPerStep(Fixture& f, int rounds) {
    std::vector<double> perStep(3, 0.0);
    std::vector<int> kept;
    for (const auto& s : f.servers) {
        kept.push_back(connectTo(s->address(), s->port()));
    }
    std::string reply;
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t s = 0; s < f.servers.size(); ++s) {
            for (const std::string& request : f.requests[s]) {
                const auto start = Clock::now();
                exchange(kept[s], request, reply);
                perStep[stepOf(f, s, request)] += seconds(start, Clock::now());
            }
        }
    }
    for (const int fd : kept) {
        ::close(fd);
    }
    return perStep;
}

void BM_RefreshSteps(benchmark::State& state) {
    using Access = brRigWatchTestAccess;
    Fixture& f = fixture();
    brRigWatch window;
    f.useServers();
    // The window keeps the machines of this tick: the replays answer each
    // refresh alike, so the show steps below find the set that was read.
    Access::tick(window);
    const int floorRounds = 5;
    const std::vector<double> floor = floorPerStep(f, floorRounds);
    double machines = 0, groups = 0, hardware = 0, shown = 0;
    std::int64_t runs = 0;
    for (auto _ : state) {
        MachineSet machineSet;
        Access::GroupAnswer groupAnswer;
        Access::HardwareAnswer hardwareAnswer;
        // The refresh's steps in its own order: every read, then every show.
        const auto t0 = Clock::now();
        const bool read = Access::readMachines(window, machineSet);
        const auto t1 = Clock::now();
        const bool readGroups = Access::readGroups(window, machineSet, groupAnswer);
        const auto t2 = Clock::now();
        const bool readHardware = Access::readHardware(window, machineSet, hardwareAnswer);
        const auto t3 = Clock::now();
        Access::showGroups(window, groupAnswer);
        const auto t4 = Clock::now();
        Access::showHardware(window, hardwareAnswer);
        const auto t5 = Clock::now();
        if (!read || !readGroups || !readHardware) {
            state.SkipWithError("a query failed");
            return;
        }
        machines += seconds(t0, t1);
        groups += seconds(t1, t2) + seconds(t3, t4);
        hardware += seconds(t2, t3) + seconds(t4, t5);
        shown += seconds(t3, t5);
        ++runs;
        state.SetIterationTime(seconds(t0, t5));
    }
    if (runs > 0) {
        state.counters["machines_ms"] = machines / runs * 1e3;
        state.counters["groups_ms"] = groups / runs * 1e3;
        state.counters["hardware_ms"] = hardware / runs * 1e3;
        state.counters["show_ms"] = shown / runs * 1e3;
        state.counters["machines_floor_ms"] = floor[kMachinesStep] / floorRounds * 1e3;
        state.counters["groups_floor_ms"] = floor[kGroupsStep] / floorRounds * 1e3;
        state.counters["hardware_floor_ms"] = floor[kHardwareStep] / floorRounds * 1e3;
    }
}

void BM_MergeAndModel(benchmark::State& state) {
    const Shape& shape = shapeOf(state);
    Fixture& f = fixture(shape);
    NServiceInterface agent(inet_addr("127.0.0.1"), f.agent().port());
    NServiceInterface machineService(inet_addr("127.0.0.1"), f.machines().port());
    MachineSet machines;
    machineService.GetMachines(machines);
    HardwareMap accepted;
    HardwareMap changes;
    ClientGroupMap clientGroups;
    agent.GetClientHardware(accepted, machines);
    agent.GetHardwareChanges(changes, machines);
    agent.GetClientGroups(clientGroups);
    if (accepted.size() != static_cast<std::size_t>(machinesWithHardware(shape)) ||
        changes.size() != kChanges) {
        state.SkipWithError("queries failed");
        return;
    }
    const HardwareMap lastChanges = changes;
    HardwareModel model;
    double mergeSeconds = 0;
    double unlistedSeconds = 0;
    double modelSeconds = 0;
    std::int64_t runs = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        RefreshMerge merge;
        mergeHardware(accepted, changes, lastChanges, merge);
        const auto rowsMade = Clock::now();
        appendMachinesWithoutHardware(accepted, machines, clientGroups, merge);
        const auto merged = Clock::now();
        model.setItems(std::move(merge.rows));
        model.refilter();
        const auto end = Clock::now();
        state.SetIterationTime(seconds(start, end));
        mergeSeconds += seconds(start, rowsMade);
        unlistedSeconds += seconds(rowsMade, merged);
        modelSeconds += seconds(merged, end);
        ++runs;
        if (merge.changedCount != kChanges || model.rowCount() != kMachines) {
            state.SkipWithError("unexpected merge");
            break;
        }
    }
    if (runs > 0) {
        state.counters["merge_ms"] = mergeSeconds / runs * 1e3;
        state.counters["unlisted_ms"] = unlistedSeconds / runs * 1e3;
        state.counters["model_ms"] = modelSeconds / runs * 1e3;
    }
}

BENCHMARK(BM_WholeRefreshNextToFloor)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_RefreshSteps)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_MergeAndModel)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
