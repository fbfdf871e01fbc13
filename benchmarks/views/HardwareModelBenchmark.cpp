// setItems + refilter and sort of the hardware model over 100,000 records, a
// tenth of them changed, next to the floor of the model's design: a stable
// sort of keys extracted beforehand, block by block. Memory: bytes the model
// allocates per record.

#include "views/HardwareModel.h"

#include "BenchmarkRun.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QStringView>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <random>

namespace {

// Bytes held in blocks from operator new, and the most held since the last
// resetPeak(). Each block carries its size in front of it.
std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};
constexpr std::size_t kHeader = alignof(std::max_align_t);

void resetPeak() {
    g_peak = g_live.load();
}

}  // namespace

void* operator new(std::size_t size) {
    auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (!block) {
        throw std::bad_alloc();
    }
    *reinterpret_cast<std::size_t*>(block) = size;
    const std::size_t live = g_live.fetch_add(size) + size;
    if (live > g_peak) {
        g_peak = live;
    }
    return block + kHeader;
}
void operator delete(void* p) noexcept {
    if (p) {
        auto* block = static_cast<unsigned char*>(p) - kHeader;
        g_live.fetch_sub(*reinterpret_cast<std::size_t*>(block));
        std::free(block);
    }
}
void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    operator delete(p);
}

namespace {

using Record = HardwareModel::Record;
using Records = std::vector<Record>;

constexpr int kRecords = 100000;

struct Memory {
    std::size_t retained;  // still held after `f`
    std::size_t peak;      // most held above the start while `f` ran
};
template <typename F>
Memory memoryOf(F&& f) {
    const std::size_t before = g_live;
    resetPeak();
    f();
    return Memory{g_live - before, g_peak - before};
}

std::size_t g_recordBytes = 0;

const Records& records() {
    static const Records all = [] {
        Records r;
        g_recordBytes =
            memoryOf([&] {
                std::mt19937 random(42);
                const wchar_t* boards[] = {L"ASUS PRIME B450M-A", L"MSI B550-A PRO",
                                           L"GIGABYTE B660M DS3H", L"ASRock H610M-HDV"};
                const wchar_t* cpus[] = {L"Intel(R) Core(TM) i5-12400F", L"AMD Ryzen 5 5600X",
                                         L"Intel(R) Core(TM) i7-12700"};
                r.reserve(kRecords);
                for (int i = 0; i < kRecords; ++i) {
                    auto info = std::make_shared<HardwareInfo>();
                    info->name = L"PC-" + std::to_wstring(100000 + random() % 900000);
                    const int group = int(random() % 50);
                    info->groupId = std::to_wstring(group);
                    info->groupName = L"Hall " + std::to_wstring(group);
                    info->mainboard = boards[random() % 4];
                    info->cpu = cpus[random() % 3];
                    info->memory = L"16 GB";
                    info->display = L"NVIDIA GeForce RTX 3060";
                    info->resolution = L"1920*1080";
                    info->refreshRate = L"144";
                    info->netSpeed = 1000;
                    info->cpuTemperature = int(random() % 60) + 30;
                    info->cpuTemperatureMax = 95;
                    info->modifyTime = 1700000000u + random() % 10000000u;
                    if (i % 10 == 0) {
                        info->newCpu = L"Intel(R) Core(TM) i9-13900K";
                        info->changeTime = info->modifyTime + 60;
                    }
                    r.push_back(std::move(info));
                }
            }).retained;
        return r;
    }();
    return all;
}

// The model's shown rows before any sort: changed records, then the others,
// in the order given.
Records unsortedRows() {
    Records rows;
    for (const Record& r : records()) {
        if (r->isChanged()) {
            rows.push_back(r);
        }
    }
    for (const Record& r : records()) {
        if (!r->isChanged()) {
            rows.push_back(r);
        }
    }
    return rows;
}

// The model's memory beside the records it shares: what it keeps, and its
// peak while it sorts, per record. Qt strings are not counted (they use
// malloc); the model keeps none per record.
void reportMemory(benchmark::State& state, int column) {
    const Records& all = records();
    HardwareModel model;
    model.sort(column, Qt::AscendingOrder);
    const Memory memory = memoryOf([&] {
        model.setItems(all);
        model.refilter();
    });
    state.counters["model_bytes_per_record"] = double(memory.retained) / kRecords;
    state.counters["model_peak_bytes_per_record"] = double(memory.peak) / kRecords;
    state.counters["record_bytes"] = double(g_recordBytes) / kRecords;
}

void BM_SetItemsRefilter(benchmark::State& state) {
    const int column = int(state.range(0));
    reportMemory(state, column);
    HardwareModel model;
    model.sort(column, Qt::AscendingOrder);
    const Records& all = records();
    for (auto _ : state) {
        state.PauseTiming();
        model.setItems({});
        model.refilter();
        state.ResumeTiming();
        model.setItems(all);
        model.refilter();
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(BM_SetItemsRefilter)->Arg(11)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_Sort(benchmark::State& state) {
    const int column = int(state.range(0));
    const auto order = state.range(1) ? Qt::DescendingOrder : Qt::AscendingOrder;
    HardwareModel model;
    model.setItems(records());
    for (auto _ : state) {
        state.PauseTiming();
        model.sort(-1, Qt::AscendingOrder);
        model.refilter();
        state.ResumeTiming();
        model.sort(column, order);
    }
}
BENCHMARK(BM_Sort)->Args({11, 0})->Args({11, 1})->Args({0, 0})->Args({0, 1})->Unit(
    benchmark::kMillisecond);

// The floor: the rows' keys extracted beforehand (the name lower-cased
// into one buffer, the time as it is), outside the timing; then the stable
// sort of those keys in each block, changed rows first, as the model sorts.
struct KeyBaseline {
    struct Entry {
        std::uint32_t key;  // the time, or the name's offset in `chars`
        std::uint32_t length;
        int row;
    };

    KeyBaseline(const Records& rows, bool byName) : byName(byName) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const HardwareInfo& h = *rows[i];
            if (h.isChanged()) {
                ++changed;
            }
            if (byName) {
                const QString lower = QString::fromStdWString(h.name).toLower();
                const auto offset = static_cast<std::uint32_t>(chars.size());
                chars.insert(chars.end(), lower.utf16(), lower.utf16() + lower.size());
                start.push_back(
                    Entry{offset, static_cast<std::uint32_t>(lower.size()), static_cast<int>(i)});
            } else {
                start.push_back(Entry{h.modifyTime, 0, static_cast<int>(i)});
            }
        }
    }

    void sort() {
        const char16_t* base = chars.data();
        const auto view = [base](const Entry& e) {
            return QStringView(base + e.key, static_cast<qsizetype>(e.length));
        };
        for (const auto& [first, last] :
             {std::pair<std::size_t, std::size_t>{0, changed}, {changed, entries.size()}}) {
            if (byName) {
                std::stable_sort(entries.begin() + first, entries.begin() + last,
                                 [&](const Entry& a, const Entry& b) { return view(a) < view(b); });
            } else {
                std::stable_sort(entries.begin() + first, entries.begin() + last,
                                 [](const Entry& a, const Entry& b) { return a.key < b.key; });
            }
        }
        benchmark::DoNotOptimize(entries.data());
    }

    bool byName;
    std::size_t changed = 0;
    std::vector<char16_t> chars;
    std::vector<Entry> start;
    std::vector<Entry> entries;
};

// The model's sort and the floor in turn, one of each per iteration, so that
// a change of load reaches both sides of "ratio" (the model's time over the
// floor's).
void BM_SortNextToKeyFloor(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const int column = int(state.range(0));
    HardwareModel model;
    model.setItems(records());
    model.sort(-1, Qt::AscendingOrder);
    model.refilter();
    KeyBaseline floor(unsortedRows(), column == 0);
    Clock::duration modelTime{};
    Clock::duration floorTime{};
    for (auto _ : state) {
        state.PauseTiming();
        model.sort(-1, Qt::AscendingOrder);
        model.refilter();
        floor.entries = floor.start;
        state.ResumeTiming();
        const Clock::time_point t0 = Clock::now();
        model.sort(column, Qt::AscendingOrder);
        const Clock::time_point t1 = Clock::now();
        floor.sort();
        const Clock::time_point t2 = Clock::now();
        modelTime += t1 - t0;
        floorTime += t2 - t1;
        state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
    }
    const double n = static_cast<double>(state.iterations());
    const double modelMs = std::chrono::duration<double, std::milli>(modelTime).count();
    const double floorMs = std::chrono::duration<double, std::milli>(floorTime).count();
    state.counters["model_ms"] = modelMs / n;
    state.counters["floor_ms"] = floorMs / n;
    state.counters["ratio"] = floorMs > 0 ? modelMs / floorMs : 0;
}
BENCHMARK(BM_SortNextToKeyFloor)->Arg(11)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv);
}
