#ifndef VESK_BENCH_SUPPORT_BENCHMAIN_H
#define VESK_BENCH_SUPPORT_BENCHMAIN_H

// The main of every benchmark program: the kit libraries it measures stay started for the
// whole run, and the registered benchmarks run with Google Benchmark's own flags.

#include <vesk/common/interface.h>

#include <benchmark/benchmark.h>

namespace VeskBench {

/// Keeps the common library started while it lives.
class CommonLibrary {
public:
    CommonLibrary() { VESK::Common::Interface::initLibrary(); }
    ~CommonLibrary() { VESK::Common::Interface::closeLibrary(); }
    CommonLibrary(CommonLibrary const&) = delete;
    CommonLibrary& operator=(CommonLibrary const&) = delete;
};

/// Reads the benchmark flags from the command line and runs the registered benchmarks,
/// reporting through `reporter` (the console reporter when null). Returns the exit code
/// of main: 1 for an unknown argument.
inline int runBenchmarks(int argc, char** argv, benchmark::BenchmarkReporter* reporter = nullptr) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    if (reporter != nullptr) {
        benchmark::RunSpecifiedBenchmarks(reporter);
    } else {
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    return 0;
}

}  // namespace VeskBench

/// A main that runs the registered benchmarks with the common library started.
#define VESK_BENCHMARK_MAIN()                        \
    int main(int argc, char** argv) {                \
        VeskBench::CommonLibrary common;             \
        return VeskBench::runBenchmarks(argc, argv); \
    }

#endif
