#pragma once

namespace bench {

// Runs the benchmarks the arguments select, after a warning on stderr and in
// the report's context when this was built without optimization. Returns the
// exit code: 1 for an argument Google Benchmark does not know.
int runBenchmarks(int argc, char** argv);

}  // namespace bench
