// The links of the public scenes' meshes, checked against their geometry: for each scene and
// cube size the mesh is built as navmesh_demo builds it (y up, sectors of 64 cubes, one
// character 2 m high stepping 0.9 m, walkable up to 45 degrees, ground steeper than 10
// degrees of surface type 1), and tests/map/support/meshlinkscan.h counts the border edges
// that lie on each other within the step without a link (and how many of those pairs cross
// a sector border), and the links that lead across ground no node covers. --verbose lists
// each of them; --coarse checks the coarse mesh (NavMeshBuildConfig::mCoarseMesh) instead of
// the terraced one.
//
//     mesh_links [--cube M ...] [--scene NAME ...] [--coarse] [--verbose]
//
// Not a timed benchmark: its figures are counts, and it exits 1 when it finds any. It reads
// the scenes from VESK_SCENES_DIR, else ../shared/scenes, and says so when they are absent.

#include <vesk/common/interface.h>
#include <vesk/map/interface.h>
#include <vesk/map/navmesh/navmeshcontainer.h>

#include "map/support/meshlinkscan.h"
#include "map/support/scenemesh.h"
#include "support/levelslope.h"
#include "support/scenes.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace VESK;

namespace {

/// The mesh of `scene` with cubes of `cube` metres as navmesh_demo builds it.
std::unique_ptr<Map::NavMeshContainer> buildMesh(VeskTest::SceneMesh const& scene, float cube, bool coarse) {
    VeskExample::LevelSlopeClassifier classifier(VeskExample::LevelSlopeClassifier::slopesApartFor(coarse));
    return VeskTest::buildSceneMesh(scene, cube, classifier, coarse);
}

char const* const USAGE = "usage: mesh_links [--cube M ...] [--scene NAME ...] [--coarse] [--verbose]\n";

}  // namespace

int main(int argc, char** argv) {
    bool verbose = false;
    bool coarse = false;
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
        } else if (arg == "--coarse") {
            coarse = true;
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
            std::unique_ptr<Map::NavMeshContainer> mesh = buildMesh(scene, cube, coarse);
            if (mesh == nullptr) {
                std::fprintf(stderr, "%s at cube %.2f: no mesh\n", name.c_str(), static_cast<double>(cube));
                result = 1;
                continue;
            }
            VeskTest::MeshLinkScan const scan = VeskTest::scanMeshLinks(*mesh, cube, VeskTest::SCENE_STEP_HEIGHT);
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
