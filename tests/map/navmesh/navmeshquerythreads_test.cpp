// Queries of one mesh from several threads at once, as a game's movement and AI threads ask.

#include "map/path/pathsearchrunner.h"
#include "map/support/scenemesh.h"
#include "support/scenes.h"

#include <vesk/map/navmesh/globalnodeid.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshsector.h>
#include <vesk/map/path/characterconfig.h>
#include <vesk/map/path/compiledsearchconfig.h>
#include <vesk/map/path/navmeshraytrace.h>
#include <vesk/map/path/searchconfig.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using VESK::Common::Math::Vec3;
using VESK::Map::GlobalNodeID;
using VESK::Map::NavMeshContainer;
using VESK::Map::NavMeshSector;
using namespace VESK::Map::Path;

namespace {

/// What one thread found for one pair of points: the node under the start, the ground height
/// there, whether a ray reaches the goal, and the straightened path's points.
struct Answers {
    GlobalNodeID node;
    float ground = 0.0f;
    bool grounded = false;
    bool reached = false;
    std::vector<Vec3<float>> path;

    bool operator==(Answers const& other) const {
        // Compared bit for bit: the same query on the same mesh must give the same floats.
        return node == other.node && grounded == other.grounded &&
               (!grounded || std::memcmp(&ground, &other.ground, sizeof(float)) == 0) && reached == other.reached &&
               path == other.path;
    }
};

}  // namespace

// The coarse mesh's queries read the height details and the lazily made sector trees of a
// shared mesh: four threads asking at once, on a mesh no query has touched before, get what
// one thread alone gets afterwards, bit for bit.
TEST(NavMeshQueryThreads, FourThreadsQueryingACoarseSceneMeshAtOnceAnswerAsOneThreadAlone) {
    VESK_SKIP_WITHOUT_SCENES();
    VeskTest::SceneMesh scene;
    ASSERT_TRUE(VeskTest::loadSceneMesh(VeskTest::scenePath("undulating.wrl"), scene));
    VeskTest::SlopeClassifier classifier;
    std::unique_ptr<NavMeshContainer> mesh =
        VeskTest::buildSceneMesh(scene, VeskTest::SCENE_CUBE_SIZE, classifier, true);
    ASSERT_NE(nullptr, mesh);
    SearchConfig config;
    config.addCharacter(CharacterConfig("human"));
    config.setStraightPaths(true);
    CompiledSearchConfigPtr const compiled = config.compile(mesh.get());
    float const clearance = mesh->getHeightClassHeight(compiled->getLowestHeightClass());

    // Pairs of node middles, a little off them so that the ground is asked between corners.
    std::vector<Vec3<float>> middles;
    for (uint32_t s = 0; s < mesh->getNumSectors(); ++s) {
        NavMeshSector const* sector = mesh->getSector(s);
        for (uint32_t n = 0; sector != nullptr && n < sector->getNumNodes(); ++n) {
            if (sector->getNode(n).mNumEdges >= 3) {
                middles.push_back(sector->getNodeMiddlePoint(n));
            }
        }
    }
    ASSERT_FALSE(middles.empty());
    std::mt19937 random(11);
    std::uniform_int_distribution<std::size_t> pick(0, middles.size() - 1);
    std::uniform_real_distribution<float> nudge(-0.2f, 0.2f);
    constexpr int PAIRS = 120;
    std::vector<std::pair<Vec3<float>, Vec3<float>>> pairs;
    for (int i = 0; i < PAIRS; ++i) {
        Vec3<float> start = middles[pick(random)];
        start.mX += nudge(random);
        start.mZ += nudge(random);
        pairs.emplace_back(start, middles[pick(random)]);
    }

    auto const ask = [&](std::vector<Answers>& out) {
        MidpointPathSearch search(mesh.get());
        NavMeshRayTrace tracer(mesh.get());
        for (auto const& pair : pairs) {
            Answers answers;
            answers.node = mesh->searchNode(pair.first);
            Vec3<float> grounded = pair.first;
            answers.grounded = mesh->setToGroundHeight(grounded);
            answers.ground = grounded.mY;
            answers.reached = tracer.traceRay(pair.first, pair.second, clearance, VeskTest::SCENE_STEP_HEIGHT,
                                              VeskTest::SCENE_STEP_HEIGHT);
            VeskTest::Outcome const outcome =
                VeskTest::runSearch(search, SearchRequest(pair.first, pair.second, compiled), 0xFFFFFFFFu);
            for (PathPoint const& point : outcome.points) {
                answers.path.push_back(point.mPosition);
            }
            out.push_back(answers);
        }
    };
    constexpr int THREADS = 4;
    std::vector<std::vector<Answers>> byThread(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back(ask, std::ref(byThread[t]));
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::vector<Answers> alone;
    ask(alone);
    int paths = 0;
    for (Answers const& answers : alone) {
        paths += answers.path.empty() ? 0 : 1;
    }
    EXPECT_GT(paths, PAIRS / 2) << "most pairs are joined";
    for (int t = 0; t < THREADS; ++t) {
        ASSERT_EQ(alone.size(), byThread[t].size());
        for (std::size_t i = 0; i < alone.size(); ++i) {
            EXPECT_TRUE(alone[i] == byThread[t][i]) << "thread " << t << ", pair " << i;
        }
    }
}
