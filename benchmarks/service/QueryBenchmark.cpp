// GetClientHardware over 10,000 machines on loopback, against a server that
// answers from pages prepared in memory, next to the floor: a plain blocking
// request and reply of the same bytes on one kept connection. The server's
// work is the same in both.
#include "PageServer.h"
#include "service/NServiceInterface.h"
#include "service/Package.h"
#include "service/SocketPool.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

constexpr int kMachines = 10000;
constexpr int kPages = kMachines / QUERY_PAGE_SIZE + 1;  // the last one comes back empty

const char kStatement[] =
    "select A.name,C.name,C.id,A.mainboard,A.cpu,A.memory,A.display,A.modifytime,A.resolution,"
    "A.refresh,A.netspeed,D.cpu,D.cpuMax,D.display,D.displayMax from tClient A  left join "
    "tClientGroup B on A.name=B.name left join tClientTemperature D on B.name=D.name left join "
    "tGroup C on B.groupid=C.id order by modifytime limit 50 offset %d;";

std::u16string ascii16(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

std::string machineName(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "PC-%05d", i);
    return name;
}

struct Fixture {
    Fixture() {
        std::vector<std::string> pages;
        for (int first = 0; first < kMachines; first += QUERY_PAGE_SIZE) {
            std::string body;
            for (int row = first; row < first + QUERY_PAGE_SIZE; ++row) {
                // Rows come by time; the names follow no order of their own.
                const int i = static_cast<int>((row * 7919LL) % kMachines);
                appendText(body, ascii16(machineName(i)));
                appendText(body, ascii16("Hall " + std::to_string(i % 20)));
                appendText(body, ascii16(std::to_string(i % 20)));
                appendText(body, u"ASUS PRIME B660M-K D4");
                appendText(body, u"12th Gen Intel(R) Core(TM) i5-12400F");
                appendText(body, u"16 GB");
                appendText(body, u"NVIDIA GeForce RTX 3060");
                appendInt(body, 1700000000u + static_cast<std::uint32_t>(row));
                appendText(body, u"1920*1080");
                appendText(body, u"144");
                appendInt(body, 1000);
                appendInt(body, 45);
                appendInt(body, 80);
                appendInt(body, 50);
                appendInt(body, 85);
            }
            pages.push_back(resultPage(QUERY_PAGE_SIZE, 15, body));
            pageBytes += pages.back().size();
        }
        pageBytes /= pages.size();
        server = std::make_unique<PageServer>(std::move(pages), resultPage(0, 15, ""));
        for (int i = 0; i < kMachines; ++i) {
            const std::string n = machineName(i);
            machines.insert(std::wstring(n.begin(), n.end()));
        }
        for (int p = 0; p < kPages; ++p) {
            char sql[400];
            const int n = std::snprintf(sql, sizeof sql, kStatement, p * QUERY_PAGE_SIZE);
            std::string body;
            appendText(body, ascii16(std::string(sql, static_cast<std::size_t>(n))));
            std::string request = resultPage(0, 0, "").substr(0, 40) + body;
            request[4] = static_cast<char>(request.size() & 0xFF);
            request[5] = static_cast<char>(request.size() >> 8);
            requests.push_back(request);
        }
    }

    std::unique_ptr<PageServer> server;
    MachineSet machines;
    std::vector<std::string> requests;
    std::size_t pageBytes = 0;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

double floorSecondsPerPage = 0;

void BM_PlainRequestReplyFloor(benchmark::State& state) {
    Fixture& f = fixture();
    const int fd = connectBlocking(f.server->port());
    std::string reply;
    double seconds = 0;
    std::int64_t pages = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (const std::string& request : f.requests) {
            if (!requestReply(fd, request, reply)) {
                state.SkipWithError("exchange failed");
                break;
            }
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        pages += kPages;
        benchmark::DoNotOptimize(reply.data());
    }
    closeFd(fd);
    floorSecondsPerPage = seconds / static_cast<double>(pages);
    state.counters["us_per_page"] = floorSecondsPerPage * 1e6;
    state.counters["bytes_per_page"] = static_cast<double>(f.pageBytes);
}

// Time per page, and its ratio to the floor once the floor has run.
void reportPerPage(benchmark::State& state, double seconds, std::int64_t pages) {
    const double perPage = seconds / static_cast<double>(pages);
    state.counters["us_per_page"] = perPage * 1e6;
    if (floorSecondsPerPage > 0) {
        state.counters["ratio_to_floor"] = perPage / floorSecondsPerPage;
    }
}

// Into the map of the previous run, which the query empties first.
void BM_GetClientHardware(benchmark::State& state) {
    Fixture& f = fixture();
    NServiceInterface client(inet_addr("127.0.0.1"), f.server->port());
    HardwareMap hardware;
    double seconds = 0;
    std::int64_t pages = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!client.GetClientHardware(hardware, f.machines) ||
            hardware.size() != static_cast<std::size_t>(kMachines)) {
            state.SkipWithError("query failed");
            break;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        pages += kPages;
    }
    reportPerPage(state, seconds, pages);
}

// The same into a new map each time, as a caller that keeps no map between
// runs does; the map is destroyed outside the measured time.
void BM_GetClientHardwareIntoEmptyMap(benchmark::State& state) {
    Fixture& f = fixture();
    NServiceInterface client(inet_addr("127.0.0.1"), f.server->port());
    double seconds = 0;
    std::int64_t pages = 0;
    for (auto _ : state) {
        auto hardware = std::make_unique<HardwareMap>();
        const auto start = std::chrono::steady_clock::now();
        if (!client.GetClientHardware(*hardware, f.machines) ||
            hardware->size() != static_cast<std::size_t>(kMachines)) {
            state.SkipWithError("query failed");
            break;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        pages += kPages;
        hardware.reset();
    }
    reportPerPage(state, seconds, pages);
}

// The query and the floor taken in turn, each iteration one of each, so that
// a change of load on a shared machine reaches both sides of the ratio.
void BM_GetClientHardwareNextToFloor(benchmark::State& state) {
    Fixture& f = fixture();
    NServiceInterface client(inet_addr("127.0.0.1"), f.server->port());
    const int fd = connectBlocking(f.server->port());
    HardwareMap hardware;
    std::string reply;
    double querySeconds = 0;
    double floorSeconds = 0;
    std::int64_t pages = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (const std::string& request : f.requests) {
            if (!requestReply(fd, request, reply)) {
                state.SkipWithError("exchange failed");
                break;
            }
        }
        const auto middle = std::chrono::steady_clock::now();
        if (!client.GetClientHardware(hardware, f.machines) ||
            hardware.size() != static_cast<std::size_t>(kMachines)) {
            state.SkipWithError("query failed");
            break;
        }
        const auto end = std::chrono::steady_clock::now();
        floorSeconds += std::chrono::duration<double>(middle - start).count();
        querySeconds += std::chrono::duration<double>(end - middle).count();
        pages += kPages;
    }
    closeFd(fd);
    if (pages > 0) {
        state.counters["us_per_page"] = querySeconds / static_cast<double>(pages) * 1e6;
        state.counters["floor_us_per_page"] = floorSeconds / static_cast<double>(pages) * 1e6;
        state.counters["ratio_to_floor"] = querySeconds / floorSeconds;
    }
}

// The pool's exchange alone, the same requests and replies without reading them.
void BM_PoolRequestOnly(benchmark::State& state) {
    Fixture& f = fixture();
    socket_pool pool(inet_addr("127.0.0.1"), f.server->port(), 2, 0);
    std::unique_ptr<std::uint8_t[]> reply(new std::uint8_t[PACKAGE_BUFFER_SIZE]);
    double seconds = 0;
    std::int64_t pages = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (const std::string& request : f.requests) {
            std::uint32_t capacity = PACKAGE_BUFFER_SIZE;
            if (pool.request(request.data(), static_cast<std::uint32_t>(request.size()),
                             reply.get(), &capacity, 2) != 0) {
                state.SkipWithError("exchange failed");
                break;
            }
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        pages += kPages;
    }
    pool.shutdown();
    reportPerPage(state, seconds, pages);
}

// The floor runs first: the other ratios refer to it.
BENCHMARK(BM_PlainRequestReplyFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PoolRequestOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GetClientHardware)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GetClientHardwareIntoEmptyMap)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GetClientHardwareNextToFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
