// Whole builds of the public test scenes (support/scenes.h), skipped where they are not.

#include "map/support/buildfixture.h"
#include "map/support/meshlinkscan.h"
#include "map/support/recordinghandler.h"
#include "map/support/scenemesh.h"
#include "support/scenes.h"
#include "support/tempdirectory.h"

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
/// `coarse`, or null; through the sector cache in the file at `cache` when one is named
/// (null when it cannot be opened), its reports to `handler` when one is given.
std::unique_ptr<NavMeshContainer> buildScene(VeskTest::SceneMesh const& scene, int threads, bool coarse = false,
                                             std::string const& cache = std::string(),
                                             VeskTest::RecordingHandler* handler = nullptr) {
    VeskTest::SlopeClassifier classifier;
    NavMeshBuild build;
    VeskTest::configureSceneBuild(*build.mBuildConfig);
    build.mBuildConfig->mCoarseMesh = coarse;
    build.mInputGeometry.push_back(scene.geometry(&classifier));
    build.mProgressHandler = handler;
    if (!cache.empty() && !build.setSectorCache(VeskTest::fileStream(cache))) {
        return nullptr;
    }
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
    // The coarse mesh too: a rebuild takes its sectors over with their height details and
    // joins the rebuilt ones to them along sloped edges.
    for (bool const coarse : {false, true}) {
        SCOPED_TRACE(coarse ? "coarse" : "terraced");
        VeskTest::SlopeClassifier classifier;
        NavMeshBuild build;
        VeskTest::configureSceneBuild(*build.mBuildConfig);
        build.mBuildConfig->mCoarseMesh = coarse;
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
        // A sector with triangles but nothing walkable on them leaves no sector object
        // behind, so a rebuild cannot take it over: it is built again (and its neighbours
        // with it). Every sector with triangles reported once, so the reports beyond the
        // sectors held are those.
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
        // other side this time, the connector's added vertices may come in another order (and,
        // on the coarse mesh's sloped edges, their heights a rounding step apart).
        EXPECT_EQ(nodes, VeskTest::sectorNodeCounts(*rebuilt));
    }
}

// One cache file serves both meshes, and neither reads the other's sectors: the build
// checksum holds the choice. A coarse build read back whole from the cache, height details
// and all, is the mesh it stored; after a change, the changed sectors are built and the rest
// read.
TEST(NavMeshBuildSceneCache, CoarseAndTerracedBuildsShareACacheFileButNoSector) {
    VESK_SKIP_WITHOUT_SCENES();
    VeskTest::SceneMesh scene;
    ASSERT_TRUE(VeskTest::loadSceneMesh(VeskTest::scenePath("undulating.wrl"), scene));
    VeskTest::SceneMesh changed = scene;
    changed.vertices[changed.indices[changed.indices.size() / 2]].mY += 0.05f;
    VeskTest::Bytes fresh[2];
    VeskTest::Bytes freshChanged;
    for (bool const coarse : {false, true}) {
        std::unique_ptr<NavMeshContainer> mesh = buildScene(scene, 2, coarse);
        ASSERT_NE(nullptr, mesh);
        fresh[coarse] = VeskTest::meshFile(*mesh);
    }
    {
        std::unique_ptr<NavMeshContainer> mesh = buildScene(changed, 2, true);
        ASSERT_NE(nullptr, mesh);
        freshChanged = VeskTest::meshFile(*mesh);
    }
    ASSERT_FALSE(fresh[true] == freshChanged) << "the change moves the coarse mesh";

    VeskTest::TempDirectory dir;
    std::string const cache = dir / "cache.bin";
    struct Step {
        char const* name;
        VeskTest::SceneMesh const* scene;
        bool coarse;
        VeskTest::Bytes const* expected;
        bool allRead;  // every sector read from the cache
    };
    Step const steps[] = {
        {"coarse, filling the cache", &scene, true, &fresh[true], false},
        {"terraced, with the coarse sectors in the cache", &scene, false, &fresh[false], false},
        {"coarse again, read back", &scene, true, &fresh[true], true},
        {"coarse, one sector changed", &changed, true, &freshChanged, false},
    };
    for (Step const& step : steps) {
        SCOPED_TRACE(step.name);
        VeskTest::RecordingHandler handler;
        std::unique_ptr<NavMeshContainer> mesh = buildScene(*step.scene, 2, step.coarse, cache, &handler);
        ASSERT_NE(nullptr, mesh);
        EXPECT_TRUE(VeskTest::meshFile(*mesh) == *step.expected);
        bool const noneBuilt = std::count(handler.mMessages.begin(), handler.mMessages.end(),
                                          "Detected 0 sector(s) with changes") == 1;
        EXPECT_EQ(step.allRead, noneBuilt);
    }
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
