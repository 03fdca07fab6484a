// The ground height of the public scenes' meshes, checked against the modelled floor: for each
// scene (or VRML file) and cube size the terraced and the coarse mesh are built as
// navmesh_demo builds them (y up, sectors of 64 cubes, one character 2 m high stepping 0.9 m,
// its walkable-slope classifier), and on every triangle the classifier accepts, points
// spread over the triangle (at least one, more on long triangles: about one per two cubes
// along its longest edge) are looked up: the node that holds the point (searchNode, else the
// one that holds it lifted by half a cube, else one whose ground lies up to one character
// height above it) and that node's ground height under it. A line per mesh: its nodes, the
// sample points, those with less than the character's height of room above them (under a
// step, inside a wall: no one stands there, and they are not looked up), those no node holds
// (walkable triangles cut off by the build), and of the others the height error in cubes
// (the ground's height above the floor: its median; its size: median, 99th percentile and
// largest) and the points off by more than one cube. With --why N, the points off by more
// than a cube are told apart by what the floors over them say (see explainMisses), and the
// first N listed.
//
//     ground_check [--cube M ...] [--scene NAME ...] [--file FILE.wrl ...] [--coarse | --terraces]
//                  [--why N]
//
// Not a timed benchmark: its figures are counts. It reads the scenes from VESK_SCENES_DIR, else
// ../shared/scenes. Exits 2 on a wrong command line, 1 when a scene cannot be read, else 0.

#include <vesk/common/interface.h>
#include <vesk/map/interface.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshsector.h>

#include "map/support/scenemesh.h"
#include "support/levelslope.h"
#include "support/scenes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace VESK;
using Common::Math::Vec3;

namespace {

/// Most subdivisions of a triangle's edges when spreading sample points over it.
constexpr int MAX_SUBDIVISIONS = 8;

/// The scene's triangles by the square columns (in x and z) their boxes meet, and which of
/// them the classifier accepts: the floors and ceilings over a point in a few steps.
class Columns {
public:
    Columns(VeskTest::SceneMesh const& scene, VeskExample::LevelSlopeClassifier& classifier) : mScene(scene) {
        Map::Build::GeometryInfo const geometry = scene.geometry(&classifier);
        uint32_t const count = scene.triangleCount();
        mWalkable.resize(count);
        float lowX = 1e30f;
        float lowZ = 1e30f;
        float highX = -1e30f;
        float highZ = -1e30f;
        for (Vec3<float> const& v : scene.vertices) {
            lowX = std::min(lowX, v.mX);
            lowZ = std::min(lowZ, v.mZ);
            highX = std::max(highX, v.mX);
            highZ = std::max(highZ, v.mZ);
        }
        mLowX = lowX;
        mLowZ = lowZ;
        mSide = std::max(1e-3f, std::max(highX - lowX, highZ - lowZ) / static_cast<float>(SIDE));
        mCells.resize(SIDE * SIDE);
        for (uint32_t t = 0; t < count; ++t) {
            Map::Build::TriangleClass triangleClass;
            classifier.classify(triangleClass, geometry, t);
            mWalkable[t] = triangleClass.mAccepted;
            Vec3<float> const& a = corner(t, 0);
            Vec3<float> const& b = corner(t, 1);
            Vec3<float> const& c = corner(t, 2);
            int const x0 = cell(std::min({a.mX, b.mX, c.mX}) - mLowX);
            int const x1 = cell(std::max({a.mX, b.mX, c.mX}) - mLowX);
            int const z0 = cell(std::min({a.mZ, b.mZ, c.mZ}) - mLowZ);
            int const z1 = cell(std::max({a.mZ, b.mZ, c.mZ}) - mLowZ);
            for (int z = z0; z <= z1; ++z) {
                for (int x = x0; x <= x1; ++x) {
                    mCells[static_cast<size_t>(z) * SIDE + static_cast<size_t>(x)].push_back(t);
                }
            }
        }
    }

    size_t walkableCount() const { return mWalkable.size(); }
    bool walkable(uint32_t t) const { return mWalkable[t]; }
    Vec3<float> const& corner(uint32_t t, int k) const { return mScene.vertices[mScene.indices[3 * t + k]]; }

    /// The heights (along y) where the vertical line through `at` meets triangles, only the
    /// walkable ones when `walkableOnly`, in rising order. Triangles seen edge-on (walls) are
    /// not met.
    std::vector<float> heightsAt(Vec3<float> const& at, bool walkableOnly) const {
        std::vector<float> heights;
        int const x = cell(at.mX - mLowX);
        int const z = cell(at.mZ - mLowZ);
        for (uint32_t t : mCells[static_cast<size_t>(z) * SIDE + static_cast<size_t>(x)]) {
            float h = 0;
            if ((!walkableOnly || mWalkable[t]) && meet(t, at, h)) {
                heights.push_back(h);
            }
        }
        std::sort(heights.begin(), heights.end());
        return heights;
    }

    /// The height from `at` up to the lowest triangle above it (more than a millimetre), or a
    /// large number when none is.
    float roomAbove(Vec3<float> const& at) const {
        float room = 1e30f;
        for (float h : heightsAt(at, false)) {
            if (h > at.mY + 1e-3f) {
                room = std::min(room, h - at.mY);
            }
        }
        return room;
    }

private:
    static constexpr int SIDE = 256;

    int cell(float offset) const { return std::max(0, std::min(SIDE - 1, static_cast<int>(offset / mSide))); }

    bool meet(uint32_t t, Vec3<float> const& at, float& height) const {
        Vec3<float> const& a = corner(t, 0);
        Vec3<float> const& b = corner(t, 1);
        Vec3<float> const& c = corner(t, 2);
        // Barycentric weights in the x, z plane.
        double const d = static_cast<double>(b.mX - a.mX) * (c.mZ - a.mZ) - static_cast<double>(c.mX - a.mX) * (b.mZ - a.mZ);
        if (std::fabs(d) < 1e-12) {
            return false;
        }
        double const u =
            (static_cast<double>(at.mX - a.mX) * (c.mZ - a.mZ) - static_cast<double>(c.mX - a.mX) * (at.mZ - a.mZ)) / d;
        double const v =
            (static_cast<double>(b.mX - a.mX) * (at.mZ - a.mZ) - static_cast<double>(at.mX - a.mX) * (b.mZ - a.mZ)) / d;
        if (u < -1e-6 || v < -1e-6 || u + v > 1 + 1e-6) {
            return false;
        }
        height = static_cast<float>(a.mY + u * (b.mY - a.mY) + v * (c.mY - a.mY));
        return true;
    }

    VeskTest::SceneMesh const& mScene;
    std::vector<bool> mWalkable;
    std::vector<std::vector<uint32_t>> mCells;
    float mLowX = 0;
    float mLowZ = 0;
    float mSide = 1;
};

/// A point off by more than a cube, for --why.
struct Miss {
    Vec3<float> point;
    float height;
    Map::GlobalNodeID node;
    char lookup;  ///< 'd' the node holds the point, 'l' lifted by half a cube, 'b' a node above
};

struct Figures {
    uint64_t samples = 0;
    uint64_t noRoom = 0;
    uint64_t uncovered = 0;
    uint64_t beyondCube = 0;
    std::vector<float> errors;        ///< in cubes
    std::vector<float> signedErrors;  ///< in cubes, above the floor positive
    std::vector<Miss> misses;
};

/// Looks up `point` on `mesh` and adds its height error to `figures`.
void checkPoint(Map::NavMeshContainer const& mesh, Columns const& columns, Vec3<float> const& point, float cube,
                Figures& figures) {
    ++figures.samples;
    // Under less than a character's height of room (beneath a stair's step, in a wall's
    // thickness) no one stands: the build gives such a floor no walkable cube, and the node
    // found there models the surface above it.
    if (columns.roomAbove(point) < VeskTest::SCENE_CHARACTER_HEIGHT) {
        ++figures.noRoom;
        return;
    }
    Map::GlobalNodeID id = mesh.searchNode(point);
    char lookup = 'd';
    if (!id.isValid()) {
        id = mesh.searchNode(point + Vec3<float>(0, 0.5f * cube, 0));
        lookup = 'l';
    }
    float height = 0;
    if (!id.isValid() || !mesh.getGroundHeight(point, id, height)) {
        // A node whose ground lies more than two cubes above the floor holds no point of the
        // floor in its band: look for it lower, two cubes at a time down to one character
        // height, and take it only when its ground is above the floor (not a floor further
        // down).
        bool found = false;
        for (float lower = 2.0f * cube; !found && lower <= VeskTest::SCENE_CHARACTER_HEIGHT; lower += 2.0f * cube) {
            id = mesh.searchNode(point - Vec3<float>(0, lower, 0));
            found = id.isValid() && mesh.getGroundHeight(point, id, height) && height > point.mY;
            lookup = 'b';
        }
        if (!found) {
            ++figures.uncovered;
            return;
        }
    }
    float const error = std::fabs(height - point.mY);
    figures.errors.push_back(error / cube);
    figures.signedErrors.push_back((height - point.mY) / cube);
    if (error > cube) {
        ++figures.beyondCube;
        figures.misses.push_back(Miss{point, height, id, lookup});
    }
}

void checkMesh(Columns const& columns, Map::NavMeshContainer const& mesh, float cube, Figures& figures) {
    for (uint32_t t = 0; t < static_cast<uint32_t>(columns.walkableCount()); ++t) {
        if (!columns.walkable(t)) {
            continue;
        }
        Vec3<float> const& a = columns.corner(t, 0);
        Vec3<float> const& b = columns.corner(t, 1);
        Vec3<float> const& c = columns.corner(t, 2);
        float const longest = std::max({(b - a).length(), (c - b).length(), (a - c).length()});
        int const n = std::max(1, std::min(MAX_SUBDIVISIONS, static_cast<int>(std::ceil(longest / (2.0f * cube)))));
        // The middles of the n x n small triangles that point the same way as the whole.
        for (int i = 0; i < n; ++i) {
            for (int j = 0; i + j < n; ++j) {
                float const u = (static_cast<float>(i) + 1.0f / 3.0f) / static_cast<float>(n);
                float const v = (static_cast<float>(j) + 1.0f / 3.0f) / static_cast<float>(n);
                checkPoint(mesh, columns, a + (b - a) * u + (c - a) * v, cube, figures);
            }
        }
    }
}

/// Why each point of `figures.misses` is off, by the floors over it: a tally by cause and the
/// first `list` points with what was found there.
///  - "node of another floor": a walkable floor of the same column lies within a cube of the
///    ground found, so the node models that floor, not the point's;
///  - "off, with detail" / "off, no detail": no floor there lies near the ground: the node
///    models the point's floor, but not closely enough.
void explainMisses(Map::NavMeshContainer const& mesh, Columns const& columns, float cube, Figures const& figures,
                   int list) {
    std::vector<std::pair<std::string, int>> tally;
    int listed = 0;
    for (Miss const& miss : figures.misses) {
        std::vector<float> const floors = columns.heightsAt(miss.point, true);
        float other = 1e30f;
        for (float h : floors) {
            if (std::fabs(h - miss.height) < std::fabs(other - miss.height) && std::fabs(h - miss.point.mY) > 1e-3f) {
                other = h;
            }
        }
        Map::NavMeshSector const* sector = mesh.getSector(miss.node.getSectorID());
        uint32_t const n = miss.node.getNodeIndex();
        float low = 1e30f;
        float high = -1e30f;
        bool detail = false;
        if (sector != nullptr && n < sector->getNumNodes()) {
            Map::NavMeshNode const& node = sector->getNode(n);
            for (uint32_t e = 0; e < node.mNumEdges; ++e) {
                float const y = sector->getVertex(node.mEdges[e].mVertexID).mY;
                low = std::min(low, y);
                high = std::max(high, y);
            }
            detail = !sector->getNodeHeightDetail(n).isEmpty();
        }
        std::string const cause = std::fabs(other - miss.height) <= cube ? "node of another floor"
                                  : detail                              ? "off, with detail"
                                                                        : "off, no detail";
        auto it = std::find_if(tally.begin(), tally.end(), [&](auto const& e) { return e.first == cause; });
        if (it == tally.end()) {
            tally.emplace_back(cause, 1);
        } else {
            ++it->second;
        }
        if (listed < list) {
            ++listed;
            std::printf("  (%.2f, %.3f, %.2f) ground %+.2f cubes via %c node %u:%u corners %.3f..%.3f %s, floors:",
                        miss.point.mX, miss.point.mY, miss.point.mZ, (miss.height - miss.point.mY) / cube,
                        miss.lookup, miss.node.getSectorID(), n, low, high, detail ? "detail" : "plain");
            for (float h : floors) {
                std::printf(" %.3f", h);
            }
            std::printf(" -> %s\n", cause.c_str());
        }
    }
    for (auto const& entry : tally) {
        std::printf("  %-24s %6d\n", entry.first.c_str(), entry.second);
    }
}

uint32_t countNodes(Map::NavMeshContainer const& mesh) {
    uint32_t nodes = 0;
    for (uint32_t s = 0; s < mesh.getNumSectors(); ++s) {
        Map::NavMeshSector const* sector = mesh.getSector(s);
        nodes += sector != nullptr ? sector->getNumNodes() : 0;
    }
    return nodes;
}

float quantile(std::vector<float>& values, double q) {
    if (values.empty()) {
        return 0;
    }
    size_t const at = static_cast<size_t>(q * static_cast<double>(values.size() - 1) + 0.5);
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
    return values[at];
}

int usage(char const* error) {
    std::fprintf(stderr,
                 "ground_check: %s\nusage: ground_check [--cube M ...] [--scene NAME ...] [--file FILE.wrl ...] "
                 "[--coarse | --terraces] [--why N]\n",
                 error);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<float> cubes;
    std::vector<std::pair<std::string, std::string>> scenes;  // name, path
    std::vector<bool> kinds{false, true};
    int why = -1;  // --why N: the causes of the points off by more than a cube, and N of them
    for (int i = 1; i < argc; ++i) {
        std::string const arg = argv[i];
        if (arg == "--coarse" || arg == "--terraces") {
            kinds = {arg == "--coarse"};
            continue;
        }
        if (i + 1 >= argc) {
            return usage("an option wants a value");
        }
        std::string const value = argv[++i];
        if (arg == "--why") {
            why = std::atoi(value.c_str());
            if (why < 0) {
                return usage("--why wants a count of points to list");
            }
        } else if (arg == "--cube") {
            char* end = nullptr;
            double const cube = std::strtod(value.c_str(), &end);
            if (end == value.c_str() || *end != '\0' || !(cube >= 0.05 && cube <= 10.0)) {
                return usage("--cube wants a size from 0.05 to 10 m");
            }
            cubes.push_back(static_cast<float>(cube));
        } else if (arg == "--scene") {
            scenes.emplace_back(value, VeskTest::scenePath(value + ".wrl"));
        } else if (arg == "--file") {
            std::string name = value.substr(value.rfind('/') + 1);
            scenes.emplace_back(name.substr(0, name.rfind('.')), value);
        } else {
            return usage(("unknown option " + arg).c_str());
        }
    }
    if (cubes.empty()) {
        cubes = {0.3f, 0.1f};
    }
    if (scenes.empty()) {
        for (char const* name : {"dungeon", "nav_test", "undulating"}) {
            scenes.emplace_back(name, VeskTest::scenePath(std::string(name) + ".wrl"));
        }
    }
    Common::Interface::initLibrary();
    Map::Interface::initLibrary();
    int result = 0;
    std::printf("%-12s %5s %-8s %8s %9s %8s %9s %8s %8s %8s %8s %8s\n", "scene", "cube", "mesh", "nodes", "samples",
                "no room", "no node", "signed", "median", "p99", "max", ">cube");
    for (auto const& entry : scenes) {
        VeskTest::SceneMesh scene;
        if (!VeskTest::loadSceneMesh(entry.second, scene)) {
            std::fprintf(stderr, "ground_check: cannot read %s\n", entry.second.c_str());
            result = 1;
            continue;
        }
        for (float cube : cubes) {
            for (bool coarse : kinds) {
                VeskExample::LevelSlopeClassifier classifier(VeskExample::LevelSlopeClassifier::slopesApartFor(coarse));
                std::unique_ptr<Map::NavMeshContainer> mesh = VeskTest::buildSceneMesh(scene, cube, classifier, coarse);
                if (!mesh) {
                    std::fprintf(stderr, "ground_check: %s at %.2f: no mesh\n", entry.first.c_str(), cube);
                    result = 1;
                    continue;
                }
                Figures figures;
                Columns const columns(scene, classifier);
                checkMesh(columns, *mesh, cube, figures);
                std::printf("%-12s %5.2f %-8s %8u %9llu %8llu %9llu %8.3f %8.3f %8.3f %8.3f %8llu\n",
                            entry.first.c_str(), cube, coarse ? "coarse" : "terraced", countNodes(*mesh),
                            static_cast<unsigned long long>(figures.samples),
                            static_cast<unsigned long long>(figures.noRoom),
                            static_cast<unsigned long long>(figures.uncovered), quantile(figures.signedErrors, 0.5),
                            quantile(figures.errors, 0.5),
                            quantile(figures.errors, 0.99),
                            figures.errors.empty() ? 0.0f
                                                   : *std::max_element(figures.errors.begin(), figures.errors.end()),
                            static_cast<unsigned long long>(figures.beyondCube));
                if (why >= 0) {
                    explainMisses(*mesh, columns, cube, figures, why);
                }
                std::fflush(stdout);
            }
        }
    }
    Map::Interface::closeLibrary();
    Common::Interface::closeLibrary();
    return result;
}
