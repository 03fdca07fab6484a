// navmesh_demo: the kit on a real level in one run. Imports a VRML 2.0 level, builds its
// navigation mesh on every core, writes the mesh to a file and reads it back, finds paths
// with the three search strategies, prints a summary and draws the mesh as an SVG.
//
//     navmesh_demo [level.wrl] [--out DIR]
//
// Without a level it takes dungeon.wrl from the scenes folder (VESK_SCENES_DIR, else the
// one beside the checkout) when present, else the small level shipped beside this file.
// Writes DIR/navmesh_demo.navmesh and DIR/navmesh_demo.svg (DIR: the working directory by
// default). Exits with 1 on any failure.

#include <vesk/common/exceptions/exception.h>
#include <vesk/common/interface.h>
#include <vesk/map/build/buildprogresshandler.h>
#include <vesk/map/build/geometryinfo.h>
#include <vesk/map/build/navmeshbuildconfig.h>
#include <vesk/map/build/navmeshbuilder.h>
#include <vesk/map/build/triangleclassifier.h>
#include <vesk/map/interface.h>
#include <vesk/map/navmesh/characterinfo.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshsector.h>
#include <vesk/map/navmeshserializer.h>
#include <vesk/map/path/midpointpathsearch.h>
#include <vesk/map/path/pathresult.h>
#include <vesk/map/path/pathsearchinstance.h>
#include <vesk/map/path/polyedgepathsearch.h>
#include <vesk/map/path/searchrequest.h>
#include <vesk/map/path/subdivisionpathsearch.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <time.h>
#include <vector>

using namespace VESK;
using Common::Math::Vec3;
using Map::GlobalNodeID;
using Map::NavMeshContainer;

namespace {

typedef std::chrono::steady_clock Clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

/// CPU seconds `clock` (the calling thread's or the process's) has counted so far.
double cpuSeconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

bool isFile(std::string const& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

/// Walkable: the triangle faces up (y) at most 45 degrees off. Flat ground (within 10
/// degrees) is surface type 0, steeper ground (ramps) 1. Safe on several threads at once.
class SlopeClassifier : public Map::Build::TriangleClassifier {
public:
    void classify(Map::Build::TriangleClass& out, Map::Build::GeometryInfo const& geometry, uint32_t index) override {
        Vec3<float> c[3];
        out.mAccepted = false;
        out.mSurfaceTypeID = 0;
        if (!geometry.readTriangle(index, c)) {
            return;
        }
        Vec3<float> const n = (c[1] - c[0]).cross(c[2] - c[0]);
        float const length = std::sqrt(n.dot(n));
        float const up = length > 0.0f ? n.mY / length : 0.0f;
        out.mAccepted = up > std::cos(45.0f * 3.14159265f / 180.0f);
        out.mSurfaceTypeID = up > std::cos(10.0f * 3.14159265f / 180.0f) ? 0 : 1;
    }
};

/// One line that redraws itself: a bar of 40 cells, the percentage and the last message.
class ProgressBar : public Map::Build::BuildProgressHandler {
public:
    void reportProgress(float progress, Common::BasicString<char> const& message) override {
        int const filled = static_cast<int>(std::lround(std::fmin(std::fmax(progress, 0.0f), 100.0f) * 0.4f));
        std::string const text = std::string(message.getCString()).substr(0, 50);
        std::printf("\r[%s%s] %5.1f%% %-50s", std::string(filled, '#').c_str(), std::string(40 - filled, '.').c_str(),
                    progress, text.c_str());
        std::fflush(stdout);
    }
};

struct PathRun {
    std::string pair;
    std::string strategy;
    bool found = false;
    std::vector<Vec3<float>> points;
    float length = 0.0f;
    float cost = 0.0f;
    double milliseconds = 0.0;
};

/// Runs one search to its end on a fresh instance of `search`.
PathRun findPath(Map::Path::PathSearch& search, Vec3<float> const& start, Vec3<float> const& goal) {
    PathRun run;
    run.strategy = search.getName();
    Clock::time_point const began = Clock::now();
    std::unique_ptr<Map::Path::PathSearchInstance> instance(search.createInstance(Map::Interface::getGlobalAllocator()));
    Map::Path::SearchRequest request(start, goal);
    if (instance && instance->init(&request)) {
        while (instance->run(1000)) {
        }
    }
    run.milliseconds = millisecondsSince(began);
    Map::Path::PathResult const* result = request.getPathResult();
    run.found = request.getSearchState() == Map::Path::SearchRequest::SEARCH_PATH_FOUND && result != nullptr;
    if (run.found) {
        for (Map::Path::PathPoint const& point : result->getPoints()) {
            if (!run.points.empty()) {
                Vec3<float> const d = point.mPosition - run.points.back();
                run.length += std::sqrt(d.dot(d));
            }
            run.points.push_back(point.mPosition);
        }
        run.cost = result->getPoints().empty() ? 0.0f : result->getPoints().back().mCost;
    }
    return run;
}

/// Far-apart nodes of the largest connected part: the extremes of x + y, x - y and x on the
/// mesh's ground plane, as (start, goal) pairs of node middle points.
std::vector<std::pair<Vec3<float>, Vec3<float>>> spreadPairs(NavMeshContainer const& mesh, uint32_t component) {
    std::vector<std::pair<Vec3<float>, Vec3<float>>> pairs;
    float const weights[3][2] = {{1, 1}, {1, -1}, {1, 0}};
    for (auto const& w : weights) {
        float low = INFINITY, high = -INFINITY;
        Vec3<float> from, to;
        for (uint32_t s = 0; s < mesh.getNumSectors(); ++s) {
            Map::NavMeshSector const* sector = mesh.getSector(s);
            for (uint32_t n = 0; sector != nullptr && n < sector->getNumNodes(); ++n) {
                if (mesh.getConnectedComponentID(GlobalNodeID(s, n)) != component) {
                    continue;
                }
                Vec3<float> const p = sector->getNodeMiddlePoint(n);
                float const key = w[0] * mesh.getXAxis().dot(p) + w[1] * mesh.getYAxis().dot(p);
                if (key < low) { low = key; from = p; }
                if (key > high) { high = key; to = p; }
            }
        }
        if (low < high) {
            pairs.emplace_back(from, to);
        }
    }
    return pairs;
}

/// The mesh seen from above: nodes filled by surface type, nodes outside `component` (islands)
/// in red, each path a polyline in its strategy's colour.
bool writeSvg(std::string const& path, NavMeshContainer const& mesh, uint32_t component, std::vector<PathRun> const& runs) {
    Vec3<float> const& ax = mesh.getXAxis();
    Vec3<float> const& ay = mesh.getYAxis();
    Common::Geom::AABB3D<float> const box = mesh.getBoundingBox();
    float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (Vec3<float> const& corner : {box.mMin, box.mMax, Vec3<float>(box.mMin.mX, box.mMax.mY, box.mMax.mZ),
                                      Vec3<float>(box.mMax.mX, box.mMin.mY, box.mMin.mZ)}) {
        minX = std::fmin(minX, ax.dot(corner)); maxX = std::fmax(maxX, ax.dot(corner));
        minY = std::fmin(minY, ay.dot(corner)); maxY = std::fmax(maxY, ay.dot(corner));
    }
    float const scale = 1000.0f / std::fmax(std::fmax(maxX - minX, maxY - minY), 1e-3f);
    auto point = [&](Vec3<float> const& p) {  // the ground plane's y grows upward, SVG's downward
        char text[64];
        std::snprintf(text, sizeof(text), "%.2f,%.2f ", (ax.dot(p) - minX) * scale + 10, (maxY - ay.dot(p)) * scale + 10);
        return std::string(text);
    };
    std::ofstream svg(path);
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << (maxX - minX) * scale + 20 << "\" height=\""
        << (maxY - minY) * scale + 20 << "\">\n<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    char const* const surfaceColours[] = {"#9ecae1", "#a1d99b", "#fdd0a2", "#dadaeb"};
    for (uint32_t s = 0; s < mesh.getNumSectors(); ++s) {
        Map::NavMeshSector const* sector = mesh.getSector(s);
        for (uint32_t n = 0; sector != nullptr && n < sector->getNumNodes(); ++n) {
            Map::NavMeshNode const& node = sector->getNode(n);
            bool const island = mesh.getConnectedComponentID(GlobalNodeID(s, n)) != component;
            svg << "<polygon fill=\"" << (island ? "#e34a33" : surfaceColours[node.mSurfaceTypeID % 4])
                << "\" stroke=\"#555\" stroke-width=\"0.5\" points=\"";
            for (uint32_t e = 0; e < node.mNumEdges; ++e) {
                svg << point(sector->getVertex(node.mEdges[e].mVertexID));
            }
            svg << "\"/>\n";
        }
    }
    // Runs come in strategy order per pair: midpoint, poly-edge, subdivision.
    char const* const pathColours[] = {"#1b9e77", "#d95f02", "#7570b3"};
    for (std::size_t i = 0; i < runs.size(); ++i) {
        svg << "<polyline fill=\"none\" stroke-width=\"2\" stroke=\"" << pathColours[i % 3] << "\" points=\"";
        for (Vec3<float> const& p : runs[i].points) {
            svg << point(p);
        }
        svg << "\"/>\n";
    }
    svg << "</svg>\n";
    return static_cast<bool>(svg);
}

/// The largest connected part's id (by node count).
uint32_t mainComponent(NavMeshContainer const& mesh) {
    std::map<uint32_t, uint32_t> sizes;
    for (uint32_t s = 0; s < mesh.getNumSectors(); ++s) {
        Map::NavMeshSector const* sector = mesh.getSector(s);
        for (uint32_t n = 0; sector != nullptr && n < sector->getNumNodes(); ++n) {
            ++sizes[mesh.getConnectedComponentID(GlobalNodeID(s, n))];
        }
    }
    uint32_t best = 0, bestSize = 0;
    for (auto const& entry : sizes) {
        if (entry.second > bestSize) { best = entry.first; bestSize = entry.second; }
    }
    return best;
}

int fail(char const* what) {
    std::fprintf(stderr, "navmesh_demo: %s\n", what);
    return 1;
}

int run(std::string level, std::string const& out) {
    if (level.empty()) {
        char const* env = std::getenv("VESK_SCENES_DIR");
        std::string const dungeon = std::string(env != nullptr && *env != '\0' ? env : VESK_DEMO_SCENES_DIR) + "/dungeon.wrl";
        level = isFile(dungeon) ? dungeon : VESK_DEMO_LEVEL;
    }
    std::printf("level: %s\n", level.c_str());
    Common::Container::Vector<Vec3<float>> vertices(Map::Interface::getGlobalAllocator());
    Common::Container::Vector<Common::Geom::IndexedTriangle> triangles(Map::Interface::getGlobalAllocator());
    if (!Map::Interface::importVRML2Geometry(vertices, triangles, level.c_str()) || triangles.empty()) {
        return fail("the level could not be imported, or holds no triangles");
    }

    SlopeClassifier classifier;
    Map::Build::GeometryInfo geometry;
    geometry.mClassifier = &classifier;
    geometry.mVertexData = vertices.data();
    geometry.mVertexStride = sizeof(Vec3<float>);
    geometry.mIndexData = triangles.data();
    geometry.mIndexStride = sizeof(Common::Geom::IndexedTriangle);
    geometry.mIndexSize = 4;
    geometry.mVertexCount = static_cast<uint32_t>(vertices.size());
    geometry.mTriangleCount = static_cast<uint32_t>(triangles.size());

    std::unique_ptr<Map::Build::NavMeshBuilder> builder(Map::Interface::createNavMeshBuilder());
    Map::Build::NavMeshBuildConfig& config = *builder->getBuildConfig();
    config.mUpDirection = Vec3<float>(0, 1, 0);
    config.mSectorCubeSizeRelation = Map::Build::NavMeshBuildConfig::RELATION_CUBE_FIXED;
    config.setCubeSize(0.3f);
    config.setSectorSize(64 * 0.3f);
    Map::CharacterInfo human;
    human.mName = "human";
    human.mPhysicalHeight = 2.0f;
    human.mJumpHeight = 0.9f;
    human.mFallHeight = 0.9f;
    config.addCharacter(human);
    ProgressBar progress;
    builder->addInputGeometry(geometry);
    builder->setBuildProgressHandler(&progress);
    Clock::time_point const buildStart = Clock::now();
    double const threadStart = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    double const processStart = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    // Synchronous: this thread is the build's own, and every other thread's CPU time in
    // between is the pool's tasks.
    builder->startNavMeshGeneration(true, -1);
    double const buildThreadSeconds = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - threadStart;
    double const buildCpuSeconds = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processStart;
    double const buildMilliseconds = millisecondsSince(buildStart);
    double const serialPercent = buildCpuSeconds > 0 ? 100.0 * buildThreadSeconds / buildCpuSeconds : 0.0;
    std::printf("\n");
    std::unique_ptr<NavMeshContainer> mesh(builder->returnBuildResult());
    if (!mesh || mesh->getNumNodes() == 0) {
        return fail("the build gave no mesh");
    }

    std::string const meshFile = out + "/navmesh_demo.navmesh";
    try {
        Map::NavMeshSerializer::writeNavMesh(meshFile.c_str(), mesh.get(), Common::Platform::Endian::ENDIAN_LITTLE, 65536);
    } catch (Common::Exceptions::Exception* e) {
        std::fprintf(stderr, "navmesh_demo: %s\n", e->mMessage.getCString());
        delete e;
        return fail("the mesh could not be written");
    }
    std::unique_ptr<NavMeshContainer> reread(Map::NavMeshSerializer::readNavMesh(meshFile.c_str(), "default", true, 65536));
    if (!reread || reread->getNumNodes() != mesh->getNumNodes()) {
        return fail("the written mesh does not read back the same");
    }

    uint32_t const component = mainComponent(*mesh);
    Map::Path::MidpointPathSearch midpoint(mesh.get());
    Map::Path::PolyEdgePathSearch polyEdge(mesh.get());
    Map::Path::SubdivisionPathSearch subdivision(1.0f, mesh.get());
    Map::Path::PathSearch* const searches[] = {&midpoint, &polyEdge, &subdivision};
    std::vector<PathRun> runs;
    bool allFound = true;
    int pairNumber = 0;
    for (auto const& pair : spreadPairs(*mesh, component)) {
        ++pairNumber;
        for (Map::Path::PathSearch* search : searches) {
            runs.push_back(findPath(*search, pair.first, pair.second));
            runs.back().pair = std::to_string(pairNumber);
            allFound = allFound && runs.back().found;
        }
    }

    uint32_t loaded = 0;
    for (uint32_t s = 0; s < mesh->getNumSectors(); ++s) {
        loaded += mesh->getSector(s) != nullptr ? 1 : 0;
    }
    std::printf("\n%-12s %10u\n%-12s %10u\n%-12s %10u\n%-12s %10.1f ms, %.1f %% of its CPU time serial (the build "
                "thread outside pool tasks)\n\n",
                "triangles", geometry.mTriangleCount, "sectors", loaded, "nodes", mesh->getNumNodes(), "build time",
                buildMilliseconds, serialPercent);
    std::printf("%-4s %-22s %-5s %6s %9s %9s %9s\n", "path", "strategy", "found", "points", "length", "cost", "time ms");
    for (PathRun const& r : runs) {
        std::printf("%-4s %-22s %-5s %6zu %9.2f %9.2f %9.3f\n", r.pair.c_str(), r.strategy.c_str(), r.found ? "yes" : "no",
                    r.points.size(), r.length, r.cost, r.milliseconds);
    }
    std::string const svgFile = out + "/navmesh_demo.svg";
    if (!writeSvg(svgFile, *mesh, component, runs)) {
        return fail("the SVG could not be written");
    }
    std::printf("\nwrote %s and %s\n", meshFile.c_str(), svgFile.c_str());
    return allFound && !runs.empty() ? 0 : fail("a path between connected nodes was not found");
}

}  // namespace

int main(int argc, char** argv) {
    std::string level;
    std::string out = ".";
    for (int i = 1; i < argc; ++i) {
        std::string const arg = argv[i];
        if (arg == "--out" && i + 1 < argc) {
            out = argv[++i];
        } else if (!arg.empty() && arg[0] != '-' && level.empty()) {
            level = arg;
        } else {
            std::fprintf(stderr, "usage: navmesh_demo [level.wrl] [--out DIR]\n");
            return 2;
        }
    }
    Common::Interface::initLibrary();
    Map::Interface::initLibrary();
    int result = run(level, out);
    Map::Interface::closeLibrary();
    Common::Interface::closeLibrary();
    return result;
}
