// The main of the refresh benchmarks: an offscreen application for the
// console's window, then Google Benchmark.
#include "BenchmarkRun.h"

#include <QApplication>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
