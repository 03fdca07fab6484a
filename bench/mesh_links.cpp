// The links of the public scenes' meshes, checked against their geometry: for each scene and
// cube size the mesh is built as navmesh_demo builds it (y up, sectors of 64 cubes, one
// character 2 m high stepping 0.9 m, walkable up to 45 degrees, ground steeper than 10
// degrees of surface type 1), and tests/map/support/meshlinkscan.h counts the border edges
// that lie on each other within the step without a link (and how many of those pairs cross
// a sector border), and the links that lead across ground no node covers. --verbose lists
// each of them.
//
//     mesh_links [--cube M ...] [--scene NAME ...] [--verbose]
//
// Not a timed benchmark: its figures are counts, and it exits 1 when it finds any. It reads
// the scenes from VESK_SCENES_DIR, else ../shared/scenes, and says so when they are absent.

#include <vesk/common/interface.h>
#include <vesk/map/build/geometryinfo.h>
#include <vesk/map/build/navmeshbuildconfig.h>
#include <vesk/map/build/navmeshbuilder.h>
#include <vesk/map/build/triangleclass.h>
#include <vesk/map/build/triangleclassifier.h>
#include <vesk/map/interface.h>
#include <vesk/map/navmesh/navmeshcontainer.h>

#include "map/support/meshlinkscan.h"
#include "map/support/scenemesh.h"
#include "support/scenes.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace VESK;
using Common::Math::Vec3;

namespace {

constexpr float STEP = 0.9f;

/// navmesh_demo's classifier: walkable up to 45 degrees, surface type 1 beyond 10.
class DemoClassifier : public Map::Build::TriangleClassifier {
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

std::unique_ptr<Map::NavMeshContainer> buildMesh(VeskTest::SceneMesh const& scene, float cube) {
    DemoClassifier classifier;
    std::unique_ptr<Map::Build::NavMeshBuilder> builder(Map::Interface::createNavMeshBuilder());
    Map::Build::NavMeshBuildConfig& config = *builder->getBuildConfig();
    config.mUpDirection = Vec3<float>(0, 1, 0);
    config.mSectorCubeSizeRelation = Map::Build::NavMeshBuildConfig::RELATION_CUBE_FIXED;
    config.setCubeSize(cube);
    config.setSectorSize(VeskTest::SCENE_SECTOR_CUBES * cube);
    Map::CharacterInfo human;
    human.mName = "human";
    human.mPhysicalHeight = 2.0f;
    human.mJumpHeight = STEP;
    human.mFallHeight = STEP;
    config.addCharacter(human);
    builder->addInputGeometry(scene.geometry(&classifier));
    builder->startNavMeshGeneration(true, -1);
    return std::unique_ptr<Map::NavMeshContainer>(builder->returnBuildResult());
}

char const* const USAGE = "usage: mesh_links [--cube M ...] [--scene NAME ...] [--verbose]\n";

}  // namespace

int main(int argc, char** argv) {
    bool verbose = false;
    std::vector<float> cubes;
    std::vector<std::string> scenes;
    for (int i = 1; i < argc; ++i) {
        std::string const arg = argv[i];
        bool const hasValue = i + 1 < argc;
        if (arg == "--cube" && hasValue) {
            cubes.push_back(static_cast<float>(std::atof(argv[++i])));
            if (!(cubes.back() > 0.0f)) {
                std::fprintf(stderr, "--cube %s: wants a size above 0\n%s", argv[i], USAGE);
                return 2;
            }
        } else if (arg == "--scene" && hasValue) {
            scenes.push_back(argv[++i]);
        } else if (arg == "--verbose") {
            verbose = true;
        } else if (arg == "--help" || arg == "-h") {
            std::printf("%s", USAGE);
            return 0;
        } else {
            std::fprintf(stderr, "%s", USAGE);
            return 2;
        }
    }
    if (cubes.empty()) {
        cubes = {0.1f, 0.2f, 0.3f, 0.5f, 1.0f};
    }
    if (scenes.empty()) {
        scenes = {"dungeon", "nav_test", "undulating"};
    }
    if (!VeskTest::scenesFound()) {
        std::printf("%s\n", VeskTest::scenesMissingMessage().c_str());
        return 0;
    }
    Common::Interface::initLibrary();
    Map::Interface::initLibrary();

    int result = 0;
    std::printf("%-12s %5s %8s %10s %14s %10s\n", "scene", "cube", "nodes", "unlinked", "across sectors",
                "uncovered");
    for (std::string const& name : scenes) {
        VeskTest::SceneMesh scene;
        if (!VeskTest::loadSceneMesh(VeskTest::scenePath(name + ".wrl"), scene)) {
            std::fprintf(stderr, "cannot read %s\n", name.c_str());
            result = 1;
            continue;
        }
        for (float cube : cubes) {
            std::unique_ptr<Map::NavMeshContainer> mesh = buildMesh(scene, cube);
            if (mesh == nullptr) {
                std::fprintf(stderr, "%s at cube %.2f: no mesh\n", name.c_str(), static_cast<double>(cube));
                result = 1;
                continue;
            }
            VeskTest::MeshLinkScan const scan = VeskTest::scanMeshLinks(*mesh, cube, STEP);
            std::printf("%-12s %5.2f %8u %10zu %14zu %10zu\n", name.c_str(), static_cast<double>(cube),
                        mesh->getNumNodes(), scan.unlinked.size(), scan.crossSector, scan.uncovered.size());
            if (verbose) {
                for (VeskTest::MeshLinkFault const& fault : scan.unlinked) {
                    std::printf("  unlinked  %s\n", fault.text().c_str());
                }
                for (VeskTest::MeshLinkFault const& fault : scan.uncovered) {
                    std::printf("  uncovered %s\n", fault.text().c_str());
                }
            }
            std::fflush(stdout);
            if (!scan.unlinked.empty() || !scan.uncovered.empty()) {
                result = 1;
            }
        }
    }
    Map::Interface::closeLibrary();
    Common::Interface::closeLibrary();
    return result;
}
