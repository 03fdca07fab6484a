// The ground height of the public scenes' meshes, checked against the modelled floor: for each
// scene (or VRML file) and cube size the terraced and the coarse mesh are built as
// navmesh_demo builds them (y up, sectors of 64 cubes, one character 2 m high stepping 0.9 m,
// its walkable-slope classifier), and on every triangle the classifier accepts, points
// spread over the triangle (at least one, more on long triangles: about one per two cubes
// along its longest edge) are looked up: the node that holds the point (searchNode, else the
// one that holds it lifted by half a cube, else one whose ground lies up to one character
// height above it) and that node's ground height under it. A line per mesh: its nodes, the
// sample points, those no node holds (walkable triangles under a low ceiling or cut off by
// the build), and of the others the height error in cubes (the ground's height above the
// floor: its median; its size: median, 99th percentile and largest) and the points off by
// more than one cube.
//
//     ground_check [--cube M ...] [--scene NAME ...] [--file FILE.wrl ...] [--coarse | --terraces]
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

struct Figures {
    uint64_t samples = 0;
    uint64_t uncovered = 0;
    uint64_t beyondCube = 0;
    std::vector<float> errors;        ///< in cubes
    std::vector<float> signedErrors;  ///< in cubes, above the floor positive
};

/// Looks up `point` on `mesh` and adds its height error to `figures`.
void checkPoint(Map::NavMeshContainer const& mesh, Vec3<float> const& point, float cube, Figures& figures) {
    ++figures.samples;
    Map::GlobalNodeID id = mesh.searchNode(point);
    if (!id.isValid()) {
        id = mesh.searchNode(point + Vec3<float>(0, 0.5f * cube, 0));
    }
    float height = 0;
    if (!id.isValid() || !mesh.getGroundHeight(point, id, height)) {
        // A node whose ground lies more than two cubes above the floor holds no point of the
        // floor in its band: look for it lower, two cubes at a time down to one character
        // height, and take it only when its ground is above the floor (not a floor further
        // down).
        bool found = false;
        for (float lower = 2.0f * cube; !found && lower <= VeskTest::SCENE_CHARACTER_HEIGHT; lower += 2.0f * cube) {
            Map::GlobalNodeID const above = mesh.searchNode(point - Vec3<float>(0, lower, 0));
            found = above.isValid() && mesh.getGroundHeight(point, above, height) && height > point.mY;
        }
        if (!found) {
            ++figures.uncovered;
            return;
        }
    }
    float const error = std::fabs(height - point.mY);
    figures.errors.push_back(error / cube);
    figures.signedErrors.push_back((height - point.mY) / cube);
    figures.beyondCube += error > cube ? 1 : 0;
}

void checkMesh(VeskTest::SceneMesh const& scene, Map::NavMeshContainer const& mesh, float cube,
               VeskExample::LevelSlopeClassifier& classifier, Figures& figures) {
    Map::Build::GeometryInfo const geometry = scene.geometry(&classifier);
    for (size_t t = 0; t + 2 < scene.indices.size(); t += 3) {
        Map::Build::TriangleClass triangleClass;
        classifier.classify(triangleClass, geometry, static_cast<uint32_t>(t / 3));
        if (!triangleClass.mAccepted) {
            continue;
        }
        Vec3<float> const& a = scene.vertices[scene.indices[t]];
        Vec3<float> const& b = scene.vertices[scene.indices[t + 1]];
        Vec3<float> const& c = scene.vertices[scene.indices[t + 2]];
        float const longest = std::max({(b - a).length(), (c - b).length(), (a - c).length()});
        int const n = std::max(1, std::min(MAX_SUBDIVISIONS, static_cast<int>(std::ceil(longest / (2.0f * cube)))));
        // The middles of the n x n small triangles that point the same way as the whole.
        for (int i = 0; i < n; ++i) {
            for (int j = 0; i + j < n; ++j) {
                float const u = (static_cast<float>(i) + 1.0f / 3.0f) / static_cast<float>(n);
                float const v = (static_cast<float>(j) + 1.0f / 3.0f) / static_cast<float>(n);
                checkPoint(mesh, a + (b - a) * u + (c - a) * v, cube, figures);
            }
        }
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
                 "[--coarse | --terraces]\n",
                 error);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<float> cubes;
    std::vector<std::pair<std::string, std::string>> scenes;  // name, path
    std::vector<bool> kinds{false, true};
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
        if (arg == "--cube") {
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
    std::printf("%-12s %5s %-8s %8s %9s %9s %8s %8s %8s %8s %8s\n", "scene", "cube", "mesh", "nodes", "samples",
                "no node", "signed", "median", "p99", "max", ">cube");
    for (auto const& entry : scenes) {
        VeskTest::SceneMesh scene;
        if (!VeskTest::loadSceneMesh(entry.second, scene)) {
            std::fprintf(stderr, "ground_check: cannot read %s\n", entry.second.c_str());
            result = 1;
            continue;
        }
        for (float cube : cubes) {
            for (bool coarse : kinds) {
                VeskExample::LevelSlopeClassifier classifier;
                std::unique_ptr<Map::NavMeshContainer> mesh = VeskTest::buildSceneMesh(scene, cube, classifier, coarse);
                if (!mesh) {
                    std::fprintf(stderr, "ground_check: %s at %.2f: no mesh\n", entry.first.c_str(), cube);
                    result = 1;
                    continue;
                }
                Figures figures;
                checkMesh(scene, *mesh, cube, classifier, figures);
                std::printf("%-12s %5.2f %-8s %8u %9llu %9llu %8.3f %8.3f %8.3f %8.3f %8llu\n", entry.first.c_str(),
                            cube, coarse ? "coarse" : "terraced", countNodes(*mesh),
                            static_cast<unsigned long long>(figures.samples),
                            static_cast<unsigned long long>(figures.uncovered), quantile(figures.signedErrors, 0.5),
                            quantile(figures.errors, 0.5),
                            quantile(figures.errors, 0.99),
                            figures.errors.empty() ? 0.0f
                                                   : *std::max_element(figures.errors.begin(), figures.errors.end()),
                            static_cast<unsigned long long>(figures.beyondCube));
                std::fflush(stdout);
            }
        }
    }
    Map::Interface::closeLibrary();
    Common::Interface::closeLibrary();
    return result;
}
