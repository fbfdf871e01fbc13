// WriteLog against plain appending writes of the same UTF-16LE bytes; the
// ratio of the two times is the logger's overhead per line.
#include "TempDir.h"
#include "common/Utf.h"
#include "logging/Logger.h"
#include "platform/AppendFile.h"

#include <benchmark/benchmark.h>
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

}  // namespace

BENCHMARK_MAIN();
