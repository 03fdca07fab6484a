// Walks across the public scenes, counted: for each scene and cube size the mesh is built as
// navmesh_demo builds it (y up, sectors of 64 cubes, one character 2 m high stepping 0.9 m,
// the walkable-slope classifier), then entities walk from the middle of one node to the middle
// of another, both drawn at random (fixed seed) among the nodes of the mesh's largest
// connected part. Each walk is the README's veskmove2 host (tests/veskmove2/support/
// scenewalk.h: radius 0.4 m, 2 m/s, the shipped movement.xml, frames of 33 ms, a path budget
// of 1000, up to 600 s of game time, a fresh initMovement). A walk arrives (commandFinished),
// ends with a status (commandEnded) or is still walking at the time limit; the table counts
// them per mesh, and --verbose lists every walk that did not arrive with the log records of
// its walk.
//
//     walks_table [--seed N] [--walks N] [--cube M ...] [--scene NAME ...] [--verbose]
//
// Not a timed benchmark: its figures are counts. It reads the scenes from VESK_SCENES_DIR,
// else ../shared/scenes, and says so when they are absent.

#include <vesk/common/debug/logmanager.h>
#include <vesk/common/debug/logrecord.h>
#include <vesk/common/interface.h>
#include <vesk/map/build/navmeshbuildconfig.h>
#include <vesk/map/build/navmeshbuilder.h>
#include <vesk/map/interface.h>
#include <vesk/veskmove2/interface.h>

#include "map/support/scenemesh.h"
#include "support/scenes.h"
#include "veskmove2/support/scenewalk.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace VESK;
using Common::Math::Vec3;

namespace {

/// Keeps the Warning and Error records of the walk under way, to show with a failed walk.
class Records : public Common::Debug::LogListener {
public:
    void receiveLog(Common::Debug::LogRecord const& record) override { mLines.push_back(record.message.getCString()); }
    std::vector<std::string> mLines;
};

std::unique_ptr<Map::NavMeshContainer> buildMesh(VeskTest::SceneMesh const& scene, float cube) {
    VeskTest::SlopeClassifier classifier;
    std::unique_ptr<Map::Build::NavMeshBuilder> builder(Map::Interface::createNavMeshBuilder());
    Map::Build::NavMeshBuildConfig& config = *builder->getBuildConfig();
    VeskTest::configureSceneBuild(config);
    config.setCubeSize(cube);
    config.setSectorSize(VeskTest::SCENE_SECTOR_CUBES * cube);
    builder->addInputGeometry(scene.geometry(&classifier));
    builder->startNavMeshGeneration(true, -1);
    return std::unique_ptr<Map::NavMeshContainer>(builder->returnBuildResult());
}

char const* const USAGE = "usage: walks_table [--seed N] [--walks N] [--cube M ...] [--scene NAME ...] [--verbose]\n";

}  // namespace

int main(int argc, char** argv) {
    unsigned int seed = 1;
    int walks = 100;
    bool verbose = false;
    std::vector<float> cubes;
    std::vector<std::string> scenes;
    for (int i = 1; i < argc; ++i) {
        std::string const arg = argv[i];
        bool const hasValue = i + 1 < argc;
        if (arg == "--seed" && hasValue) {
            seed = static_cast<unsigned int>(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--walks" && hasValue) {
            walks = std::atoi(argv[++i]);
        } else if (arg == "--cube" && hasValue) {
            cubes.push_back(static_cast<float>(std::atof(argv[++i])));
        } else if (arg == "--scene" && hasValue) {
            scenes.push_back(argv[++i]);
        } else if (arg == "--verbose") {
            verbose = true;
        } else {
            std::fprintf(stderr, "%s", USAGE);
            return 2;
        }
    }
    if (cubes.empty()) {
        cubes = {0.2f, 0.3f, 0.5f};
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
    VeskTest::WalkHost* host = new VeskTest::WalkHost();  // the library holds it from here on
    VeskMove2::Interface::initLibrary(Common::SharedPtr<VeskMove2::Callback>(host));
    Records records;
    Common::Debug::LogManager::getInstance()->addLogListener(&records,
                                                             Common::Debug::LT_WARNING | Common::Debug::LT_ERROR);

    int result = 0;
    std::printf("seed %u, %d walks per mesh\n%-12s %5s %8s %6s %8s\n", seed, walks, "scene", "cube", "arrived",
                "ended", "walking");
    for (std::string const& name : scenes) {
        VeskTest::SceneMesh scene;
        if (!VeskTest::loadSceneMesh(VeskTest::scenePath(name + ".wrl"), scene)) {
            std::fprintf(stderr, "cannot read %s\n", name.c_str());
            result = 1;
            continue;
        }
        for (float cube : cubes) {
            std::unique_ptr<Map::NavMeshContainer> mesh = buildMesh(scene, cube);
            std::vector<Map::GlobalNodeID> const part = VeskTest::largestPart(*mesh);
            if (part.empty()) {
                std::fprintf(stderr, "%s at cube %.2f: the mesh holds no node\n", name.c_str(), cube);
                result = 1;
                continue;
            }
            std::mt19937 random(seed);
            int counts[3] = {0, 0, 0};  // by WalkOutcome::Kind
            for (int w = 0; w < walks; ++w) {
                Map::GlobalNodeID const from = part[random() % part.size()];
                Map::GlobalNodeID const to = part[random() % part.size()];
                Vec3<float> const start = mesh->getNodeMiddlePoint(from);
                Vec3<float> const goal = mesh->getNodeMiddlePoint(to);
                records.mLines.clear();
                VeskTest::WalkOutcome outcome;
                if (!VeskTest::walk(*host, *mesh, VESK_WALKS_MOVEMENT_CONFIG, start, goal, outcome)) {
                    std::fprintf(stderr, "the movement configuration %s was refused\n", VESK_WALKS_MOVEMENT_CONFIG);
                    return 1;
                }
                ++counts[outcome.kind];
                if (verbose && outcome.kind != VeskTest::WalkOutcome::ARRIVED) {
                    Vec3<float> const& at = outcome.position;
                    std::printf("  walk %d %s (status %d): (%.2f %.2f %.2f) -> (%.2f %.2f %.2f), at (%.3f %.3f %.3f) "
                                "after %.1f s\n",
                                w, outcome.name(), outcome.status, start.mX, start.mY, start.mZ, goal.mX, goal.mY,
                                goal.mZ, at.mX, at.mY, at.mZ, outcome.seconds);
                    for (std::string const& line : records.mLines) {
                        std::printf("    log: %s\n", line.c_str());
                    }
                }
            }
            std::printf("%-12s %5.2f %8d %6d %8d\n", name.c_str(), cube, counts[VeskTest::WalkOutcome::ARRIVED],
                        counts[VeskTest::WalkOutcome::ENDED], counts[VeskTest::WalkOutcome::WALKING]);
            std::fflush(stdout);
        }
    }
    Common::Debug::LogManager::getInstance()->removeLogListener(&records);
    VeskMove2::Interface::closeLibrary();
    Map::Interface::closeLibrary();
    Common::Interface::closeLibrary();
    return result;
}
