#ifndef VESK_BENCH_SUPPORT_MAPBENCHMAIN_H
#define VESK_BENCH_SUPPORT_MAPBENCHMAIN_H

// The main of the benchmark programs that measure the map library.

#include "benchmain.h"

#include <vesk/map/interface.h>

namespace VeskBench {

/// Keeps the map library started while it lives; start the common library first.
class MapLibrary {
public:
    MapLibrary() { VESK::Map::Interface::initLibrary(); }
    ~MapLibrary() { VESK::Map::Interface::closeLibrary(); }
    MapLibrary(MapLibrary const&) = delete;
    MapLibrary& operator=(MapLibrary const&) = delete;
};

}  // namespace VeskBench

/// A main that runs the registered benchmarks with the common and the map library started.
#define VESK_MAP_BENCHMARK_MAIN()                \
    int main(int argc, char** argv) {            \
        if (!VeskBench::readFlags(argc, argv)) { \
            return 1;                            \
        }                                        \
        VeskBench::CommonLibrary common;         \
        VeskBench::MapLibrary map;               \
        return VeskBench::runBenchmarks();       \
    }

#endif
