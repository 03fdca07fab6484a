#ifndef VESK_BENCH_SUPPORT_BENCHMAIN_H
#define VESK_BENCH_SUPPORT_BENCHMAIN_H

// The main of every benchmark program: the kit libraries it measures stay started for the
// whole run, and the registered benchmarks run with Google Benchmark's own flags.

#include "consolecolour.h"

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

/// Reads Google Benchmark's flags from the command line and takes them out of `argv`; false
/// after a message for an unknown argument. "--help" prints the flags and ends the program
/// inside this call, so read the flags before starting any library: the libraries would
/// otherwise be left started at exit and report it.
inline bool readFlags(int& argc, char** argv) {
    readColourFlag(argc, argv);
    benchmark::Initialize(&argc, argv);
    return !benchmark::ReportUnrecognizedArguments(argc, argv);
}

/// Runs the registered benchmarks after readFlags, reporting through `reporter` (the console
/// reporter when null). Returns the exit code of main.
inline int runBenchmarks(benchmark::BenchmarkReporter* reporter = nullptr) {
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
#define VESK_BENCHMARK_MAIN()                    \
    int main(int argc, char** argv) {            \
        if (!VeskBench::readFlags(argc, argv)) { \
            return 1;                            \
        }                                        \
        VeskBench::CommonLibrary common;         \
        return VeskBench::runBenchmarks();       \
    }

#endif
