// setItems + refilter and sort of the hardware model over 100,000 records, a
// tenth of them changed, beside std::stable_sort of the same pointers with
// the same key. Memory: bytes the model allocates per record.

#include "views/HardwareModel.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <algorithm>
#include <atomic>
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

bool textLess(const std::wstring& a, const std::wstring& b) {
    return QString::fromStdWString(a).toLower() < QString::fromStdWString(b).toLower();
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

// Baseline: std::stable_sort of the rows' pointers, the key read through
// each pointer at every comparison.
void BM_StableSortBaseline(benchmark::State& state) {
    const int column = int(state.range(0));
    const Records start = unsortedRows();
    Records rows;
    for (auto _ : state) {
        state.PauseTiming();
        rows = start;
        state.ResumeTiming();
        if (column == 11) {
            std::stable_sort(rows.begin(), rows.end(), [](const Record& a, const Record& b) {
                return a->modifyTime < b->modifyTime;
            });
        } else {
            std::stable_sort(rows.begin(), rows.end(), [](const Record& a, const Record& b) {
                return textLess(a->name, b->name);
            });
        }
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_StableSortBaseline)->Arg(11)->Arg(0)->Unit(benchmark::kMillisecond);

// For a text column, the field as stored (case-sensitive, no lower-casing):
// what reading through the pointers costs.
void BM_StableSortStoredText(benchmark::State& state) {
    const Records start = unsortedRows();
    Records rows;
    for (auto _ : state) {
        state.PauseTiming();
        rows = start;
        state.ResumeTiming();
        std::stable_sort(rows.begin(), rows.end(),
                         [](const Record& a, const Record& b) { return a->name < b->name; });
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_StableSortStoredText)->Unit(benchmark::kMillisecond);

// Lower bound for a text column: the same stable sort with each pointer's
// lower-cased key made beforehand, outside the timing.
void BM_StableSortPreparedTextKeys(benchmark::State& state) {
    std::vector<std::pair<QString, Record>> start;
    for (const Record& r : unsortedRows()) {
        start.emplace_back(QString::fromStdWString(r->name).toLower(), r);
    }
    std::vector<std::pair<QString, Record>> rows;
    for (auto _ : state) {
        state.PauseTiming();
        rows = start;
        state.ResumeTiming();
        std::stable_sort(rows.begin(), rows.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_StableSortPreparedTextKeys)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
