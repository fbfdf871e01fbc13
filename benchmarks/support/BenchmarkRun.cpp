/*
 * Wraps Google Benchmark's usual run sequence, flagging an unoptimized build on stderr and in the
 * report context before the arguments are parsed.
 */
#include "BenchmarkRun.h"

#include <benchmark/benchmark.h>
#include <cstdio>

namespace bench {

int runBenchmarks(int argc, char** argv) {
#ifndef __OPTIMIZE__
    std::fprintf(stderr,
                 "*** Built without optimization: not the figures of a release build. ***\n");
    benchmark::AddCustomContext("optimization", "none: build with -DCMAKE_BUILD_TYPE=Release");
#endif
    benchmark::Initialize(&argc, argv);
    // Stops before any benchmark runs when an argument was left unparsed.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
