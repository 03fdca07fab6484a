// Point queries on a loaded mesh, as moving entities ask them every frame: the node under a
// position and its ground height, on a generated mesh of 4096 square nodes in 16 sectors.
// The misses, on the same mesh with every square (i, j) of i % 4 == j % 4 == 2 left out (256
// holes): 1024 points in the holes, 1024 points 5 above the floor (over the walker's 2), and
// 1024 points beside the layout (20 to 84 left of it, beyond the cell that truncation gives
// them). The query points come from fixed seeds.
#include <vesk/common/interface.h>
#include <vesk/map/build/indexedsurfacepolygonset.h>
#include <vesk/map/build/navmeshbuildconfig.h>
#include <vesk/map/interface.h>
#include <vesk/map/navmesh/gridsectorlayout.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshsector.h>

#include <benchmark/benchmark.h>

#include "support/mapbenchmain.h"
#include "support/walkerfloor.h"

#include <cstdlib>
#include <vector>

using namespace VESK::Common;
using Math::Vec2;
using Math::Vec3;
using namespace VESK::Map;

namespace {

constexpr uint32_t SECTORS_PER_SIDE = 4;
constexpr uint32_t NODES_PER_SIDE = 16;  // per sector
constexpr float SECTOR_SIZE = 16.0f;
constexpr int QUERIES = 1024;

bool isHole(uint32_t i, uint32_t j) { return i % 4 == 2 && j % 4 == 2; }

// A gently sloped floor of unit squares, linked to their neighbours inside each sector; with
// `holes`, the squares isHole names are left out.
NavMeshContainer* makeMesh(bool holes = false) {
    SharedPtr<Memory::Allocator> const& allocator = VESK::Map::Interface::getGlobalAllocator();
    Build::NavMeshBuildConfig config;
    VeskBench::setUpWalkerFloor(config);
    float side = SECTOR_SIZE * SECTORS_PER_SIDE;
    GridSectorLayout* layout =
        new (allocator) GridSectorLayout(Geom::AABB2D<float>(Vec2<float>(0, 0), Vec2<float>(side - 1, side - 1)), SECTOR_SIZE);
    NavMeshContainer* mesh = new (allocator) NavMeshContainer(config, layout);

    for (uint32_t sectorID = 0; sectorID < layout->getNumSectors(); ++sectorID) {
        SectorGridInfo cell = layout->getSectorGridInfo(sectorID);
        Build::IndexedSurfacePolygonSet set(allocator);
        auto height = [](float x, float y) { return 0.01f * x + 0.02f * y; };
        for (uint32_t j = 0; j <= NODES_PER_SIDE; ++j) {
            for (uint32_t i = 0; i <= NODES_PER_SIDE; ++i) {
                float x = cell.mMinX + i;
                float y = cell.mMinY + j;
                set.mVertices.push_back(Vec3<float>(x, y, height(x, y)));
            }
        }
        constexpr uint32_t NONE = 0xFFFFFFFF;
        auto vertex = [](uint32_t i, uint32_t j) { return j * (NODES_PER_SIDE + 1) + i; };
        // Node numbers in square order, the holes left out.
        std::vector<uint32_t> numbers(NODES_PER_SIDE * NODES_PER_SIDE, NONE);
        uint32_t next = 0;
        for (uint32_t j = 0; j < NODES_PER_SIDE; ++j) {
            for (uint32_t i = 0; i < NODES_PER_SIDE; ++i) {
                if (!holes || !isHole(i, j)) {
                    numbers[j * NODES_PER_SIDE + i] = next++;
                }
            }
        }
        auto node = [&numbers](uint32_t i, uint32_t j) { return numbers[j * NODES_PER_SIDE + i]; };
        for (uint32_t j = 0; j < NODES_PER_SIDE; ++j) {
            for (uint32_t i = 0; i < NODES_PER_SIDE; ++i) {
                if (node(i, j) == NONE) {
                    continue;
                }
                Build::IndexedSurfacePolygon polygon(allocator);
                // Corners (i, j), (i, j+1), (i+1, j+1), (i+1, j): counter-clockwise in the
                // plane of this mesh's axes; each edge names the square across it.
                polygon.mPolygon.push_back(Build::SurfacePolygonEdge(vertex(i, j), i > 0 ? node(i - 1, j) : NONE));
                polygon.mPolygon.push_back(Build::SurfacePolygonEdge(
                    vertex(i, j + 1), j + 1 < NODES_PER_SIDE ? node(i, j + 1) : NONE));
                polygon.mPolygon.push_back(Build::SurfacePolygonEdge(
                    vertex(i + 1, j + 1), i + 1 < NODES_PER_SIDE ? node(i + 1, j) : NONE));
                polygon.mPolygon.push_back(Build::SurfacePolygonEdge(vertex(i + 1, j), j > 0 ? node(i, j - 1) : NONE));
                set.mPolygons.push_back(polygon);
            }
        }
        Geom::AABB3D<float> bounds(Vec3<float>(cell.mMinX, cell.mMinY, -1.0f),
                                   Vec3<float>(cell.mMinX + SECTOR_SIZE, cell.mMinY + SECTOR_SIZE, 5.0f));
        NavMeshSector* sector = new (allocator) NavMeshSector(mesh, cell, bounds, Crypto::MD5Sum());
        sector->setGeometry(set);
        sector->computeUniqueID();
        sector->initNodeSearch(true);
        mesh->setSector(sectorID, sector);
    }
    return mesh;
}

std::vector<Vec3<float>> queryPoints() {
    std::vector<Vec3<float>> points;
    std::srand(7);
    float side = SECTOR_SIZE * SECTORS_PER_SIDE;
    for (int i = 0; i < QUERIES; ++i) {
        float x = side * static_cast<float>(std::rand()) / RAND_MAX;
        float y = side * static_cast<float>(std::rand()) / RAND_MAX;
        points.push_back(Vec3<float>(x, y, 0.01f * x + 0.02f * y + 0.5f));
    }
    return points;
}

float unit() { return static_cast<float>(std::rand()) / RAND_MAX; }

enum Miss { MISS_IN_HOLE, MISS_ABOVE_FLOOR, MISS_BESIDE_LAYOUT };

// Points that no node holds, of one kind; those in holes keep 0.05 from the holes' borders.
std::vector<Vec3<float>> missPoints(Miss kind) {
    std::vector<Vec3<float>> points;
    std::srand(11 + kind);
    float const side = SECTOR_SIZE * SECTORS_PER_SIDE;
    uint32_t const squares = NODES_PER_SIDE * SECTORS_PER_SIDE;
    for (int i = 0; i < QUERIES; ++i) {
        float x = side * unit();
        float y = side * unit();
        float above = 0.5f;
        if (kind == MISS_IN_HOLE) {
            // Hole squares lie at 2 mod 4 in every sector, and sectors are 16 squares wide.
            x = static_cast<float>(4 * (std::rand() % (squares / 4)) + 2) + 0.05f + 0.9f * unit();
            y = static_cast<float>(4 * (std::rand() % (squares / 4)) + 2) + 0.05f + 0.9f * unit();
        } else if (kind == MISS_ABOVE_FLOOR) {
            above = 5.0f;
        } else {
            x = -20.0f - side * unit();
        }
        points.push_back(Vec3<float>(x, y, 0.01f * x + 0.02f * y + above));
    }
    return points;
}

// Times searchNode at each of `points` (QUERIES of them) on every iteration.
void timeSearchNode(benchmark::State& state, NavMeshContainer const& mesh, std::vector<Vec3<float>> const& points) {
    uint32_t found = 0;
    for (auto _ : state) {
        for (Vec3<float> const& point : points) {
            found += mesh.searchNode(point).isValid() ? 1 : 0;
        }
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * QUERIES);
}

class MeshQueries : public benchmark::Fixture {
public:
    void SetUp(benchmark::State const&) override {
        mesh = makeMesh();
        points = queryPoints();
    }
    void TearDown(benchmark::State const&) override {
        delete mesh;
    }

    NavMeshContainer* mesh = nullptr;
    std::vector<Vec3<float>> points;
};

BENCHMARK_F(MeshQueries, SearchNode)(benchmark::State& state) {
    timeSearchNode(state, *mesh, points);
    state.counters["nodes"] = mesh->getNumNodes();
}

class MeshMisses : public benchmark::Fixture {
public:
    void SetUp(benchmark::State const&) override { mesh = makeMesh(true); }
    void TearDown(benchmark::State const&) override { delete mesh; }

    // Each point is checked to miss before the timing starts.
    void run(benchmark::State& state, Miss kind) {
        std::vector<Vec3<float>> const points = missPoints(kind);
        for (Vec3<float> const& point : points) {
            if (mesh->searchNode(point).isValid()) {
                state.SkipWithError("a miss point lies in a node");
                return;
            }
        }
        timeSearchNode(state, *mesh, points);
    }

    NavMeshContainer* mesh = nullptr;
};

BENCHMARK_F(MeshMisses, SearchNodeInHole)(benchmark::State& state) { run(state, MISS_IN_HOLE); }
BENCHMARK_F(MeshMisses, SearchNodeAboveFloor)(benchmark::State& state) { run(state, MISS_ABOVE_FLOOR); }
BENCHMARK_F(MeshMisses, SearchNodeBesideLayout)(benchmark::State& state) { run(state, MISS_BESIDE_LAYOUT); }

BENCHMARK_F(MeshQueries, SetToGroundHeight)(benchmark::State& state) {
    uint32_t grounded = 0;
    for (auto _ : state) {
        for (Vec3<float> point : points) {
            grounded += mesh->setToGroundHeight(point) ? 1 : 0;
            benchmark::DoNotOptimize(point);
        }
    }
    benchmark::DoNotOptimize(grounded);
    state.SetItemsProcessed(state.iterations() * QUERIES);
}

}  // namespace

VESK_MAP_BENCHMARK_MAIN()
