// Whole navigation mesh builds of the public test scenes (support/scenes.h: dungeon, nav_test,
// undulating), the kit's next to Recast's (librecast-dev), in one process and on one triangle
// soup per scene: the VRML file read once (map/support/scenemesh.h), its vertices copied
// into Recast's packed layout.
//
// The kit: NavMeshBuild with the scene settings (cubes of 0.3, or of C with the kit's own flag
// --scene_cube=C, read before Google Benchmark's; sectors of 64 cubes, y up, one
// character 2.0 high stepping 0.9), SlopeClassifier as the triangle classifier, no update mesh
// and no cache, at 1 thread (every sector in the build thread), 2, 4 and 8 (pool workers);
// the coarse mesh (mCoarseMesh) at 1 thread beside them.
// Recast: cell size and height the cube's, walkableHeight ceil(2.0 / cube), walkableClimb the
// whole cells in 0.9, radius 0 (no erosion), 6 vertices per polygon, the walkable-slope test of
// rcMarkWalkableTriangles at 45 degrees, no detail mesh (the terraced nodes have none); the
// other settings are its demo's defaults (regions of at least 8 x 8 cells, merged below
// 20 x 20, edges up to 12 units long, 1.3 cells from the outline, and for the detail mesh
// samples 6 cells apart within 1 cell). Monotone and watershed partitions, each solo (one
// heightfield over the scene) and tiled (64-cell tiles with a border of 3 on N std::threads,
// 1, 2, 4 and 8, taking tiles from a shared counter); and monotone solo with its detail
// mesh, the same work as the coarse build, whose nodes carry height details. The triangles
// of each tile are listed once, when the scene is loaded, as the demo's chunky mesh does;
// both builders classify, voxelise and decompose inside the timed build. An iteration is one whole build; its result
// is freed with the timer paused.
//
// More levels, such as the 1 km x 1 km terrain scripts/terrain.py writes, come with the kit's
// flag --scene_files=FILE.wrl[,...] (rows named after the file, "terrain"); without it only
// the public scenes run, and a file that cannot be read skips its rows with a message. A
// large level is best measured on the rows asked for alone, for instance
//     --scene_files=terrain.wrl --benchmark_filter='terrain/threads:1/|Solo/terrain/monotone'
// (the terraced and coarse builds at one thread and Recast solo, monotone): each row's one
// untimed build for the table is made only when the row runs.
//
// Each benchmark runs VeskBench::ROUNDS times; after the report come, per scene and builder,
// the median wall time, the speed-up over one thread, the peak bytes of one build (the kit's
// allocations through a counting memory callback, Recast's through rcAllocSetCustom), the
// nodes or polygons made, the ground area they cover and the page faults per timed build
// (see FaultCount), and the goals as ratios: the kit at
// one thread next to Recast solo, the kit's speed-up at 8 threads, and the coarse build at
// one thread next to the terraced one and Recast solo (CPU time, which a loaded machine
// disturbs least) with its peak next to the terraced one's. Per scene it also prints the
// build's serial fraction (with the 8-thread row): the CPU time of the thread that calls
// build() at 8 threads (all it does outside pool tasks, as it sleeps while they run) over
// the CPU time of a one-thread build, medians of SERIAL_ROUNDS each; CPU time, so that it
// holds on a loaded machine. Last comes the load average before and after the run.
#include <vesk/common/callback/memorycallback.h>
#include <vesk/common/interface.h>
#include <vesk/common/math/vec3.h>
#include <vesk/map/build/navmeshbuild.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshnode.h>
#include <vesk/map/navmesh/navmeshsector.h>

#include <benchmark/benchmark.h>

#include <recastnavigation/Recast.h>
#include <recastnavigation/RecastAlloc.h>

#include <sys/resource.h>

#include "map/support/scenemesh.h"
#include "support/mapbenchmain.h"
#include "support/ratioreporter.h"
#include "support/recastconfig.h"
#include "support/scenes.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace VESK::Common;
using Math::Vec3;
using VESK::Map::NavMeshContainer;
using VESK::Map::NavMeshNode;
using VESK::Map::NavMeshSector;
using VESK::Map::Build::NavMeshBuild;

namespace {

char const* const SCENES[] = {"dungeon", "nav_test", "undulating"};
int const THREADS[] = {1, 2, 4, 8};
/// Recast's polygons have at most this many corners.
constexpr int RECAST_VERTS_PER_POLY = 6;
/// Edge of a Recast tile, in cells, and its border: the 3 cells a tile reads beyond its
/// edge so that its regions and contours meet the next tile's (radius 0 + 3).
constexpr int RECAST_TILE_CELLS = 64;
constexpr int RECAST_TILE_BORDER = 3;
constexpr float WALKABLE_SLOPE_DEGREES = 45.0f;
/// Builds per measurement of the serial fraction.
constexpr int SERIAL_ROUNDS = 3;

// ---- peak bytes ------------------------------------------------------------------------

/// Bytes live and the most that were live since reset(); callable from any thread.
class PeakCounter {
public:
    void add(std::size_t size) {
        int64_t const now = mLive.fetch_add(static_cast<int64_t>(size)) + static_cast<int64_t>(size);
        int64_t peak = mPeak.load();
        while (now > peak && !mPeak.compare_exchange_weak(peak, now)) {
        }
    }
    void remove(std::size_t size) { mLive.fetch_sub(static_cast<int64_t>(size)); }
    /// Starts a measurement at the bytes live now.
    void reset() {
        mBase = mLive.load();
        mPeak = mBase;
    }
    /// The most bytes live above the start of the measurement.
    int64_t peakSinceReset() const { return mPeak.load() - mBase; }

private:
    std::atomic<int64_t> mLive{0};
    std::atomic<int64_t> mPeak{0};
    int64_t mBase = 0;
};

PeakCounter gKitBytes;
PeakCounter gRecastBytes;

/// Blocks carry their size in front (16 bytes, to keep the alignment of malloc).
constexpr std::size_t HEADER = 16;

void* countedAllocate(PeakCounter& counter, std::size_t size) {
    unsigned char* block = static_cast<unsigned char*>(std::malloc(size + HEADER));
    if (block == nullptr) {
        return nullptr;
    }
    *reinterpret_cast<std::size_t*>(block) = size;
    counter.add(size);
    return block + HEADER;
}

void countedFree(PeakCounter& counter, void* memory) {
    if (memory == nullptr) {
        return;
    }
    unsigned char* block = static_cast<unsigned char*>(memory) - HEADER;
    counter.remove(*reinterpret_cast<std::size_t*>(block));
    std::free(block);
}

/// The kit's memory, counted.
class CountingMemoryCallback : public Callback::MemoryCallback {
public:
    void* allocate(unsigned int size) override { return countedAllocate(gKitBytes, size); }
    void free(void* block) override { countedFree(gKitBytes, block); }
};

void* recastAllocate(std::size_t size, rcAllocHint) { return countedAllocate(gRecastBytes, size); }
void recastFree(void* memory) { countedFree(gRecastBytes, memory); }

// ---- the scenes ------------------------------------------------------------------------

/// One scene: the kit's triangle soup and the same triangles in Recast's layout, with the
/// triangles of each Recast tile.
struct Scene {
    std::string name;
    VeskTest::SceneMesh mesh;
    std::vector<float> verts;  ///< x, y, z per vertex
    std::vector<int> tris;     ///< three vertex indices per triangle
    float bmin[3];
    float bmax[3];
    int tilesX = 0;
    int tilesZ = 0;
    std::vector<std::vector<int>> tileTris;  ///< per tile (row by row), its triangles' indices

    int vertexCount() const { return static_cast<int>(verts.size() / 3); }
    int triangleCount() const { return static_cast<int>(tris.size() / 3); }
};

/// The cube size of both builders, in metres: the scenes' own unless --scene_cube=C (read
/// before Google Benchmark's flags) asks for another; Recast's cell size and height follow it.
float gCube = VeskTest::SCENE_CUBE_SIZE;

/// Levels beside the public scenes (--scene_files=FILE.wrl[,...]), by path; each one's rows
/// are named after its file without folder and extension (a generated terrain.wrl: "terrain").
std::vector<std::string> gSceneFiles;

/// Takes --scene_cube=C off the command line into gCube and --scene_files=... into
/// gSceneFiles; false, with a message, on a bad value.
bool readSceneFlags(int& argc, char** argv) {
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        std::string const arg = argv[i];
        std::string const files = "--scene_files=";
        if (arg.compare(0, files.size(), files) == 0) {
            std::string const list = arg.substr(files.size());
            for (std::size_t begin = 0; begin <= list.size();) {
                std::size_t end = std::min(list.find(',', begin), list.size());
                if (end > begin) {
                    gSceneFiles.push_back(list.substr(begin, end - begin));
                }
                begin = end + 1;
            }
            continue;
        }
        std::string const prefix = "--scene_cube=";
        if (arg.compare(0, prefix.size(), prefix) != 0) {
            argv[kept++] = argv[i];
            continue;
        }
        char* end = nullptr;
        double const cube = std::strtod(arg.c_str() + prefix.size(), &end);
        if (end == arg.c_str() + prefix.size() || *end != '\0' || !(cube >= 0.05 && cube <= 10.0)) {
            std::fprintf(stderr, "--scene_cube: '%s' is no cube size from 0.05 to 10 m\n", arg.c_str() + prefix.size());
            return false;
        }
        gCube = static_cast<float>(cube);
    }
    argc = kept;
    return true;
}

std::map<std::string, std::unique_ptr<Scene>>& scenes() {
    static std::map<std::string, std::unique_ptr<Scene>> loaded;
    return loaded;
}

/// Each scene's name and file: the public scenes, then those of --scene_files.
std::vector<std::pair<std::string, std::string>>& sceneFiles() {
    static std::vector<std::pair<std::string, std::string>> files;
    return files;
}

/// The name a level's rows go by: its file name without folder and extension.
std::string sceneNameOf(std::string const& path) {
    std::string name = path.substr(path.rfind('/') + 1);
    return name.substr(0, name.rfind('.'));
}

/// The settings both partitions and both layouts share; the grid is the caller's.
rcConfig recastConfig() {
    return VeskBench::recastConfig(gCube, VeskTest::SCENE_CHARACTER_HEIGHT, VeskTest::SCENE_STEP_HEIGHT, 0.0f,
                                   WALKABLE_SLOPE_DEGREES, RECAST_VERTS_PER_POLY);
}

/// The bounds of Recast tile (`x`, `z`) with its border, the y range the scene's.
void tileBounds(Scene const& scene, int x, int z, float* bmin, float* bmax) {
    float const cs = gCube;
    float const edge = RECAST_TILE_CELLS * cs;
    float const border = RECAST_TILE_BORDER * cs;
    bmin[0] = scene.bmin[0] + x * edge - border;
    bmin[1] = scene.bmin[1];
    bmin[2] = scene.bmin[2] + z * edge - border;
    bmax[0] = scene.bmin[0] + (x + 1) * edge + border;
    bmax[1] = scene.bmax[1];
    bmax[2] = scene.bmin[2] + (z + 1) * edge + border;
}

std::unique_ptr<Scene> loadScene(std::string const& name, std::string const& path) {
    std::unique_ptr<Scene> scene(new Scene());
    scene->name = name;
    // A missing file is told apart before the import, which would report it as a failure.
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        std::fclose(file);
    } else {
        return nullptr;
    }
    if (!VeskTest::loadSceneMesh(path, scene->mesh)) {
        return nullptr;
    }
    for (Vec3<float> const& v : scene->mesh.vertices) {
        scene->verts.insert(scene->verts.end(), {v.mX, v.mY, v.mZ});
    }
    scene->tris.assign(scene->mesh.indices.begin(), scene->mesh.indices.end());
    rcCalcBounds(scene->verts.data(), scene->vertexCount(), scene->bmin, scene->bmax);

    int width = 0;
    int height = 0;
    rcCalcGridSize(scene->bmin, scene->bmax, gCube, &width, &height);
    scene->tilesX = (width + RECAST_TILE_CELLS - 1) / RECAST_TILE_CELLS;
    scene->tilesZ = (height + RECAST_TILE_CELLS - 1) / RECAST_TILE_CELLS;
    scene->tileTris.resize(static_cast<std::size_t>(scene->tilesX) * static_cast<std::size_t>(scene->tilesZ));
    // Each triangle goes to the tiles whose bounds (with their border) its box meets: the
    // range of tiles near its box is worked out first and each of them tested as before, so
    // a large level (hundreds of thousands of triangles, thousands of tiles) loads in
    // seconds; a tile lists its triangles in their order in the scene.
    float const edge = RECAST_TILE_CELLS * gCube;
    auto const tileRange = [&](float lo, float hi, float origin, int count, int& first, int& last) {
        first = std::max(0, static_cast<int>(std::floor((lo - origin) / edge)) - 1);
        last = std::min(count - 1, static_cast<int>(std::floor((hi - origin) / edge)) + 1);
    };
    for (int t = 0; t < scene->triangleCount(); ++t) {
        float lo[2] = {1e30f, 1e30f};
        float hi[2] = {-1e30f, -1e30f};
        for (int c = 0; c < 3; ++c) {
            float const* v = &scene->verts[static_cast<std::size_t>(scene->tris[t * 3 + c]) * 3];
            lo[0] = std::min(lo[0], v[0]);
            hi[0] = std::max(hi[0], v[0]);
            lo[1] = std::min(lo[1], v[2]);
            hi[1] = std::max(hi[1], v[2]);
        }
        int x0, x1, z0, z1;
        tileRange(lo[0], hi[0], scene->bmin[0], scene->tilesX, x0, x1);
        tileRange(lo[1], hi[1], scene->bmin[2], scene->tilesZ, z0, z1);
        for (int z = z0; z <= z1; ++z) {
            for (int x = x0; x <= x1; ++x) {
                float bmin[3];
                float bmax[3];
                tileBounds(*scene, x, z, bmin, bmax);
                if (hi[0] >= bmin[0] && lo[0] <= bmax[0] && hi[1] >= bmin[2] && lo[1] <= bmax[2]) {
                    std::vector<int>& list = scene->tileTris[static_cast<std::size_t>(z * scene->tilesX + x)];
                    list.insert(list.end(), &scene->tris[t * 3], &scene->tris[t * 3] + 3);
                }
            }
        }
    }
    return scene;
}

// ---- what a build made -----------------------------------------------------------------

/// Nodes or polygons and the ground area (x, z) they cover.
struct Output {
    uint32_t pieces = 0;
    double area = 0;
};

/// Twice the signed area of the polygon (x, z) of `count` corners.
template <typename Corner>
double doubleArea(int count, Corner corner) {
    double sum = 0;
    for (int i = 0; i < count; ++i) {
        double x0, z0, x1, z1;
        corner(i, x0, z0);
        corner((i + 1) % count, x1, z1);
        sum += x0 * z1 - x1 * z0;
    }
    return sum;
}

Output measure(NavMeshContainer const& mesh);

Output measure(std::unique_ptr<NavMeshContainer> const& mesh) {
    return mesh ? measure(*mesh) : Output();
}

Output measure(NavMeshContainer const& mesh) {
    Output out;
    for (uint32_t s = 0; s < mesh.getNumSectors(); ++s) {
        NavMeshSector const* sector = mesh.getSector(s);
        for (uint32_t n = 0; sector != nullptr && n < sector->getNumNodes(); ++n) {
            NavMeshNode const& node = sector->getNode(n);
            out.area += std::fabs(doubleArea(node.mNumEdges, [&](int i, double& x, double& z) {
                               Vec3<float> const& v = sector->getVertex(node.mEdges[i].mVertexID);
                               x = v.mX;
                               z = v.mZ;
                           })) /
                        2;
            ++out.pieces;
        }
    }
    return out;
}

void addRecastOutput(rcPolyMesh const& poly, Output& out) {
    for (int p = 0; p < poly.npolys; ++p) {
        unsigned short const* corners = &poly.polys[p * 2 * poly.nvp];
        int count = 0;
        while (count < poly.nvp && corners[count] != RC_MESH_NULL_IDX) {
            ++count;
        }
        out.area += std::fabs(doubleArea(count, [&](int i, double& x, double& z) {
                        unsigned short const* v = &poly.verts[corners[i] * 3];
                        x = v[0] * static_cast<double>(poly.cs);
                        z = v[2] * static_cast<double>(poly.cs);
                    })) /
                    2;
    }
    out.pieces += static_cast<uint32_t>(poly.npolys);
}

// ---- the kit ---------------------------------------------------------------------------

std::unique_ptr<NavMeshContainer> buildKit(Scene const& scene, int threads, bool coarse = false) {
    VeskTest::SlopeClassifier classifier;
    NavMeshBuild build;
    VeskTest::configureSceneBuild(*build.mBuildConfig);
    build.mBuildConfig->setCubeSize(gCube);
    build.mBuildConfig->setSectorSize(VeskTest::SCENE_SECTOR_CUBES * gCube);
    build.mBuildConfig->mCoarseMesh = coarse;
    build.mInputGeometry.push_back(scene.mesh.geometry(&classifier));
    build.build(threads == 1 ? 0 : threads);
    std::unique_ptr<NavMeshContainer> mesh(build.mResult);
    build.mResult = nullptr;
    return mesh;
}

/// CPU seconds of the calling thread so far.
double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

/// The median over SERIAL_ROUNDS builds of `scene` at `threads` of the calling thread's CPU
/// seconds in build().
double buildThreadSeconds(Scene const& scene, int threads) {
    std::vector<double> seconds;
    for (int round = 0; round < SERIAL_ROUNDS; ++round) {
        double const start = threadCpuSeconds();
        std::unique_ptr<NavMeshContainer> mesh = buildKit(scene, threads);
        seconds.push_back(threadCpuSeconds() - start);
    }
    std::sort(seconds.begin(), seconds.end());
    return seconds[seconds.size() / 2];
}

// ---- Recast ----------------------------------------------------------------------------

enum Partition { PARTITION_MONOTONE, PARTITION_WATERSHED };

struct PolyMeshDeleter {
    void operator()(rcPolyMesh* mesh) const { rcFreePolyMesh(mesh); }
};
typedef std::unique_ptr<rcPolyMesh, PolyMeshDeleter> PolyMeshPtr;
struct DetailMeshDeleter {
    void operator()(rcPolyMeshDetail* mesh) const { rcFreePolyMeshDetail(mesh); }
};
typedef std::unique_ptr<rcPolyMeshDetail, DetailMeshDeleter> DetailMeshPtr;

/// A polygon mesh and, when asked for, its detail mesh (the heights within each polygon,
/// the counterpart of the coarse mesh's height details).
struct RecastMesh {
    PolyMeshPtr poly;
    DetailMeshPtr detail;
};

/// Recast's pipeline over the triangles `tris` (`count` of them) of `scene`, into a new
/// polygon mesh, with its detail mesh into `detail` when that is not null; null when a step
/// fails.
PolyMeshPtr buildRecastMesh(rcContext& ctx, rcConfig const& config, Scene const& scene, int const* tris, int count,
                            Partition partition, DetailMeshPtr* detail = nullptr) {
    struct Stages {
        rcHeightfield* solid = rcAllocHeightfield();
        rcCompactHeightfield* compact = rcAllocCompactHeightfield();
        rcContourSet* contours = rcAllocContourSet();
        unsigned char* areas = nullptr;
        ~Stages() {
            rcFree(areas);
            rcFreeContourSet(contours);
            rcFreeCompactHeightfield(compact);
            rcFreeHeightField(solid);
        }
    } stages;
    PolyMeshPtr poly(rcAllocPolyMesh());
    stages.areas = static_cast<unsigned char*>(rcAlloc(static_cast<std::size_t>(std::max(count, 1)), RC_ALLOC_TEMP));
    if (stages.solid == nullptr || stages.compact == nullptr || stages.contours == nullptr || !poly ||
        stages.areas == nullptr ||
        !rcCreateHeightfield(&ctx, *stages.solid, config.width, config.height, config.bmin, config.bmax, config.cs,
                             config.ch)) {
        return nullptr;
    }
    std::fill(stages.areas, stages.areas + count, 0);
    rcMarkWalkableTriangles(&ctx, config.walkableSlopeAngle, scene.verts.data(), scene.vertexCount(), tris, count,
                            stages.areas);
    if (!rcRasterizeTriangles(&ctx, scene.verts.data(), scene.vertexCount(), tris, stages.areas, count,
                              *stages.solid, config.walkableClimb)) {
        return nullptr;
    }
    rcFilterLowHangingWalkableObstacles(&ctx, config.walkableClimb, *stages.solid);
    rcFilterLedgeSpans(&ctx, config.walkableHeight, config.walkableClimb, *stages.solid);
    rcFilterWalkableLowHeightSpans(&ctx, config.walkableHeight, *stages.solid);
    if (!rcBuildCompactHeightfield(&ctx, config.walkableHeight, config.walkableClimb, *stages.solid,
                                   *stages.compact)) {
        return nullptr;
    }
    bool regions = false;
    if (partition == PARTITION_MONOTONE) {
        regions = rcBuildRegionsMonotone(&ctx, *stages.compact, config.borderSize, config.minRegionArea,
                                         config.mergeRegionArea);
    } else {
        regions = rcBuildDistanceField(&ctx, *stages.compact) &&
                  rcBuildRegions(&ctx, *stages.compact, config.borderSize, config.minRegionArea,
                                 config.mergeRegionArea);
    }
    if (!regions ||
        !rcBuildContours(&ctx, *stages.compact, config.maxSimplificationError, config.maxEdgeLen, *stages.contours,
                         RC_CONTOUR_TESS_WALL_EDGES) ||
        !rcBuildPolyMesh(&ctx, *stages.contours, config.maxVertsPerPoly, *poly)) {
        return nullptr;
    }
    if (detail != nullptr) {
        detail->reset(rcAllocPolyMeshDetail());
        if (!*detail || !rcBuildPolyMeshDetail(&ctx, *poly, *stages.compact, config.detailSampleDist,
                                               config.detailSampleMaxError, **detail)) {
            return nullptr;
        }
    }
    return poly;
}

/// One heightfield over the whole scene.
std::vector<PolyMeshPtr> buildRecastSolo(Scene const& scene, Partition partition) {
    rcContext ctx(false);
    rcConfig config = recastConfig();
    rcVcopy(config.bmin, scene.bmin);
    rcVcopy(config.bmax, scene.bmax);
    rcCalcGridSize(config.bmin, config.bmax, config.cs, &config.width, &config.height);
    std::vector<PolyMeshPtr> meshes;
    meshes.push_back(buildRecastMesh(ctx, config, scene, scene.tris.data(), scene.triangleCount(), partition));
    return meshes;
}

/// One heightfield over the whole scene, monotone, with the detail mesh: the same work as
/// the coarse build, whose nodes carry height details.
std::vector<RecastMesh> buildRecastSoloDetail(Scene const& scene) {
    rcContext ctx(false);
    rcConfig config = recastConfig();
    rcVcopy(config.bmin, scene.bmin);
    rcVcopy(config.bmax, scene.bmax);
    rcCalcGridSize(config.bmin, config.bmax, config.cs, &config.width, &config.height);
    std::vector<RecastMesh> meshes(1);
    meshes[0].poly = buildRecastMesh(ctx, config, scene, scene.tris.data(), scene.triangleCount(), PARTITION_MONOTONE,
                                     &meshes[0].detail);
    return meshes;
}

/// One polygon mesh per tile, on `threads` threads (the calling one among them).
std::vector<PolyMeshPtr> buildRecastTiled(Scene const& scene, Partition partition, int threads) {
    std::vector<PolyMeshPtr> meshes(scene.tileTris.size());
    std::atomic<std::size_t> next{0};
    auto work = [&]() {
        rcContext ctx(false);
        for (std::size_t tile = next++; tile < meshes.size(); tile = next++) {
            std::vector<int> const& tris = scene.tileTris[tile];
            if (tris.empty()) {
                continue;
            }
            rcConfig config = recastConfig();
            config.tileSize = RECAST_TILE_CELLS;
            config.borderSize = RECAST_TILE_BORDER;
            config.width = config.height = RECAST_TILE_CELLS + 2 * RECAST_TILE_BORDER;
            tileBounds(scene, static_cast<int>(tile % static_cast<std::size_t>(scene.tilesX)),
                       static_cast<int>(tile / static_cast<std::size_t>(scene.tilesX)), config.bmin, config.bmax);
            meshes[tile] = buildRecastMesh(ctx, config, scene, tris.data(), static_cast<int>(tris.size() / 3),
                                           partition);
        }
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads; ++t) {
        helpers.emplace_back(work);
    }
    work();
    for (std::thread& helper : helpers) {
        helper.join();
    }
    return meshes;
}

Output measure(std::vector<PolyMeshPtr> const& meshes) {
    Output out;
    for (PolyMeshPtr const& mesh : meshes) {
        if (mesh) {
            addRecastOutput(*mesh, out);
        }
    }
    return out;
}
Output measure(std::vector<RecastMesh> const& meshes) {
    Output out;
    for (RecastMesh const& mesh : meshes) {
        if (mesh.poly) {
            addRecastOutput(*mesh.poly, out);
        }
    }
    return out;
}

// ---- the benchmarks --------------------------------------------------------------------

char const* const PARTITION_NAMES[] = {"monotone", "watershed"};

std::string kitName(std::string const& scene, int threads) {
    return "NavMeshBuild/" + scene + "/threads:" + std::to_string(threads);
}
std::string coarseName(std::string const& scene) {
    return "NavMeshBuildCoarse/" + scene + "/threads:1";
}
std::string soloName(std::string const& scene, Partition partition) {
    return "RecastSolo/" + scene + "/" + PARTITION_NAMES[partition];
}
std::string soloDetailName(std::string const& scene) {
    return "RecastSolo/" + scene + "/monotone+detail";
}
std::string tiledName(std::string const& scene, Partition partition, int threads) {
    return "RecastTiled/" + scene + "/" + PARTITION_NAMES[partition] + "/threads:" + std::to_string(threads);
}

/// Scene `name` (read from `path`), or null after skipping the benchmark when it could not
/// be read or the public scenes are missing.
Scene const* sceneOrSkip(benchmark::State& state, std::string const& name, std::string const& path) {
    auto found = scenes().find(name);
    if (found == scenes().end()) {
        std::string const why = VeskTest::scenesFound() || path != VeskTest::scenePath(name + ".wrl")
                                    ? "cannot read " + path
                                    : VeskTest::scenesMissingMessage();
        state.SkipWithError(why.c_str());
        return nullptr;
    }
    return found->second.get();
}

/// The process's minor page faults so far (pages the system maps in on first touch).
long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

/// Per row, the page faults of its timed rounds and the builds they made. A build that
/// takes fresh pages from the system pays for each on first touch, a few microseconds on a
/// virtual machine: whether a row does depends on what the heap kept from the rows before
/// it, so the count tells a row's memory traffic apart from its work.
struct FaultCount {
    long faults = 0;
    long builds = 0;
};
std::map<std::string, FaultCount>& faultCounts() {
    static std::map<std::string, FaultCount> counted;
    return counted;
}

/// Runs `build` (which returns what it made) once per iteration and frees the result with
/// the timer paused; counts the row's page faults under `name`.
template <typename Build>
void runBuilds(benchmark::State& state, std::string const& name, Build build) {
    long const before = minorFaults();
    long builds = 0;
    for (auto _ : state) {
        auto made = build();
        state.PauseTiming();
        made = decltype(made)();
        ++builds;
        state.ResumeTiming();
    }
    FaultCount& count = faultCounts()[name];
    count.faults += minorFaults() - before;
    count.builds += builds;
}

/// Peak bytes and output of one build, made outside the timed runs.
struct Figures {
    int64_t peakBytes = 0;
    Output output;
};
std::map<std::string, Figures>& figures() {
    static std::map<std::string, Figures> measured;
    return measured;
}

/// Per scene, the build thread's CPU time at 8 threads over a one-thread build's.
std::map<std::string, double>& serialFractions() {
    static std::map<std::string, double> measured;
    return measured;
}

/// The first time benchmark `name` runs: one build by `build` outside the timed runs, its
/// peak bytes counted by `counter`, for the table. Rows that a filter leaves out cost nothing,
/// so that a large level can be measured on the rows asked for alone.
template <typename Build>
void measureOnce(std::string const& name, PeakCounter& counter, Build build) {
    if (figures().count(name) != 0) {
        return;
    }
    counter.reset();
    auto made = build();
    Figures& row = figures()[name];
    row.peakBytes = counter.peakSinceReset();
    row.output = measure(made);
}

/// A row's whole run: its one build for the table (measureOnce), then the timed builds
/// (runBuilds), both under `name`.
template <typename Build>
void runRow(benchmark::State& state, std::string const& name, PeakCounter& counter, Build build) {
    measureOnce(name, counter, build);
    runBuilds(state, name, build);
}

void registerScene(std::string const& name, std::string const& path) {
    for (int threads : THREADS) {
        benchmark::RegisterBenchmark(kitName(name, threads).c_str(), [name, path, threads](benchmark::State& state) {
            if (Scene const* scene = sceneOrSkip(state, name, path)) {
                if (threads == 8 && serialFractions().count(name) == 0) {
                    double const oneThread = buildThreadSeconds(*scene, 1);
                    serialFractions()[name] = oneThread > 0 ? buildThreadSeconds(*scene, 8) / oneThread : 0.0;
                }
                runRow(state, kitName(name, threads), gKitBytes, [&] { return buildKit(*scene, threads); });
            }
        })->Repetitions(VeskBench::ROUNDS)->Unit(benchmark::kMillisecond)->UseRealTime();
    }
    benchmark::RegisterBenchmark(coarseName(name).c_str(), [name, path](benchmark::State& state) {
        if (Scene const* scene = sceneOrSkip(state, name, path)) {
            runRow(state, coarseName(name), gKitBytes, [&] { return buildKit(*scene, 1, true); });
        }
    })->Repetitions(VeskBench::ROUNDS)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark(soloDetailName(name).c_str(), [name, path](benchmark::State& state) {
        if (Scene const* scene = sceneOrSkip(state, name, path)) {
            runRow(state, soloDetailName(name), gRecastBytes, [&] { return buildRecastSoloDetail(*scene); });
        }
    })->Repetitions(VeskBench::ROUNDS)->Unit(benchmark::kMillisecond)->UseRealTime();
    for (Partition partition : {PARTITION_MONOTONE, PARTITION_WATERSHED}) {
        benchmark::RegisterBenchmark(soloName(name, partition).c_str(), [name, path, partition](benchmark::State& state) {
            if (Scene const* scene = sceneOrSkip(state, name, path)) {
                runRow(state, soloName(name, partition), gRecastBytes,
                       [&] { return buildRecastSolo(*scene, partition); });
            }
        })->Repetitions(VeskBench::ROUNDS)->Unit(benchmark::kMillisecond)->UseRealTime();
        for (int threads : THREADS) {
            benchmark::RegisterBenchmark(tiledName(name, partition, threads).c_str(),
                                         [name, path, partition, threads](benchmark::State& state) {
                                             if (Scene const* scene = sceneOrSkip(state, name, path)) {
                                                 runRow(state, tiledName(name, partition, threads), gRecastBytes, [&] {
                                                     return buildRecastTiled(*scene, partition, threads);
                                                 });
                                             }
                                         })
                ->Repetitions(VeskBench::ROUNDS)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
}

void printRow(VeskBench::RatioReporter const& reporter, std::string const& name, std::string const& oneThread) {
    VeskBench::RatioReporter::Figures const* timed = reporter.find(name);
    auto const measured = figures().find(name);
    if (timed == nullptr || measured == figures().end()) {
        return;
    }
    double speedUp = 0;
    reporter.timeRatio(oneThread, name, speedUp, true);
    auto const faults = faultCounts().find(name);
    double const faultsPerBuild = faults != faultCounts().end() && faults->second.builds > 0
                                      ? static_cast<double>(faults->second.faults) / static_cast<double>(faults->second.builds)
                                      : 0.0;
    std::printf("%-44s %10.2f %8.2f %10.2f %8u %10.1f %12.0f\n", name.c_str(), timed->realTime, speedUp,
                static_cast<double>(measured->second.peakBytes) / (1024.0 * 1024.0), measured->second.output.pieces,
                measured->second.output.area, faultsPerBuild);
}

void printTables(VeskBench::RatioReporter const& reporter) {
    std::printf("\ncube %.2f m; median of %d rounds; speed-up: time at one thread / this time; peak: MiB above the "
                "start of one build; pieces: the kit's nodes or Recast's polygons; area: ground covered (x, z); "
                "faults/build: page faults per timed build, pages taken fresh from the system, which the heap the "
                "rows before left decides as much as the build\n",
                static_cast<double>(gCube), VeskBench::ROUNDS);
    std::printf("%-44s %10s %8s %10s %8s %10s %12s\n", "build", "ms", "speed-up", "peak MiB", "pieces", "area",
                "faults/build");
    for (auto const& entry : scenes()) {
        std::string const& name = entry.first;
        for (int threads : THREADS) {
            printRow(reporter, kitName(name, threads), kitName(name, 1));
        }
        printRow(reporter, coarseName(name), coarseName(name));
        printRow(reporter, soloDetailName(name), soloDetailName(name));
        for (Partition partition : {PARTITION_MONOTONE, PARTITION_WATERSHED}) {
            printRow(reporter, soloName(name, partition), soloName(name, partition));
            for (int threads : THREADS) {
                printRow(reporter, tiledName(name, partition, threads), tiledName(name, partition, 1));
            }
        }
    }
    std::printf("\ngoals: the kit at one thread / Recast solo <= 1.00; the kit's speed-up at 8 threads >= 5; the "
                "coarse build at one thread (CPU time) / the terraced one <= 1.00 and / Recast solo monotone <= 2.00, "
                "its peak / the terraced one's <= 1.00\n");
    for (auto const& entry : scenes()) {
        std::string const& name = entry.first;
        for (Partition partition : {PARTITION_MONOTONE, PARTITION_WATERSHED}) {
            reporter.printTimeRatio(name + ", one thread next to Recast solo " + PARTITION_NAMES[partition],
                                    kitName(name, 1), soloName(name, partition), true);
            reporter.printTimeRatio(name + ", coarse at one thread next to Recast solo " + PARTITION_NAMES[partition] +
                                        " (CPU time)",
                                    coarseName(name), soloName(name, partition));
        }
        reporter.printTimeRatio(name + ", coarse at one thread next to Recast solo monotone with its detail mesh (CPU "
                                       "time)",
                                coarseName(name), soloDetailName(name));
        reporter.printTimeRatio(name + ", coarse next to terraced at one thread (CPU time)", coarseName(name),
                                kitName(name, 1));
        auto const coarsePeak = figures().find(coarseName(name));
        auto const terracedPeak = figures().find(kitName(name, 1));
        if (coarsePeak != figures().end() && terracedPeak != figures().end() && terracedPeak->second.peakBytes > 0) {
            std::printf("%s, coarse peak next to terraced peak at one thread: %.2f\n", name.c_str(),
                        static_cast<double>(coarsePeak->second.peakBytes) /
                            static_cast<double>(terracedPeak->second.peakBytes));
        }
        for (int threads : {2, 4, 8}) {
            double speedUp = 0;
            if (reporter.timeRatio(kitName(name, 1), kitName(name, threads), speedUp, true)) {
                std::printf("%s, speed-up at %d threads: %.2f\n", name.c_str(), threads, speedUp);
            }
        }
        auto const fraction = serialFractions().find(name);
        if (fraction != serialFractions().end()) {
            std::printf("%s, serial fraction (build thread's CPU at 8 threads / a one-thread build's CPU): %.1f %%\n",
                        name.c_str(), 100.0 * fraction->second);
        }
        auto const measured = figures().find(kitName(name, 1));
        if (measured != figures().end()) {
            std::printf("%s, peak MiB of a one-thread build: %.2f\n", name.c_str(),
                        static_cast<double>(measured->second.peakBytes) / (1024.0 * 1024.0));
        }
    }
}

/// The 1, 5 and 15 minute load averages, or -1 each when the system gives none.
struct LoadAverage {
    double minutes[3] = {-1, -1, -1};
};
LoadAverage loadAverage() {
    LoadAverage load;
    if (getloadavg(load.minutes, 3) != 3) {
        load = LoadAverage();
    }
    return load;
}

}  // namespace

int main(int argc, char** argv) {
    if (!readSceneFlags(argc, argv) || !VeskBench::readFlags(argc, argv)) {
        return 1;
    }
    rcAllocSetCustom(recastAllocate, recastFree);
    VESK::Common::Interface::initLibrary(SharedPtr<Callback::MemoryCallback>(new CountingMemoryCallback()));
    int result = 0;
    LoadAverage const loadBefore = loadAverage();
    {
        VeskBench::MapLibrary map;
        for (char const* name : SCENES) {
            sceneFiles().emplace_back(name, VeskTest::scenePath(std::string(name) + ".wrl"));
        }
        for (std::string const& path : gSceneFiles) {
            sceneFiles().emplace_back(sceneNameOf(path), path);
        }
        for (auto const& file : sceneFiles()) {
            // The public scenes are read only when found; a level of --scene_files that cannot
            // be read skips its rows with a message, as missing scenes do.
            bool const wanted = VeskTest::scenesFound() || file.second != VeskTest::scenePath(file.first + ".wrl");
            std::unique_ptr<Scene> scene = wanted ? loadScene(file.first, file.second) : nullptr;
            if (scene) {
                scenes()[file.first] = std::move(scene);
            }
            registerScene(file.first, file.second);
        }
        VeskBench::RatioReporter reporter;
        result = VeskBench::runBenchmarks(&reporter);
        printTables(reporter);
        LoadAverage const loadAfter = loadAverage();
        std::printf("load average (1, 5, 15 minutes): %.2f %.2f %.2f before, %.2f %.2f %.2f after, on %u processors\n",
                    loadBefore.minutes[0], loadBefore.minutes[1], loadBefore.minutes[2], loadAfter.minutes[0],
                    loadAfter.minutes[1], loadAfter.minutes[2], std::thread::hardware_concurrency());
        scenes().clear();
    }
    VESK::Common::Interface::closeLibrary();
    return result;
}
