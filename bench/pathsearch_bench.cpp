// Path searches of the three strategies on the generated mesh of 10 000 square nodes in 16
// sectors, with blocked cells and mud (support/gridmesh.h), between random start and goal
// pairs that connect (fixed seeds).
// Each search runs in slices of 50 steps on one reused instance with a shared compiled
// configuration, as the movement library runs them. Reported: searches per second and
// nodes expanded per second.
#include <vesk/common/interface.h>
#include <vesk/map/interface.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/path/characterconfig.h>
#include <vesk/map/path/midpointpathsearch.h>
#include <vesk/map/path/pathsearchinstance.h>
#include <vesk/map/path/polyedgepathsearch.h>
#include <vesk/map/path/searchconfig.h>
#include <vesk/map/path/searchrequest.h>
#include <vesk/map/path/subdivisionpathsearch.h>

#include <benchmark/benchmark.h>

#include "support/gridmesh.h"
#include "support/mapbenchmain.h"

#include <memory>
#include <random>
#include <vector>

using namespace VESK::Common;
using Math::Vec3;
using namespace VESK::Map;
using namespace VESK::Map::Path;

namespace {

using VeskBench::CELLS;
using VeskBench::GridMesh;

constexpr int PAIRS = 64;
constexpr unsigned int SLICE = 50;
constexpr float SUBDIVISION_LENGTH = 0.4f;  // three points per unit edge

struct Pair {
    Vec3<float> start;
    Vec3<float> goal;
    uint32_t expansions;  ///< of the strategy being measured
};

/// Runs one search in slices; the number of slices that ended with more to do.
uint32_t runInSlices(PathSearchInstance& instance, SearchRequest& request, unsigned int slice) {
    uint32_t more = 0;
    if (instance.init(&request)) {
        while (instance.run(slice)) {
            ++more;
        }
    }
    return more;
}

class PathSearches : public benchmark::Fixture {
public:
    void SetUp(benchmark::State const&) override {
        mesh.reset(new GridMesh());
        CharacterConfig walker("walker");
        walker.setSurfaceCostFactor("mud", 3.0f);
        SearchConfig config;
        config.addCharacter(walker);
        compiled = config.compile(mesh->get());
    }
    void TearDown(benchmark::State const&) override {
        compiled = CompiledSearchConfigPtr();
        mesh.reset();
    }

    /// PAIRS random pairs of open cells between which `search` finds a path, with the
    /// number of nodes it expands for each (counted with slices of one step).
    std::vector<Pair> makePairs(PathSearch& search) {
        std::mt19937 random(5);
        std::uniform_int_distribution<uint32_t> coordinate(0, CELLS - 1);
        std::unique_ptr<PathSearchInstance> instance(search.createInstance(SharedPtr<Memory::Allocator>()));
        std::vector<Pair> pairs;
        while (pairs.size() < PAIRS) {
            uint32_t x[2] = {coordinate(random), coordinate(random)};
            uint32_t y[2] = {coordinate(random), coordinate(random)};
            if (mesh->isBlocked(x[0], y[0]) || mesh->isBlocked(x[1], y[1])) {
                continue;
            }
            Pair pair{Vec3<float>(x[0] + 0.5f, y[0] + 0.5f, 0), Vec3<float>(x[1] + 0.5f, y[1] + 0.5f, 0), 0};
            SearchRequest request(pair.start, pair.goal, compiled);
            pair.expansions = runInSlices(*instance, request, 1);
            if (request.getSearchState() == SearchRequest::SEARCH_PATH_FOUND) {
                pairs.push_back(pair);
            }
        }
        return pairs;
    }

    void measure(benchmark::State& state, PathSearch& search) {
        std::vector<Pair> pairs = makePairs(search);
        std::unique_ptr<PathSearchInstance> instance(search.createInstance(SharedPtr<Memory::Allocator>()));
        size_t next = 0;
        uint64_t expansions = 0;
        for (auto _ : state) {
            Pair const& pair = pairs[next];
            next = (next + 1) % pairs.size();
            SearchRequest request(pair.start, pair.goal, compiled);
            benchmark::DoNotOptimize(runInSlices(*instance, request, SLICE));
            expansions += pair.expansions;
        }
        state.counters["searches"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
        state.counters["expanded"] = benchmark::Counter(double(expansions), benchmark::Counter::kIsRate);
        state.counters["nodes"] = CELLS * CELLS;
    }

    std::unique_ptr<GridMesh> mesh;
    CompiledSearchConfigPtr compiled;  ///< the walker, for whom mud costs three times as much
};

BENCHMARK_F(PathSearches, Midpoint)(benchmark::State& state) {
    MidpointPathSearch search(mesh->get());
    measure(state, search);
}

BENCHMARK_F(PathSearches, PolyEdge)(benchmark::State& state) {
    PolyEdgePathSearch search(mesh->get());
    measure(state, search);
}

BENCHMARK_F(PathSearches, Subdivision)(benchmark::State& state) {
    SubdivisionPathSearch search(SUBDIVISION_LENGTH, mesh->get());
    measure(state, search);
}

}  // namespace

VESK_MAP_BENCHMARK_MAIN()
