// Path searches of the three strategies on a generated mesh of 10 000 square nodes in 16
// sectors, with blocked cells and mud, between random start and goal pairs that connect.
// Each search runs in slices of 50 steps on one reused instance with a shared compiled
// configuration, as the movement library runs them. Reported: searches per second and
// nodes expanded per second.
#include <vesk/common/geom/utility.h>
#include <vesk/common/interface.h>
#include <vesk/map/build/indexedsurfacepolygonset.h>
#include <vesk/map/build/navmeshbuildconfig.h>
#include <vesk/map/interface.h>
#include <vesk/map/navmesh/gridsectorlayout.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshsector.h>
#include <vesk/map/path/characterconfig.h>
#include <vesk/map/path/midpointpathsearch.h>
#include <vesk/map/path/pathsearchinstance.h>
#include <vesk/map/path/polyedgepathsearch.h>
#include <vesk/map/path/searchconfig.h>
#include <vesk/map/path/searchrequest.h>
#include <vesk/map/path/subdivisionpathsearch.h>

#include <benchmark/benchmark.h>

#include "support/mapbenchmain.h"

#include <memory>
#include <random>
#include <vector>

using namespace VESK::Common;
using Math::Vec2;
using Math::Vec3;
using namespace VESK::Map;
using namespace VESK::Map::Path;

namespace {

constexpr uint32_t SECTORS_PER_SIDE = 4;
constexpr uint32_t NODES_PER_SIDE = 25;  // per sector
constexpr uint32_t CELLS = SECTORS_PER_SIDE * NODES_PER_SIDE;
constexpr uint16_t GROUND = 1;
constexpr uint16_t MUD = 2;
constexpr int PAIRS = 64;
constexpr unsigned int SLICE = 50;
constexpr float SUBDIVISION_LENGTH = 0.4f;  // three points per unit edge

/// A flat floor of unit squares, linked to their neighbours within and across sectors.
/// About one cell in eight is blocked (linked to nothing), three in ten are mud.
class GridMesh {
public:
    GridMesh() : mBlocked(CELLS * CELLS, false), mMud(CELLS * CELLS, false) {
        std::mt19937 random(11);
        std::uniform_real_distribution<float> chance(0.0f, 1.0f);
        for (uint32_t cell = 0; cell < CELLS * CELLS; ++cell) {
            mBlocked[cell] = chance(random) < 0.12f;
            mMud[cell] = chance(random) < 0.3f;
        }
        build();
    }
    ~GridMesh() { delete mMesh; }

    NavMeshContainer const* get() const { return mMesh; }
    bool isBlocked(uint32_t x, uint32_t y) const { return mBlocked[y * CELLS + x]; }

private:
    static constexpr uint32_t NONE = 0xFFFFFFFF;

    GlobalNodeID nodeAt(uint32_t x, uint32_t y) const {
        if (x >= CELLS || y >= CELLS || isBlocked(x, y)) {
            return GlobalNodeID::INVALID_NODEID;
        }
        uint32_t sector = (y / NODES_PER_SIDE) * SECTORS_PER_SIDE + x / NODES_PER_SIDE;
        return GlobalNodeID(sector, (y % NODES_PER_SIDE) * NODES_PER_SIDE + x % NODES_PER_SIDE);
    }

    void build() {
        SharedPtr<Memory::Allocator> const& allocator = VESK::Map::Interface::getGlobalAllocator();
        Build::NavMeshBuildConfig config;
        CharacterInfo walker;
        walker.mName = "walker";
        walker.mPhysicalHeight = 2.0f;
        config.mCharacters.push_back(walker);
        config.mHeightClassifier = new (allocator) Build::HeightClassifier(allocator, config.mCharacters);
        config.mSurfaceTypes.push_back(SurfaceType("ground", GROUND));
        config.mSurfaceTypes.push_back(SurfaceType("mud", MUD));
        config.mMainAxis = 1;
        Geom::Utility::GetPlaneCoordSystem(config.mXAxis, config.mYAxis, Build::NavMeshBuildConfig::MAIN_AXES[1]);
        float side = static_cast<float>(CELLS);
        Geom::AABB2D<float> extent(Vec2<float>(0, 0), Vec2<float>(side - 1, side - 1));
        GridSectorLayout* layout = new (allocator) GridSectorLayout(extent, static_cast<float>(NODES_PER_SIDE));
        mMesh = new (allocator) NavMeshContainer(config, layout);

        for (uint32_t sectorID = 0; sectorID < layout->getNumSectors(); ++sectorID) {
            SectorGridInfo cell = layout->getSectorGridInfo(sectorID);
            uint32_t x0 = (sectorID % SECTORS_PER_SIDE) * NODES_PER_SIDE;
            uint32_t y0 = (sectorID / SECTORS_PER_SIDE) * NODES_PER_SIDE;
            Build::IndexedSurfacePolygonSet set(allocator);
            for (uint32_t j = 0; j <= NODES_PER_SIDE; ++j) {
                for (uint32_t i = 0; i <= NODES_PER_SIDE; ++i) {
                    set.mVertices.push_back(Vec3<float>(float(x0 + i), float(y0 + j), 0.0f));
                }
            }
            auto vertex = [](uint32_t i, uint32_t j) { return j * (NODES_PER_SIDE + 1) + i; };
            // Neighbours inside the sector by index; those across its border are written
            // into the node edges below.
            auto inside = [&](uint32_t x, uint32_t y, uint32_t fromX, uint32_t fromY) {
                GlobalNodeID node = nodeAt(x, y);
                return !isBlocked(fromX, fromY) && node.isValid() && node.getSectorID() == sectorID
                           ? node.getNodeIndex()
                           : NONE;
            };
            for (uint32_t j = 0; j < NODES_PER_SIDE; ++j) {
                for (uint32_t i = 0; i < NODES_PER_SIDE; ++i) {
                    uint32_t x = x0 + i;
                    uint32_t y = y0 + j;
                    Build::IndexedSurfacePolygon polygon(allocator);
                    polygon.mSurfaceTypeID = mMud[y * CELLS + x] ? MUD : GROUND;
                    polygon.mPolygon.push_back(Build::SurfacePolygonEdge(vertex(i, j), inside(x - 1, y, x, y)));
                    polygon.mPolygon.push_back(Build::SurfacePolygonEdge(vertex(i, j + 1), inside(x, y + 1, x, y)));
                    polygon.mPolygon.push_back(Build::SurfacePolygonEdge(vertex(i + 1, j + 1), inside(x + 1, y, x, y)));
                    polygon.mPolygon.push_back(Build::SurfacePolygonEdge(vertex(i + 1, j), inside(x, y - 1, x, y)));
                    set.mPolygons.push_back(polygon);
                }
            }
            Geom::AABB3D<float> bounds(Vec3<float>(cell.mMinX, cell.mMinY, -1.0f),
                                       Vec3<float>(cell.mMinX + cell.mEdgeLength, cell.mMinY + cell.mEdgeLength, 3.0f));
            NavMeshSector* sector = new (allocator) NavMeshSector(mMesh, cell, bounds, Crypto::MD5Sum());
            sector->setGeometry(set);
            sector->computeUniqueID();
            sector->initNodeSearch(true);
            mMesh->setSector(sectorID, sector);
        }

        // Links across sector borders.
        for (uint32_t y = 0; y < CELLS; ++y) {
            for (uint32_t x = 0; x < CELLS; ++x) {
                GlobalNodeID id = nodeAt(x, y);
                if (!id.isValid()) {
                    continue;
                }
                NavMeshNode& node = mMesh->getSector(id.getSectorID())->getNode(id.getNodeIndex());
                GlobalNodeID across[4] = {nodeAt(x - 1, y), nodeAt(x, y + 1), nodeAt(x + 1, y), nodeAt(x, y - 1)};
                for (uint32_t edge = 0; edge < 4; ++edge) {
                    if (across[edge].isValid() && across[edge].getSectorID() != id.getSectorID()) {
                        node.mEdges[edge].mNeighbour = across[edge];
                    }
                }
            }
        }
    }

    std::vector<bool> mBlocked;
    std::vector<bool> mMud;
    NavMeshContainer* mMesh = nullptr;
};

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
