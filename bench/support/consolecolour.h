#ifndef VESK_BENCH_SUPPORT_CONSOLECOLOUR_H
#define VESK_BENCH_SUPPORT_CONSOLECOLOUR_H

// Google Benchmark applies --benchmark_color to its own console reporter only; a program that
// reports through one of its own (RatioReporter) reads the flag here, so that its report piped
// into a file or a script carries no colour codes unless asked to.

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace VeskBench {

/// Whether console reports are coloured: "auto" (the default) colours when standard output is
/// a terminal; readColourFlag sets it from the command line.
inline bool& colourWanted() {
    static bool wanted = isatty(fileno(stdout)) != 0;
    return wanted;
}

/// Reads --benchmark_color ("true", "yes" or "1"; "false", "no" or "0"; anything else keeps
/// "auto") from the command line, leaving it there for benchmark::Initialize.
inline void readColourFlag(int argc, char** argv) {
    static char const FLAG[] = "--benchmark_color=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], FLAG, sizeof(FLAG) - 1) != 0) {
            continue;
        }
        char const* value = argv[i] + sizeof(FLAG) - 1;
        for (char const* yes : {"true", "yes", "1"}) {
            if (std::strcmp(value, yes) == 0) {
                colourWanted() = true;
            }
        }
        for (char const* no : {"false", "no", "0"}) {
            if (std::strcmp(value, no) == 0) {
                colourWanted() = false;
            }
        }
    }
}

}  // namespace VeskBench

#endif
