// Heap held by the console for 10,000 machines (the refresh fixture), above
// the empty console: steady after refreshes, and the peak during one. The
// bytes are those of operator new, counted by usable size.
#include "RefreshFixture.h"

#include <malloc.h>

#include <benchmark/benchmark.h>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::int64_t> g_liveBytes{0};
std::atomic<std::int64_t> g_peakBytes{0};

void* countedAlloc(std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) {
        throw std::bad_alloc();
    }
    const auto bytes = static_cast<std::int64_t>(malloc_usable_size(p));
    const std::int64_t live = g_liveBytes.fetch_add(bytes) + bytes;
    std::int64_t peak = g_peakBytes.load();
    while (live > peak && !g_peakBytes.compare_exchange_weak(peak, live)) {
    }
    return p;
}

void countedFree(void* p) noexcept {
    if (p) {
        g_liveBytes.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)));
        std::free(p);
    }
}

}  // namespace

void* operator new(std::size_t size) {
    return countedAlloc(size);
}
void* operator new[](std::size_t size) {
    return countedAlloc(size);
}
void operator delete(void* p) noexcept {
    countedFree(p);
}
void operator delete[](void* p) noexcept {
    countedFree(p);
}
void operator delete(void* p, std::size_t) noexcept {
    countedFree(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    countedFree(p);
}

namespace {

using namespace refreshbench;

void BM_RefreshMemory(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        auto window = std::make_unique<brRigWatch>();
        f.useServers();
        const std::int64_t baseline = g_liveBytes.load();
        std::int64_t peak = 0;
        // The first tick reports every change; later ones hold the same.
        for (int tick = 0; tick < 3; ++tick) {
            g_peakBytes.store(g_liveBytes.load());
            brRigWatchTestAccess::tick(*window);
            peak = std::max(peak, g_peakBytes.load());
        }
        const std::int64_t steady = g_liveBytes.load();
        state.counters["steady_B_per_machine"] = static_cast<double>(steady - baseline) / kMachines;
        state.counters["peak_B_per_machine"] = static_cast<double>(peak - baseline) / kMachines;
        window.reset();
    }
}

BENCHMARK(BM_RefreshMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
