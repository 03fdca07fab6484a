// NavMeshBuild::build: whole builds over small tiled floors.

#include "map/support/buildfixture.h"
#include "map/support/recordinghandler.h"
#include "map/support/voxelscenes.h"
#include "support/commalocale.h"
#include "support/countingallocator.h"
#include "support/logcapture.h"
#include "support/tempdirectory.h"
#include "support/testsupport.h"

#include <vesk/common/exceptions/stateexceptions.h>
#include <vesk/common/io/packedstreamdictionary.h>
#include <vesk/map/build/navmeshbuild.h>
#include <vesk/map/build/navmeshbuildconfig.h>
#include <vesk/map/interface.h>
#include <vesk/map/navmesh/globalnodeid.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshsector.h>
#include <vesk/map/navmeshserializer.h>
#include <vesk/map/sectorcache.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using VESK::Common::Math::Vec3;
using VESK::Map::GlobalNodeID;
using VESK::Map::NavMeshContainer;
using VESK::Map::NavMeshSector;
using VESK::Map::Build::GeometryInfo;
using VESK::Map::Build::NavMeshBuild;
using VeskTest::LogCapture;
using VeskTest::Scene;
using VeskTest::sectorLine;

namespace {

/// Unit floor tiles, each inside its cube (so that a tile never touches a sector border),
/// over the cubes [x0, x1) x [y0, y1) at height z; and a small walkable triangle in the cube
/// at the origin that pins the grid's corner to (0, 0).
void tileFloor(Scene& scene, int x0, int y0, int x1, int y1, bool pin = true, float z = 0.0f) {
    if (pin) {
        scene.triangle(Vec3<float>(0, 0, z), Vec3<float>(0.5f, 0, z), Vec3<float>(0, 0.5f, z), VeskTest::WALK);
    }
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            scene.cell(x, y, z);
        }
    }
}

/// A build with the small configuration (cube 1, sectors of 8) and a recording handler.
struct SmallBuild {
    SmallBuild() {
        VeskTest::configureSmallBuild(*build.mBuildConfig);
        build.mProgressHandler = &handler;
    }

    /// Builds `scene` (which must outlive the result's use of it: only during the build)
    /// and hands the result over.
    std::unique_ptr<NavMeshContainer> run(Scene& scene, int numThreads = 0, NavMeshContainer* update = nullptr) {
        build.mInputGeometry.clear();
        build.mInputGeometry.push_back(VeskTest::geometryOf(scene.vertices, scene.indices, &scene.classifier));
        build.mUpdateNavMesh = update;
        handler.mMessages.clear();
        handler.mProgress.clear();
        build.build(numThreads);
        std::unique_ptr<NavMeshContainer> result(build.mResult);
        build.mResult = nullptr;
        return result;
    }

    NavMeshBuild build;
    VeskTest::RecordingHandler handler;
};

/// The sectors of a result in their slots, as pointers.
std::vector<NavMeshSector const*> slots(NavMeshContainer const& mesh) {
    std::vector<NavMeshSector const*> out;
    for (uint32_t s = 0; s < mesh.getNumSectors(); ++s) {
        out.push_back(mesh.getSector(s));
    }
    return out;
}

void writeBytes(std::string const& path, VeskTest::Bytes const& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string finished(int column, int row, uint32_t nodes) {
    return sectorLine(8.0f * column, 8.0f * row, 8, "Finished sector build with " + std::to_string(nodes) + " nodes");
}

// The 3 x 3 grid of sectors of a floor [0, 23]^2 with a hole in sector 2 and a raised
// platform (0.4 up, within a step) in sector 6. `shift` moves the first triangle of the
// tile at (12, 12), inside the centre sector, along x.
Scene gridScene(float shift = 0.0f) {
    Scene scene;
    tileFloor(scene, 0, 0, 0, 0);
    for (int y = 0; y < 23; ++y) {
        for (int x = 0; x < 23; ++x) {
            if (x >= 19 && x <= 20 && y >= 3 && y <= 4) {
                continue;
            }
            float const z = x >= 3 && x <= 5 && y >= 19 && y <= 20 ? 0.4f : 0.0f;
            if (x == 12 && y == 12) {
                scene.triangle(Vec3<float>(12.1f + shift, 12.1f, z), Vec3<float>(12.9f + shift, 12.1f, z),
                               Vec3<float>(12.9f + shift, 12.9f, z), VeskTest::WALK);
                scene.triangle(Vec3<float>(12.1f, 12.1f, z), Vec3<float>(12.9f, 12.9f, z),
                               Vec3<float>(12.1f, 12.9f, z), VeskTest::WALK);
                continue;
            }
            scene.cell(x, y, z);
        }
    }
    return scene;
}

std::string starting(Scene const& scene) {
    return "Starting NavMesh build from " + std::to_string(scene.indices.size() / 3) + " triangles";
}

}  // namespace

TEST(NavMeshBuild, BuildsEverySectorAndLinksThemAcrossTheirBorders) {
    Scene scene;
    tileFloor(scene, 0, 0, 23, 23);
    SmallBuild small;
    std::unique_ptr<NavMeshContainer> mesh;
    {
        VeskTest::CommaLocale const commas;  // no text may depend on the host's locale
        mesh = small.run(scene);
    }
    ASSERT_NE(nullptr, mesh);
    std::vector<std::string> messages = {starting(scene)};
    for (int s = 0; s < 9; ++s) {
        messages.push_back(finished(s % 3, s / 3, 1));
    }
    messages.push_back("Detected 9 sector(s) with changes");
    EXPECT_EQ(messages, small.handler.mMessages);
    EXPECT_FLOAT_EQ(100.0f, small.handler.mProgress.back());

    EXPECT_EQ("0:1 1:1 2:1 3:1 4:1 5:1 6:1 7:1 8:1", VeskTest::sectorNodeCounts(*mesh));
    EXPECT_EQ("", VeskTest::oneWayLinks(*mesh));
    EXPECT_TRUE(mesh->validateNavMesh());
    uint32_t const connections[9] = {2, 3, 2, 3, 4, 3, 2, 3, 2};
    for (uint32_t s = 0; s < 9; ++s) {
        SCOPED_TRACE(s);
        NavMeshSector const* sector = mesh->getSector(s);
        EXPECT_EQ(connections[s], sector->getNumSectorConnections());
        EXPECT_FALSE(sector->getUniqueID() == VESK::Common::Crypto::MD5Sum());
        EXPECT_EQ(sector->getUniqueID(), mesh->getViews()[0].mSectorIDs[s]);
        EXPECT_TRUE(sector->isNodeSearchInitialized());
    }
    // The graph is made: opposite corners are connected, the node search finds the floor.
    EXPECT_FALSE(mesh->isNotConnected(GlobalNodeID(0, 0), GlobalNodeID(8, 0)));
    EXPECT_EQ(static_cast<uint32_t>(GlobalNodeID(4, 0)), mesh->searchNode(Vec3<float>(12, 12, 1)));
}

TEST(NavMeshBuild, SeparateFloorsAreNotConnected) {
    Scene scene;
    tileFloor(scene, 0, 0, 3, 3);
    tileFloor(scene, 5, 0, 7, 3);
    SmallBuild small;
    std::unique_ptr<NavMeshContainer> mesh = small.run(scene);
    ASSERT_NE(nullptr, mesh);
    ASSERT_EQ("0:2", VeskTest::sectorNodeCounts(*mesh));
    EXPECT_TRUE(mesh->isNotConnected(GlobalNodeID(0, 0), GlobalNodeID(0, 1)));
}

TEST(NavMeshBuild, TheSameInputWithTheUpdateMeshMovesEverySectorOver) {
    Scene scene = gridScene();
    SmallBuild small;
    NavMeshContainer* first = small.run(scene).release();
    ASSERT_NE(nullptr, first);
    VeskTest::Bytes const file = VeskTest::meshFile(*first);
    std::vector<NavMeshSector const*> const sectors = slots(*first);

    std::unique_ptr<NavMeshContainer> second = small.run(scene, 0, first);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(std::vector<std::string>({starting(scene), "Detected 0 sector(s) with changes"}), small.handler.mMessages);
    EXPECT_EQ(sectors, slots(*second));
    for (uint32_t s = 0; s < second->getNumSectors(); ++s) {
        EXPECT_EQ(nullptr, first->getSector(s));
        EXPECT_EQ(second.get(), second->getSector(s)->getContainer());
    }
    EXPECT_TRUE(file == VeskTest::meshFile(*second));
    EXPECT_FALSE(second->isNotConnected(GlobalNodeID(0, 0), GlobalNodeID(8, 0)));
    delete first;  // consumed: fit for deletion only, and cleanly so
}

TEST(NavMeshBuild, AChangedSectorIsRebuiltWithItsNeighboursAndTheRestMovedOver) {
    Scene before = gridScene();
    Scene after = gridScene(0.05f);
    SmallBuild small;
    NavMeshContainer* first = small.run(before).release();
    ASSERT_NE(nullptr, first);
    std::vector<NavMeshSector const*> const sectors = slots(*first);

    std::unique_ptr<NavMeshContainer> updated = small.run(after, 0, first);
    ASSERT_NE(nullptr, updated);
    // The centre, then its neighbours left, right, below, above.
    std::vector<std::string> const messages = {starting(after),
                                               finished(1, 1, 1),
                                               "Detected 1 sector(s) with changes",
                                               finished(0, 1, 1),
                                               finished(2, 1, 1),
                                               finished(1, 0, 1),
                                               finished(1, 2, 1)};
    EXPECT_EQ(messages, small.handler.mMessages);
    std::vector<NavMeshSector const*> const now = slots(*updated);
    for (uint32_t corner : {0u, 2u, 6u, 8u}) {
        EXPECT_EQ(sectors[corner], now[corner]) << corner;
        EXPECT_EQ(nullptr, first->getSector(corner));
    }
    EXPECT_EQ("", VeskTest::oneWayLinks(*updated));
    EXPECT_TRUE(updated->validateNavMesh());
    // As if built from nothing.
    std::unique_ptr<NavMeshContainer> fresh = small.run(after);
    EXPECT_TRUE(VeskTest::meshFile(*fresh) == VeskTest::meshFile(*updated));
    delete first;
}

TEST(NavMeshBuild, ASectorThatBecameEmptyHasItsNeighboursRebuilt) {
    // Three sectors in a row; the middle one loses its floor.
    Scene before;
    tileFloor(before, 0, 0, 23, 7);
    Scene after;
    tileFloor(after, 0, 0, 8, 7);
    tileFloor(after, 16, 0, 23, 7, false);
    SmallBuild small;
    NavMeshContainer* first = small.run(before).release();
    ASSERT_NE(nullptr, first);
    ASSERT_EQ("", VeskTest::oneWayLinks(*first));

    std::unique_ptr<NavMeshContainer> updated = small.run(after, 0, first);
    ASSERT_NE(nullptr, updated);
    EXPECT_EQ(std::vector<std::string>(
                  {starting(after), "Detected 0 sector(s) with changes", finished(0, 0, 1), finished(2, 0, 1)}),
              small.handler.mMessages);
    EXPECT_EQ("0:1 2:1", VeskTest::sectorNodeCounts(*updated));
    EXPECT_TRUE(updated->validateNavMesh());  // no link into the empty sector is left
    std::unique_ptr<NavMeshContainer> fresh = small.run(after);
    EXPECT_TRUE(VeskTest::meshFile(*fresh) == VeskTest::meshFile(*updated));
    delete first;
}

TEST(NavMeshBuild, ASecondBuildReadsEverySectorFromTheCacheTheFirstFilled) {
    VeskTest::TempDirectory dir;
    std::string const path = dir / "cache.bin";
    Scene scene = gridScene();
    VeskTest::Bytes built;
    {
        SmallBuild small;
        ASSERT_TRUE(small.build.setSectorCache(VeskTest::fileStream(path)));
        std::unique_ptr<NavMeshContainer> mesh = small.run(scene);
        ASSERT_NE(nullptr, mesh);
        built = VeskTest::meshFile(*mesh);
    }  // the build goes, and with it the cache: its file is complete now
    VeskTest::Bytes const cache = VeskTest::fileBytes(path);
    {
        SmallBuild small;
        ASSERT_TRUE(small.build.setSectorCache(VeskTest::fileStream(path)));
        std::unique_ptr<NavMeshContainer> mesh = small.run(scene);
        ASSERT_NE(nullptr, mesh);
        EXPECT_EQ(std::vector<std::string>({starting(scene), "Detected 0 sector(s) with changes"}),
                  small.handler.mMessages);
        EXPECT_TRUE(built == VeskTest::meshFile(*mesh));
    }
    EXPECT_TRUE(cache == VeskTest::fileBytes(path)) << "every sector was there: nothing added";

    // Read only: what is there is read, the changed sector built and not stored.
    Scene changed = gridScene(0.05f);
    SmallBuild small;
    ASSERT_TRUE(small.build.setSectorCache(VeskTest::fileStream(path, false)));
    std::unique_ptr<NavMeshContainer> mesh = small.run(changed);
    ASSERT_NE(nullptr, mesh);
    EXPECT_EQ(std::vector<std::string>({starting(changed), finished(1, 1, 1), "Detected 1 sector(s) with changes"}),
              small.handler.mMessages);
}

// The two files under tests/data were written from gridScene() by the tree whose build
// checksums started with the first build rules (1): the mesh file of a whole build, and the
// sector cache that build filled. Sectors built under those rules may join unlike sectors
// built now, so neither may lend one: every sector is built again, once, and then stored.
TEST(NavMeshBuild, SectorsStoredUnderEarlierBuildRulesAreBuiltAgainOnce) {
    Scene scene = gridScene();
    std::vector<std::string> rebuilt = {starting(scene)};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            rebuilt.push_back(finished(column, row, column == 2 && row == 0 ? 5 : 1));  // the hole cuts sector 2 up
        }
    }
    rebuilt.push_back("Detected 9 sector(s) with changes");
    SmallBuild small;
    std::unique_ptr<NavMeshContainer> const fresh = small.run(scene);
    ASSERT_NE(nullptr, fresh);
    VeskTest::Bytes const freshFile = VeskTest::meshFile(*fresh);

    // An update mesh from the earlier rules moves nothing over.
    std::unique_ptr<NavMeshContainer> earlier(VESK::Map::NavMeshSerializer::readNavMesh(
        VeskTest::dataPath("map/gridscene-rules1.navmesh").c_str(), "default", true, 0));
    ASSERT_NE(nullptr, earlier);
    std::vector<NavMeshSector const*> const earlierSectors = slots(*earlier);
    std::unique_ptr<NavMeshContainer> updated = small.run(scene, 0, earlier.get());
    ASSERT_NE(nullptr, updated);
    EXPECT_EQ(rebuilt, small.handler.mMessages);
    for (NavMeshSector const* sector : slots(*updated)) {
        EXPECT_EQ(earlierSectors.end(), std::find(earlierSectors.begin(), earlierSectors.end(), sector));
    }
    EXPECT_TRUE(freshFile == VeskTest::meshFile(*updated));

    // A cache filled under the earlier rules is missed once, then holds every sector.
    VeskTest::TempDirectory dir;
    std::string const path = dir / "cache.bin";
    writeBytes(path, VeskTest::fileBytes(VeskTest::dataPath("map/gridscene-rules1.sectorcache")));
    for (bool second : {false, true}) {
        SmallBuild cached;
        ASSERT_TRUE(cached.build.setSectorCache(VeskTest::fileStream(path)));
        std::unique_ptr<NavMeshContainer> mesh = cached.run(scene);
        ASSERT_NE(nullptr, mesh);
        EXPECT_EQ(second ? std::vector<std::string>({starting(scene), "Detected 0 sector(s) with changes"}) : rebuilt,
                  cached.handler.mMessages)
            << (second ? "second build" : "first build");
        EXPECT_TRUE(freshFile == VeskTest::meshFile(*mesh));
    }
}

TEST(NavMeshBuild, ACacheEntryThatCannotBeReadIsBuiltInstead) {
    Scene scene;
    scene.quad(0, 0, 4, 4, 0);
    SmallBuild small;
    std::unique_ptr<NavMeshContainer> first = small.run(scene);
    ASSERT_NE(nullptr, first);
    std::string const entry =
        VESK::Map::SectorCache::getResourceName(first->getSector(0)->getInputChecksum(), 0).getCString();
    ASSERT_TRUE(small.build.setSectorCache(VeskTest::memoryStream(VeskTest::dictionaryOf(
        {{"sectorcache", VeskTest::settingsEntry(VESK::Map::SectorCache::SECTOR_CACHE_VERSION, 29)}, {entry, VeskTest::bytesOf("damaged")}}))));
    LogCapture log;
    std::unique_ptr<NavMeshContainer> mesh = small.run(scene);
    VeskTest::takeAssertions();  // the storage's own about the damaged entry
    ASSERT_NE(nullptr, mesh);
    EXPECT_EQ(std::vector<std::string>(
                  {starting(scene), "Detected 0 sector(s) with changes", finished(0, 0, 1)}),
              small.handler.mMessages);
    EXPECT_EQ("0:1", VeskTest::sectorNodeCounts(*mesh));
    std::vector<std::string> const messages = log.messages();
    EXPECT_NE(messages.end(), std::find(messages.begin(), messages.end(),
                                        "Sector 0 cannot be read from the sector cache and is built instead"));
}

TEST(NavMeshBuild, ACacheEntryWithAFlippedBitIsRebuiltAsAFreshBuildWouldBe) {
    VeskTest::TempDirectory dir;
    std::string const path = dir / "cache.bin";
    Scene scene = gridScene();
    VeskTest::Bytes fresh;
    {
        SmallBuild small;
        ASSERT_TRUE(small.build.setSectorCache(VeskTest::fileStream(path)));
        std::unique_ptr<NavMeshContainer> mesh = small.run(scene);
        ASSERT_NE(nullptr, mesh);
        fresh = VeskTest::meshFile(*mesh);
    }
    // The cache again, with one bit of the centre sector's entry flipped.
    std::string damagedName;
    std::vector<std::pair<std::string, VeskTest::Bytes>> entries;
    {
        VESK::Common::SharedPtr<VESK::Common::IO::Stream> file = VeskTest::fileStream(path, false);
        VESK::Common::IO::PackedStreamDictionary dictionary;
        ASSERT_TRUE(dictionary.open(file.get(), false));
        VESK::Common::Container::Vector<VESK::Common::BasicString<char>> names(
            VESK::Map::Interface::getGlobalAllocator());
        dictionary.getStreamNames(names);
        for (VESK::Common::BasicString<char> const& name : names) {
            std::unique_ptr<VESK::Common::IO::Stream> entry(dictionary.getStream(name));
            entries.emplace_back(name.getCString(), VeskTest::bytesOf(*entry));
            if (entries.back().first.rfind("sector_4_", 0) == 0) {
                damagedName = entries.back().first;
                entries.back().second[entries.back().second.size() / 2] ^= 0x04;
            }
        }
        dictionary.close();
    }
    ASSERT_FALSE(damagedName.empty());

    SmallBuild small;
    ASSERT_TRUE(small.build.setSectorCache(VeskTest::memoryStream(VeskTest::dictionaryOf(entries))));
    LogCapture log;
    std::unique_ptr<NavMeshContainer> mesh = small.run(scene);
    ASSERT_NE(nullptr, mesh);
    EXPECT_EQ(std::vector<std::string>(
                  {starting(scene), "Detected 0 sector(s) with changes", finished(1, 1, 1)}),
              small.handler.mMessages);
    std::vector<std::string> messages = log.messages();
    messages.resize(std::min<std::size_t>(messages.size(), 2));  // then the rebuild's own records
    EXPECT_EQ(std::vector<std::string>(
                  {"The sector cache entry " + damagedName + " is damaged: its checksum does not match its content",
                   "Sector 4 cannot be read from the sector cache and is built instead"}),
              messages);
    EXPECT_TRUE(fresh == VeskTest::meshFile(*mesh));
}

// Two processes building through one cache file (a level editor and a batch build, say):
// the cache is not locked, so one may find the file while the other has it open and
// unfinished, and the last to close it writes the table. Whatever the timing, every build
// gives its own scene's mesh, and the file left behind is either read to the right meshes
// or refused.
TEST(NavMeshBuild, TwoProcessesBuildingThroughOneCacheEachGetTheirOwnMesh) {
    VeskTest::TempDirectory dir;
    std::string const path = dir / "cache.bin";
    Scene scenes[2] = {gridScene(), gridScene(0.05f)};
    VeskTest::Bytes fresh[2];
    for (int i = 0; i < 2; ++i) {
        SmallBuild small;
        std::unique_ptr<NavMeshContainer> mesh = small.run(scenes[i]);
        ASSERT_NE(nullptr, mesh);
        fresh[i] = VeskTest::meshFile(*mesh);
    }
    ASSERT_FALSE(fresh[0] == fresh[1]);
    // Builds scene `i` through the cache (without it, where it is refused); whether it gave
    // the fresh mesh.
    auto const buildThroughCache = [&](int i) {
        SmallBuild small;
        small.build.setSectorCache(VeskTest::fileStream(path));
        std::unique_ptr<NavMeshContainer> mesh = small.run(scenes[i]);
        return mesh != nullptr && VeskTest::meshFile(*mesh) == fresh[i];
    };
    constexpr int ROUNDS = 20;
    pid_t children[2];
    for (int i = 0; i < 2; ++i) {
        children[i] = ::fork();
        ASSERT_GE(children[i], 0);
        if (children[i] == 0) {
            int wrong = 0;
            for (int round = 0; round < ROUNDS; ++round) {
                wrong += buildThroughCache(i) ? 0 : 1;
            }
            ::_exit(wrong);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(child, ::waitpid(child, &status, 0));
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(0, WEXITSTATUS(status)) << "builds that gave another mesh";
    }
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(buildThroughCache(i)) << "scene " << i << " through the cache left behind";
    }
    VeskTest::takeAssertions();  // the storage's own, should an entry it reads be torn
}

TEST(NavMeshBuild, AbortsBeforeChangingAnythingWhenItCannotBuild) {
    float const nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        char const* name;
        std::function<void(SmallBuild&, Scene&)> setUp;
        std::string text;
        std::vector<std::string> assertions;
    };
    std::string const noTriangles = "NavMesh build aborted, no input triangles";
    std::vector<Case> const cases = {
        {"an invalid configuration", [](SmallBuild& b, Scene&) { b.build.mBuildConfig->mCubeSize = 0.0f; },
         "NavMesh build aborted, invalid build configuration",
         {"\nError Message: Invalid cube or sector size"}},
        {"no geometry", [](SmallBuild& b, Scene&) { b.build.mInputGeometry.clear(); }, noTriangles, {}},
        {"a geometry without classifier",
         [](SmallBuild& b, Scene&) { b.build.mInputGeometry[0].mClassifier = nullptr; },
         noTriangles,
         {"\nError Message: Geometry 0 has no classifier or no data and is left out"}},
        {"no triangles", [](SmallBuild& b, Scene&) { b.build.mInputGeometry[0].mTriangleCount = 0; }, noTriangles, {}},
        {"no finite vertex",
         [nan](SmallBuild&, Scene& s) {
             for (Vec3<float>& v : s.vertices) {
                 v.mY = nan;
             }
         },
         noTriangles,
         {}},
        {"more than 16383 sectors",
         [](SmallBuild& b, Scene& s) {
             // 128 x 128 sectors of 1.
             b.build.mBuildConfig->mSectorSize = 1.0f;
             s.quad(127.2f, 127.2f, 127.5f, 127.5f, 0);
             b.build.mInputGeometry[0] = VeskTest::geometryOf(s.vertices, s.indices, &s.classifier);
         },
         "NavMesh build aborted, the number of sectors exceeds 16383, increase sector size; along x the input "
         "reaches from 0 (geometry 0, vertex 0 at (0, 0, 0)) to 127.5 (geometry 0, vertex 7 at (127.5, 127.199997, "
         "0))",
         {}},
        // Cubes of 0.1 where floats are 1 apart: the build would run for minutes and lay
        // nodes over each other.
        {"a floor 1e7 from the origin for cubes of 0.1",
         [](SmallBuild& b, Scene& s) {
             b.build.mBuildConfig->mCubeSize = 0.1f;
             for (Vec3<float>& v : s.vertices) {
                 v.mX += 1e7f;
             }
         },
         "NavMesh build aborted, the input lies too far from the origin for the cube size 0.1: the coordinate "
         "10000004 of geometry 0, vertex 1 at (10000004, 0, 0) lies where floats are 1 apart, more than 1/64 of a "
         "cube; move the input nearer to the origin or use larger cubes",
         {}},
        {"a vertex at 3.4e38",
         [](SmallBuild& b, Scene& s) {
             s.triangle(Vec3<float>(1, 1, 0), Vec3<float>(2, 1, 0), Vec3<float>(3.4e38f, 1, 0), VeskTest::WALK);
             b.build.mInputGeometry[0] = VeskTest::geometryOf(s.vertices, s.indices, &s.classifier);
         },
         "NavMesh build aborted, the input lies too far from the origin for the cube size 1: the coordinate "
         "3.39999995e+38 of geometry 0, vertex 8 at (3.39999995e+38, 1, 0) lies where floats are 2.02824096e+31 "
         "apart, more than 1/64 of a cube; move the input nearer to the origin or use larger cubes",
         {}},
        {"bounds from the host that reach 3e4 for cubes of 0.1",
         [](SmallBuild& b, Scene&) {
             b.build.mBuildConfig->mCubeSize = 0.1f;
             b.build.mInputGeometry[0].mBoundsMin = Vec3<float>(0, 0, 0);
             b.build.mInputGeometry[0].mBoundsMax = Vec3<float>(4, 3e4f, 0);
         },
         "NavMesh build aborted, the input lies too far from the origin for the cube size 0.1: the coordinate "
         "30000 of the bounds of geometry 0 lies where floats are 0.001953125 apart, more than 1/64 of a cube; move "
         "the input nearer to the origin or use larger cubes",
         {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        SmallBuild small;
        Scene scene;
        scene.quad(0, 0, 4, 4, 0);
        small.build.mInputGeometry.push_back(VeskTest::geometryOf(scene.vertices, scene.indices, &scene.classifier));
        c.setUp(small, scene);
        NavMeshContainer* earlier = new (VESK::Map::Interface::getGlobalAllocator())
            NavMeshContainer(*small.build.mBuildConfig, nullptr);
        small.build.mResult = earlier;
        small.build.mProgress = 12.5f;
        LogCapture log;
        small.build.build(0);
        EXPECT_EQ(c.assertions, VeskTest::takeAssertions());
        EXPECT_EQ(std::vector<std::string>({c.text}), small.handler.mMessages);
        EXPECT_EQ(std::vector<float>({12.5f}), small.handler.mProgress);
        EXPECT_EQ(std::vector<std::string>({c.text}), log.messages());
        EXPECT_EQ(earlier, small.build.mResult);
    }
}

TEST(NavMeshBuild, BuildsTheMostSectorsANodeIdCanAddress) {
    // 127 x 129 sectors of 1: 16383; a floor in the first and in the last.
    Scene scene;
    scene.quad(0, 0, 0.4f, 0.4f, 0);
    scene.quad(126.1f, 128.1f, 126.5f, 128.5f, 0);
    SmallBuild small;
    small.build.mBuildConfig->mSectorSize = 1.0f;
    std::unique_ptr<NavMeshContainer> mesh = small.run(scene);
    ASSERT_NE(nullptr, mesh);
    EXPECT_EQ(16383u, mesh->getNumSectors());
    EXPECT_EQ("0:1 16382:1", VeskTest::sectorNodeCounts(*mesh));
    EXPECT_EQ(static_cast<uint32_t>(GlobalNodeID(16382, 0)), mesh->searchNode(Vec3<float>(126.3f, 128.3f, 1)));
}

TEST(NavMeshBuild, RefusedTrianglesAreCountedPerGeometryAndLeftOut) {
    Scene scene;
    scene.quad(0, 0, 4, 4, 0);
    scene.triangle(Vec3<float>(1, 1, 0), Vec3<float>(2, 1, 0), Vec3<float>(1, 2, 0), VeskTest::WALK);
    scene.indices.back() = 99;  // beyond the vertices
    SmallBuild small;
    std::unique_ptr<NavMeshContainer> mesh = small.run(scene);
    EXPECT_EQ("skipped == 0\nError Message: Geometry 0: 1 triangles skipped", VeskTest::takeSingleAssertion());
    ASSERT_NE(nullptr, mesh);
    EXPECT_EQ("0:1", VeskTest::sectorNodeCounts(*mesh));
}

TEST(NavMeshBuild, AClassifierThatThrowsInTheBuildThreadFailsTheBuild) {
    class Throwing : public VESK::Map::Build::TriangleClassifier {
    public:
        void classify(VESK::Map::Build::TriangleClass&, GeometryInfo const&, uint32_t) override {
            throw new VESK::Common::Exceptions::InvalidStateException("boom");
        }
    } classifier;
    Scene scene;
    scene.quad(0, 0, 4, 4, 0);
    SmallBuild small;
    small.build.mInputGeometry.push_back(VeskTest::geometryOf(scene.vertices, scene.indices, &classifier));
    LogCapture log;
    small.build.build(0);
    EXPECT_TRUE(small.build.mCancelFlag);
    EXPECT_EQ(nullptr, small.build.mResult);
    EXPECT_EQ(std::vector<std::string>({"NavMesh build failed: boom"}), log.messages());
}

TEST(NavMeshBuild, ACancelledBuildLeavesNoResult) {
    Scene scene;
    tileFloor(scene, 0, 0, 23, 7);
    SmallBuild small;
    small.build.mCancelFlag = true;
    EXPECT_EQ(nullptr, small.run(scene));
    // The changed sectors were detected; none was built.
    EXPECT_EQ(std::vector<std::string>({starting(scene), "Detected 3 sector(s) with changes"}), small.handler.mMessages);
}

namespace {

/// Counts blocks as CountingAllocator does; while held, a free of a block of HELD_BYTES or
/// more waits until it is let go, as a system slow to take large mappings back would make it.
class HoldingAllocator : public VeskTest::CountingAllocator {
public:
    static constexpr unsigned int HELD_BYTES = 64 * 1024;

    void free(void* block) override {
        if (isLarge(block)) {
            std::unique_lock<std::mutex> lock(mGateLock);
            mGate.wait(lock, [this] { return !mHolding; });
        }
        CountingAllocator::free(block);
    }
    void hold() {
        std::lock_guard<std::mutex> guard(mGateLock);
        mHolding = true;
    }
    void letGo() {
        {
            std::lock_guard<std::mutex> guard(mGateLock);
            mHolding = false;
        }
        mGate.notify_all();
    }

private:
    bool isLarge(void* block) {
        std::lock_guard<std::mutex> guard(mLock);
        for (size_t i = 0; i < mLive.size(); ++i) {
            if (mLive[i] == block) {
                return mLiveSizes[i] >= HELD_BYTES;
            }
        }
        return false;
    }

    std::mutex mGateLock;
    std::condition_variable mGate;
    bool mHolding = false;
};

/// Cancels its build at the first finished sector, and from then on holds the large frees.
class CancelAtFirstSector : public VESK::Map::Build::BuildProgressHandler {
public:
    CancelAtFirstSector(NavMeshBuild& build, HoldingAllocator& memory) : mBuild(build), mMemory(memory) {}
    void reportProgress(float, VESK::Common::BasicString<char> const& message) override {
        if (std::string(message.getCString()).find("finished") != std::string::npos && !mBuild.mCancelFlag) {
            mMemory.hold();
            mBuild.mCancelFlag = true;
        }
    }

private:
    NavMeshBuild& mBuild;
    HoldingAllocator& mMemory;
};

}  // namespace

TEST(NavMeshBuildThreads, ACancelledBuildReturnsBeforeItsMemoryIsBackAndGoesOnlyOnceItIs) {
    Scene scene;
    tileFloor(scene, 0, 0, 23, 7);
    HoldingAllocator* memory = new HoldingAllocator();
    VESK::Common::SharedPtr<VESK::Common::Memory::Allocator> const allocator(memory);
    NavMeshBuild* build = new (allocator) NavMeshBuild();
    VeskTest::configureSmallBuild(*build->mBuildConfig);
    build->mInputGeometry.push_back(VeskTest::geometryOf(scene.vertices, scene.indices, &scene.classifier));
    CancelAtFirstSector handler(*build, *memory);
    build->mProgressHandler = &handler;

    // The sector task's scratch took a chunk of 256 KiB from the build's allocator: the
    // build must hand it back without waiting for the held free.
    std::promise<void> ended;
    std::future<void> returned = ended.get_future();
    std::thread running([&] {
        build->build(0);
        ended.set_value();
    });
    bool const returnedWhileHeld = returned.wait_for(std::chrono::seconds(120)) == std::future_status::ready;
    memory->letGo();
    running.join();
    EXPECT_TRUE(returnedWhileHeld) << "build() waited for the cancelled build's memory";
    EXPECT_TRUE(build->mCancelFlag);
    EXPECT_EQ(nullptr, build->mResult);

    delete build;
    EXPECT_EQ(0u, memory->liveBytes()) << "the build went before its memory was back";
}

TEST(NavMeshBuildThreads, TheMeshFileIsTheSameForAnyNumberOfThreads) {
    Scene scene = gridScene();
    SmallBuild small;
    std::unique_ptr<NavMeshContainer> inline_ = small.run(scene, 0);
    ASSERT_NE(nullptr, inline_);
    VeskTest::Bytes const file = VeskTest::meshFile(*inline_);
    for (int threads : {2, 8}) {
        SCOPED_TRACE(threads);
        std::unique_ptr<NavMeshContainer> pooled = small.run(scene, threads);
        ASSERT_NE(nullptr, pooled);
        EXPECT_EQ(11u, small.handler.mMessages.size());
        EXPECT_FLOAT_EQ(100.0f, *std::max_element(small.handler.mProgress.begin(), small.handler.mProgress.end()));
        EXPECT_TRUE(file == VeskTest::meshFile(*pooled));
        // Pooled builds end with the node search and unique id of every sector, and the view
        // holding that id, as inline ones do.
        for (uint32_t s = 0; s < pooled->getNumSectors(); ++s) {
            NavMeshSector const* sector = pooled->getSector(s);
            EXPECT_TRUE(sector == nullptr || sector->isNodeSearchInitialized()) << "sector " << s;
            EXPECT_TRUE(sector == nullptr ||
                        sector->getUniqueID() == pooled->getViews()[pooled->getCurrentViewID()].mSectorIDs[s])
                << "sector " << s;
            EXPECT_TRUE(sector == nullptr || sector->getUniqueID() == inline_->getSector(s)->getUniqueID())
                << "sector " << s;
        }
        EXPECT_EQ(inline_->searchNode(Vec3<float>(12, 12, 1)), pooled->searchNode(Vec3<float>(12, 12, 1)));
    }
}
