// Whole builds of the public test scenes (support/scenes.h), skipped where they are not.

#include "map/support/buildfixture.h"
#include "map/support/meshlinkscan.h"
#include "map/support/recordinghandler.h"
#include "map/support/scenemesh.h"
#include "support/scenes.h"

#include <vesk/map/build/navmeshbuild.h>
#include <vesk/map/navmesh/navmeshcontainer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

using VESK::Map::NavMeshContainer;
using VESK::Map::Build::NavMeshBuild;

namespace {

class NavMeshBuildScenes : public ::testing::TestWithParam<char const*> {};
class NavMeshBuildScenesThreads : public ::testing::TestWithParam<char const*> {};

#if defined(__SANITIZE_THREAD__)
/// ThreadSanitizer slows a whole scene's build past any patience: a corner of it will do.
constexpr bool REDUCED_SCENES = true;
#else
constexpr bool REDUCED_SCENES = false;
#endif
/// The corner kept of a reduced scene, in sectors along each plane axis.
constexpr float REDUCED_SECTORS = 2.5f;

/// Keeps the triangles of `scene` with every corner within REDUCED_SECTORS sectors of its
/// lowest x and z, so that sectors and their borders are still there to join.
void reduceToCorner(VeskTest::SceneMesh& scene) {
    float minX = scene.vertices.front().mX;
    float minZ = scene.vertices.front().mZ;
    for (auto const& v : scene.vertices) {
        minX = std::min(minX, v.mX);
        minZ = std::min(minZ, v.mZ);
    }
    float const reach = REDUCED_SECTORS * VeskTest::SCENE_SECTOR_CUBES * VeskTest::SCENE_CUBE_SIZE;
    std::vector<uint32_t> kept;
    for (std::size_t t = 0; t + 2 < scene.indices.size(); t += 3) {
        bool inside = true;
        for (std::size_t c = 0; c < 3; ++c) {
            auto const& v = scene.vertices[scene.indices[t + c]];
            inside = inside && v.mX <= minX + reach && v.mZ <= minZ + reach;
        }
        if (inside) {
            kept.insert(kept.end(), scene.indices.begin() + static_cast<std::ptrdiff_t>(t),
                        scene.indices.begin() + static_cast<std::ptrdiff_t>(t) + 3);
        }
    }
    scene.indices.swap(kept);
}

/// The scene's mesh built on `threads` (0: the calling thread alone), the coarse one when
/// `coarse`, or null.
std::unique_ptr<NavMeshContainer> buildScene(VeskTest::SceneMesh const& scene, int threads, bool coarse = false) {
    VeskTest::SlopeClassifier classifier;
    NavMeshBuild build;
    VeskTest::configureSceneBuild(*build.mBuildConfig);
    build.mBuildConfig->mCoarseMesh = coarse;
    build.mInputGeometry.push_back(scene.geometry(&classifier));
    build.build(threads);
    std::unique_ptr<NavMeshContainer> mesh(build.mResult);
    build.mResult = nullptr;
    return mesh;
}

}  // namespace

TEST_P(NavMeshBuildScenes, BuildAValidMeshThatARebuildReproduces) {
    VESK_SKIP_WITHOUT_SCENES();
    VeskTest::SceneMesh scene;
    ASSERT_TRUE(VeskTest::loadSceneMesh(VeskTest::scenePath(GetParam()), scene));
    VeskTest::SlopeClassifier classifier;
    NavMeshBuild build;
    VeskTest::configureSceneBuild(*build.mBuildConfig);
    VeskTest::RecordingHandler handler;
    build.mProgressHandler = &handler;
    build.mInputGeometry.push_back(scene.geometry(&classifier));

    build.build(2);
    std::unique_ptr<NavMeshContainer> mesh(build.mResult);
    build.mResult = nullptr;
    ASSERT_NE(nullptr, mesh);
    EXPECT_GT(mesh->getNumNodes(), 0u);
    EXPECT_TRUE(mesh->validateNavMesh());
    std::string const nodes = VeskTest::sectorNodeCounts(*mesh);
    // A sector with triangles but nothing walkable on them leaves no sector object behind,
    // so a rebuild cannot take it over: it is built again (and its neighbours with it). Every
    // sector with triangles reported once, so the reports beyond the sectors held are those.
    std::size_t reports = 0;
    for (std::string const& message : handler.mMessages) {
        reports += message.rfind("Sector [", 0) == 0 ? 1 : 0;
    }
    std::size_t held = 0;
    for (uint32_t s = 0; s < mesh->getNumSectors(); ++s) {
        held += mesh->getSector(s) != nullptr ? 1 : 0;
    }
    ASSERT_GE(reports, held);

    handler.mMessages.clear();
    build.mUpdateNavMesh = mesh.get();
    build.build(2);
    std::unique_ptr<NavMeshContainer> rebuilt(build.mResult);
    build.mResult = nullptr;
    ASSERT_NE(nullptr, rebuilt);
    // Sector lines of the pool's tasks may come before it.
    std::string const detected = "Detected " + std::to_string(reports - held) + " sector(s) with changes";
    EXPECT_EQ(1, std::count(handler.mMessages.begin(), handler.mMessages.end(), detected)) << detected;
    EXPECT_TRUE(rebuilt->validateNavMesh());
    // Rebuilt sectors are the same; where they were joined to their neighbours from the
    // other side this time, the connector's added vertices may come in another order.
    EXPECT_EQ(nodes, VeskTest::sectorNodeCounts(*rebuilt));
}

// Border edges that lie on each other within the step are linked, inside sectors and across
// their borders, and no link leads across ground that no node covers.
TEST_P(NavMeshBuildScenes, LinksEveryPairOfFacingEdgesAndNoLinkCrossesAGap) {
    VESK_SKIP_WITHOUT_SCENES();
    VeskTest::SceneMesh scene;
    ASSERT_TRUE(VeskTest::loadSceneMesh(VeskTest::scenePath(GetParam()), scene));
    std::unique_ptr<NavMeshContainer> mesh = buildScene(scene, 2);
    ASSERT_NE(nullptr, mesh);
    VeskTest::MeshLinkScan const scan =
        VeskTest::scanMeshLinks(*mesh, VeskTest::SCENE_CUBE_SIZE, VeskTest::SCENE_STEP_HEIGHT);
    for (VeskTest::MeshLinkFault const& fault : scan.unlinked) {
        ADD_FAILURE() << "unlinked facing edges " << fault.text();
    }
    for (VeskTest::MeshLinkFault const& fault : scan.uncovered) {
        ADD_FAILURE() << "link across uncovered ground " << fault.text();
    }
}

// Workers change when a sector is built and in which thread, never what it becomes.
TEST_P(NavMeshBuildScenesThreads, EightThreadsWriteTheMeshFileOfABuildWithoutPool) {
    VESK_SKIP_WITHOUT_SCENES();
    VeskTest::SceneMesh scene;
    ASSERT_TRUE(VeskTest::loadSceneMesh(VeskTest::scenePath(GetParam()), scene));
    if (REDUCED_SCENES) {
        reduceToCorner(scene);
        ASSERT_GT(scene.triangleCount(), 0u);
    }
    // The coarse mesh too: its height details are built in the sector tasks, and its links
    // between sectors once they are all in.
    for (bool const coarse : {false, true}) {
        SCOPED_TRACE(coarse ? "coarse" : "terraced");
        std::unique_ptr<NavMeshContainer> alone = buildScene(scene, 0, coarse);
        ASSERT_NE(nullptr, alone);
        ASSERT_GT(alone->getNumNodes(), 0u);
        std::unique_ptr<NavMeshContainer> pooled = buildScene(scene, 8, coarse);
        ASSERT_NE(nullptr, pooled);
        EXPECT_TRUE(VeskTest::meshFile(*alone) == VeskTest::meshFile(*pooled));
    }
}

INSTANTIATE_TEST_SUITE_P(Vrml2, NavMeshBuildScenesThreads,
                         ::testing::Values("dungeon.wrl", "nav_test.wrl", "undulating.wrl"),
                         [](::testing::TestParamInfo<char const*> const& info) {
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });

INSTANTIATE_TEST_SUITE_P(Vrml2, NavMeshBuildScenes, ::testing::Values("dungeon.wrl", "nav_test.wrl", "undulating.wrl"),
                         [](::testing::TestParamInfo<char const*> const& info) {
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });
