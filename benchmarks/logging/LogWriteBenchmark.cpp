// WriteLog against plain appending writes of the same UTF-16LE bytes: each
// alone, and both in turn with the ratio of their times, the logger's
// overhead per line.
#include "TempDir.h"
#include "common/Utf.h"
#include "logging/Logger.h"
#include "platform/AppendFile.h"

#include "BenchmarkRun.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <string>

namespace {

const wchar_t kFormat[] = L"refresh %d: machine %ls changed its %ls";
const wchar_t kLine[] =
    L"12:34:56 [Info] refresh 42: machine PC-0042 changed its display adapter\r\n";

void BM_WriteLog(benchmark::State& state) {
    testsupport::TempDir dir;
    testsupport::ScopedExecutableDir exe(dir.path());
    liblog::CLogger* logger = liblog::CreateLogger(L"bench", nullptr, false, 30);
    liblog::WriteLog(logger, liblog::Info, L"open");
    for (auto _ : state) {
        liblog::WriteLog(logger, liblog::Info, kFormat, 42, L"PC-0042", L"display adapter");
    }
    state.SetBytesProcessed(state.iterations() * (sizeof kLine / sizeof kLine[0] - 1) * 2);
    liblog::DestroyLogger(&logger);
}
BENCHMARK(BM_WriteLog);

void BM_RawWrite(benchmark::State& state) {
    testsupport::TempDir dir;
    std::string bytes;
    utf::appendUtf16Le(bytes, kLine);
    platform::AppendFile file;
    if (!file.open(dir.file("raw.log"), "\xFF\xFE", 2)) {
        state.SkipWithError("cannot open the file");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(file.write(bytes.data(), bytes.size()));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_RawWrite);

// Both in turn, one line each per iteration, so that a change of load on the
// machine reaches both sides alike; "ratio" is WriteLog's time over the raw
// write's.
void BM_WriteLogToRawRatio(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    testsupport::TempDir dir;
    testsupport::ScopedExecutableDir exe(dir.path());
    liblog::CLogger* logger = liblog::CreateLogger(L"bench", nullptr, false, 30);
    liblog::WriteLog(logger, liblog::Info, L"open");
    std::string bytes;
    utf::appendUtf16Le(bytes, kLine);
    platform::AppendFile file;
    if (!file.open(dir.file("raw.log"), "\xFF\xFE", 2)) {
        state.SkipWithError("cannot open the file");
        liblog::DestroyLogger(&logger);
        return;
    }
    Clock::duration logTime{};
    Clock::duration rawTime{};
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        liblog::WriteLog(logger, liblog::Info, kFormat, 42, L"PC-0042", L"display adapter");
        const Clock::time_point t1 = Clock::now();
        benchmark::DoNotOptimize(file.write(bytes.data(), bytes.size()));
        const Clock::time_point t2 = Clock::now();
        logTime += t1 - t0;
        rawTime += t2 - t1;
        state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
    }
    const double n = static_cast<double>(state.iterations());
    const double logNs = std::chrono::duration<double, std::nano>(logTime).count();
    const double rawNs = std::chrono::duration<double, std::nano>(rawTime).count();
    state.counters["log_ns"] = logNs / n;
    state.counters["raw_ns"] = rawNs / n;
    state.counters["ratio"] = rawNs > 0 ? logNs / rawNs : 0;
    liblog::DestroyLogger(&logger);
}
BENCHMARK(BM_WriteLogToRawRatio)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv);
}
