// GetClientHardware over 1,000, 10,000 and 50,000 machines on loopback,
// against a server that answers from pages prepared in memory. Each
// iteration takes, in turn, the floors and the query, so that a change of
// load on a shared machine reaches every side of each ratio:
//   - the same-server floor: a plain blocking request and reply of the same
//     bytes on one kept connection to the same server;
//   - the bare floor: the same against a server that answers the prepared
//     pages in turn without reading the requests' text;
//   - the pool's exchanges alone, the replies not read;
//   - the query into the map of its previous run, and into an empty map;
//   - the query's decoding alone: every page walked and decoded from memory
//     into an empty map, no exchange.
#include "PageServer.h"
#include "Sockets.h"
#include "service/NServiceInterface.h"
#include "service/Package.h"
#include "service/QueryRows.h"
#include "service/SocketPool.h"

#include <arpa/inet.h>
#include "BenchmarkRun.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

namespace {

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
    explicit Fixture(int machineCount)
        : machineCount(machineCount), pageCount(machineCount / QUERY_PAGE_SIZE + 1) {
        std::vector<std::string> pages;
        for (int first = 0; first < machineCount; first += QUERY_PAGE_SIZE) {
            std::string body;
            for (int row = first; row < first + QUERY_PAGE_SIZE; ++row) {
                // Rows come by time; the names follow no order of their own.
                const int i = static_cast<int>((row * 7919LL) % machineCount);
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
        replies = pages;
        server = std::make_unique<PageServer>(pages, resultPage(0, 15, ""));
        bare = std::make_unique<PageServer>(std::move(pages), resultPage(0, 15, ""),
                                            PageServer::Choice::InTurn);
        for (int i = 0; i < machineCount; ++i) {
            const std::string n = machineName(i);
            machines.insert(std::wstring(n.begin(), n.end()));
        }
        for (int p = 0; p < pageCount; ++p) {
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

    int machineCount;
    int pageCount;
    std::unique_ptr<PageServer> server;
    std::unique_ptr<PageServer> bare;
    MachineSet machines;
    std::vector<std::string> requests;
    std::vector<std::string> replies;  // the full pages
    std::size_t pageBytes = 0;
};

Fixture& fixture(int machineCount) {
    static std::map<int, std::unique_ptr<Fixture>> fixtures;
    std::unique_ptr<Fixture>& f = fixtures[machineCount];
    if (!f) {
        f = std::make_unique<Fixture>(machineCount);
    }
    return *f;
}

using Clock = std::chrono::steady_clock;

// Every page's request and reply on the blocking connection `fd`.
bool plainExchanges(const Fixture& f, int fd, std::string& reply) {
    for (const std::string& request : f.requests) {
        if (!requestReply(fd, request, reply)) {
            return false;
        }
    }
    return true;
}

bool poolExchanges(const Fixture& f, socket_pool& pool, std::vector<std::uint8_t>& reply) {
    for (const std::string& request : f.requests) {
        std::uint32_t length = 0;
        if (pool.request(request.data(), static_cast<std::uint32_t>(request.size()), reply, &length,
                         2) != 0) {
            return false;
        }
    }
    return true;
}

// What GetClientHardware does with the pages once they are in.
bool decodeAll(const Fixture& f, HardwareMap& out) {
    for (const std::string& page : f.replies) {
        PackageReader reader(reinterpret_cast<const std::uint8_t*>(page.data()), page.size());
        const int count = queryrows::readPageHead(reader, queryrows::kClientHardwareColumns);
        if (count < 0 ||
            queryrows::walkRows(reader, queryrows::kClientHardwareCells, count) != count) {
            return false;
        }
        for (int row = 0; row < count; ++row) {
            queryrows::applyClientHardwareRow(reader, f.machines, out);
        }
    }
    return true;
}

void BM_GetClientHardware(benchmark::State& state) {
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    NServiceInterface client(inet_addr("127.0.0.1"), f.server->port());
    socket_pool pool(inet_addr("127.0.0.1"), f.server->port(), 2, 0);
    std::vector<std::uint8_t> poolReply(PACKAGE_BUFFER_SIZE);
    const int fd = connectBlocking(f.server->port());
    const int bareFd = connectBlocking(f.bare->port());
    const auto size = static_cast<std::size_t>(f.machineCount);
    HardwareMap reused;
    std::string reply;
    // Same-server floor, bare floor, pool, query into the previous map, into
    // an empty one, decoding alone. Each map into an empty one is freed just
    // before its pass, outside the time, as a refresh frees the last one:
    // every pass that allocates finds the heap as the others do.
    Clock::duration spent[6] = {};
    auto fresh = std::make_unique<HardwareMap>();
    auto decoded = std::make_unique<HardwareMap>();
    for (auto _ : state) {
        Clock::duration iteration{};
        auto timed = [&](int i, auto&& pass) {
            const Clock::time_point start = Clock::now();
            const bool ok = pass();
            const Clock::duration d = Clock::now() - start;
            spent[i] += d;
            iteration += d;
            return ok;
        };
        bool ok = timed(0, [&] { return plainExchanges(f, fd, reply); }) &&
                  timed(1, [&] { return plainExchanges(f, bareFd, reply); }) &&
                  timed(2, [&] { return poolExchanges(f, pool, poolReply); }) &&
                  timed(3, [&] { return client.GetClientHardware(reused, f.machines); });
        fresh = std::make_unique<HardwareMap>();
        ok = ok && timed(4, [&] { return client.GetClientHardware(*fresh, f.machines); });
        decoded = std::make_unique<HardwareMap>();
        ok = ok && timed(5, [&] { return decodeAll(f, *decoded); });
        if (!ok || reused.size() != size || fresh->size() != size || decoded->size() != size) {
            state.SkipWithError("exchange or query failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(iteration).count());
    }
    bench::closeFd(fd);
    bench::closeFd(bareFd);
    pool.shutdown();
    const double pages = static_cast<double>(state.iterations()) * f.pageCount;
    if (pages == 0) {
        return;
    }
    double us[6];
    for (int i = 0; i < 6; ++i) {
        us[i] = std::chrono::duration<double, std::micro>(spent[i]).count() / pages;
    }
    state.counters["floor_us_per_page"] = us[0];
    state.counters["bare_us_per_page"] = us[1];
    state.counters["pool_us_per_page"] = us[2];
    state.counters["us_per_page"] = us[4];
    state.counters["reused_us_per_page"] = us[3];
    state.counters["us_per_row"] = us[4] / QUERY_PAGE_SIZE;
    state.counters["decode_us_per_page"] = us[5];
    state.counters["ratio_to_floor"] = us[4] / us[0];
    state.counters["reused_ratio_to_floor"] = us[3] / us[0];
    state.counters["ratio_to_bare"] = us[4] / us[1];
    state.counters["floor_to_bare"] = us[0] / us[1];
    state.counters["pool_to_floor"] = us[2] / us[0];
    state.counters["bytes_per_page"] = static_cast<double>(f.pageBytes);
}
BENCHMARK(BM_GetClientHardware)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->MinTime(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv);
}
