// The main of every benchmark: Google Benchmark's, with the source folder made known to the
// helpers that start the Python servers, so a benchmark runs from any folder.
#include <benchmark/benchmark.h>

#include <cstdlib>

int main(int argc, char** argv) {
    ::setenv("QELT_SOURCE_DIR", QELT_BENCH_SOURCE_DIR, 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
