#include "map/support/recordinghandler.h"
#include "map/support/voxelscenes.h"
#include "support/commalocale.h"
#include "support/countingallocator.h"
#include "support/logcapture.h"
#include "support/testsupport.h"

#include <vesk/common/crypto/md5builder.h>
#include <vesk/common/exceptions/stateexceptions.h>
#include <vesk/common/geom/aabb2d.h>
#include <vesk/common/threading/threadpool.h>
#include <vesk/map/build/navmeshbuild.h>
#include <vesk/map/build/navmeshbuildconfig.h>
#include <vesk/map/build/navmeshsectorbuildtask.h>
#include <vesk/map/build/sectorbuildrecord.h>
#include <vesk/map/interface.h>
#include <vesk/map/navmesh/globalnodeid.h>
#include <vesk/map/navmesh/gridsectorlayout.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshsector.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using VESK::Common::SharedPtr;
using VESK::Common::Math::Vec2;
using VESK::Common::Math::Vec3;
using VESK::Common::Memory::Allocator;
using VESK::Map::CharacterInfo;
using VESK::Map::GlobalNodeID;
using VESK::Map::GridSectorLayout;
using VESK::Map::NavMeshContainer;
using VESK::Map::NavMeshSector;
using VESK::Map::Build::GeometryInfo;
using VESK::Map::Build::NavMeshBuild;
using VESK::Map::Build::NavMeshBuildConfig;
using VESK::Map::Build::NavMeshSectorBuildTask;
using VESK::Map::Build::SectorBuildRecord;
using VESK::Map::Build::TriangleClass;
using VeskTest::LogCapture;

namespace {

std::string const SECTOR_0 = "Sector [(0.000000,0.000000)/(8.000000,8.000000)] finished !  Result: ";
std::string const SECTOR_1 = "Sector [(8.000000,0.000000)/(16.000000,8.000000)] finished !  Result: ";

// Cube 1, sectors of 8, one character 2.0 high with jump and fall 0.5, up +z; the floor
// (0,0,0)-(4,4,0) as two triangles that the classifier accepts. The result has sectors side
// by side, [0,8]x[0,8], [8,16]x[0,8] and so on: two unless a test asks for more.
class NavMeshSectorBuildTaskTest : public ::testing::Test {
public:
    NavMeshSectorBuildTaskTest() : mConfig(*mBuild.mBuildConfig) {
        mConfig.mCubeSize = 1.0f;
        mConfig.mSectorSize = 8.0f;
        CharacterInfo character;
        character.mName = "walker";
        character.mPhysicalHeight = 2.0f;
        character.mJumpHeight = 0.5f;
        character.mFallHeight = 0.5f;
        mConfig.addCharacter(character);
        mBuild.mProgressHandler = &mHandler;
        mScene.quad(0, 0, 4, 4, 0);
        VESK::Common::Crypto::MD5Builder md5(VESK::Map::Interface::getGlobalAllocator());
        md5.add("F", 1);
        mRecord.mChecksum = md5.computeSum();
        mRecord.mState = SectorBuildRecord::SECTOR_REBUILD;
    }

    // Prepares the configuration and gives the build its result (once) and the scene as
    // input. `columns` sectors of 8 side by side.
    void setUpBuild(uint32_t columns = 2) {
        EXPECT_TRUE(mConfig.prepare());
        if (mBuild.mResult == nullptr) {
            SharedPtr<Allocator> const& map = VESK::Map::Interface::getGlobalAllocator();
            VESK::Common::Geom::AABB2D<float> const bounds(Vec2<float>(0, 0), Vec2<float>(8.0f * columns - 1, 7));
            mBuild.mResult = new (map) NavMeshContainer(mConfig, new (map) GridSectorLayout(bounds, 8));
        }
        mBuild.mInputGeometry.clear();
        GeometryInfo geometry = VeskTest::geometryOf(mScene.vertices, mScene.indices, &mScene.classifier);
        if (mEditGeometry) {
            mEditGeometry(geometry);
        }
        mBuild.mInputGeometry.push_back(geometry);
    }

    // A task for sector `id` of the build, made from `allocator`.
    NavMeshSectorBuildTask* newTask(uint32_t id, SharedPtr<Allocator> const& allocator) {
        return new (allocator) NavMeshSectorBuildTask(mRecord, &mBuild, &mBuild.mInputGeometry, &mConfig,
                                                      mBuild.mResult->getSectorLayout()->getSectorGridInfo(id));
    }

    // Runs a task for sector `id` inline, into an empty slot, and answers its report.
    std::string run(uint32_t id = 0,
                    SharedPtr<Allocator> const& allocator = VESK::Map::Interface::getGlobalAllocator()) {
        std::size_t const before = mHandler.mMessages.size();
        setUpBuild();
        if (mBuild.mResult->getSector(id) != nullptr) {
            mBuild.mResult->unloadSector(id);
        }
        NavMeshSectorBuildTask* task = newTask(id, allocator);
        task->run();
        delete task;
        EXPECT_EQ(before + 1, mHandler.mMessages.size()) << "one report per task";
        return mHandler.mMessages.size() > before ? mHandler.mMessages.back() : "";
    }

    // The nodes of sector `id`: per node its corners, each followed by ">n" when its edge
    // names node n of the sector; nodes joined by " | ". "no sector" when there is none.
    std::string nodes(uint32_t id) {
        NavMeshSector const* sector = mBuild.mResult->getSector(id);
        if (sector == nullptr) {
            return "no sector";
        }
        std::ostringstream text;
        for (uint32_t n = 0; n < sector->getNumNodes(); ++n) {
            VESK::Map::NavMeshNode const& node = sector->getNode(n);
            text << (n == 0 ? "" : " | ");
            for (uint32_t e = 0; e < node.mNumEdges; ++e) {
                Vec3<float> const& p = sector->getVertex(node.mEdges[e].mVertexID);
                text << (e == 0 ? "" : " ") << "(" << p.mX << "," << p.mY << "," << p.mZ << ")";
                uint32_t const neighbour = node.mEdges[e].mNeighbour;
                if (neighbour != GlobalNodeID::INVALID_NODEID) {
                    EXPECT_EQ(id, GlobalNodeID(neighbour).getSectorID());
                    text << ">" << GlobalNodeID(neighbour).getNodeIndex();
                }
            }
        }
        return text.str();
    }

    NavMeshBuild mBuild;
    NavMeshBuildConfig& mConfig;
    VeskTest::RecordingHandler mHandler;
    VeskTest::Scene mScene;
    SectorBuildRecord mRecord;
    std::function<void(GeometryInfo&)> mEditGeometry;
};

// Answers every triangle as walkable, or throws what `mThrow` says.
class ThrowingClassifier : public VESK::Map::Build::TriangleClassifier {
public:
    void classify(TriangleClass& out, GeometryInfo const&, uint32_t) override {
        switch (mThrow) {
            case 1:
                throw new VESK::Common::Exceptions::InvalidStateException("boom");
            case 2:
                throw std::runtime_error("boom");
            case 3:
                throw 42;
            default:
                out.mAccepted = true;
                out.mSurfaceTypeID = 0;
        }
    }
    int mThrow = 0;
};

}  // namespace

TEST_F(NavMeshSectorBuildTaskTest, BuildsAFloorIntoOneNodeAndReportsItOnce) {
    LogCapture log;
    std::string report;
    {
        VeskTest::CommaLocale const commas;  // no text may depend on the host's locale
        report = run();
    }
    EXPECT_EQ(SECTOR_0 + "Finished sector build with 1 nodes", report);
    // The floor marks the cubes around it: the walkable top is z = 1, up to x = y = 5; the
    // node runs clockwise seen from +z.
    EXPECT_EQ("(0,5,1) (5,5,1) (5,0,1) (0,0,1)", nodes(0));
    NavMeshSector const* sector = mBuild.mResult->getSector(0);
    EXPECT_EQ(0u, sector->getID());
    EXPECT_EQ(mRecord.mChecksum, sector->getInputChecksum());
    // The cell on the plane; from the floor - 1 cube to the floor + 1 cube + 2.0 high.
    EXPECT_EQ(Vec3<float>(0, 0, -1), sector->getBoundingBox().mMin);
    EXPECT_EQ(Vec3<float>(8, 8, 3), sector->getBoundingBox().mMax);
    EXPECT_EQ(sector->getAllocator(), VESK::Map::Interface::getGlobalAllocator().get());

    ASSERT_EQ(1u, log.entries.size());
    EXPECT_EQ(VESK::Common::Debug::LT_MESSAGE, log.entries[0].type);
    EXPECT_EQ("Build sector: 0 Dimension: (0,0) / (8,8)", log.entries[0].message);
    EXPECT_EQ("VESK::Map::Build::NavMeshSectorBuildTask::buildSector", log.entries[0].function);
    EXPECT_FALSE(mBuild.mCancelFlag);
}

TEST_F(NavMeshSectorBuildTaskTest, ReportsWhatVariantsOfTheFloorBuild) {
    struct Case {
        char const* name;
        std::function<void(NavMeshSectorBuildTaskTest&)> setUp;
        uint32_t sector;
        std::string report;
        std::string nodes;
        std::string assertion;
    };
    std::string const square = "(0,5,1) (5,5,1) (5,0,1) (0,0,1)";
    // The floor L (0,0)-(4,2) and (0,2)-(2,4) marks the L (0,0),(5,0),(5,3),(3,3),(3,5),(0,5),
    // which both decompositions cut along (0,0)-(3,3), the one cut that leaves convex pieces.
    auto lShape = [](int32_t mode) {
        return [mode](NavMeshSectorBuildTaskTest& t) {
            t.mScene = VeskTest::Scene();
            t.mScene.quad(0, 0, 4, 2, 0);
            t.mScene.quad(0, 2, 2, 4, 0);
            t.mConfig.mDecompositionMode = mode;
        };
    };
    std::vector<Case> const cases = {
        {"an unknown decomposition mode", [](NavMeshSectorBuildTaskTest& t) { t.mConfig.mDecompositionMode = 7; }, 0,
         "Finished sector build with 0 nodes", "", "\nError Message: Unknown polygon decomposition mode: 7"},
        {"a classifier that rejects all",
         [](NavMeshSectorBuildTaskTest& t) {
             for (VeskTest::Verdict& verdict : t.mScene.classifier.mVerdicts) {
                 verdict = VeskTest::BLOCK;
             }
         },
         0, "No walkable surface found !", "no sector", ""},
        {"a cell without triangles", [](NavMeshSectorBuildTaskTest&) {}, 1, "Sector has no geometry !", "no sector",
         ""},
        {"no edge reduction", [](NavMeshSectorBuildTaskTest& t) { t.mConfig.mUseEdgeReduction = false; }, 0,
         "Finished sector build with 1 nodes", square, ""},
        {"the minimal decomposition first", [](NavMeshSectorBuildTaskTest& t) { t.mConfig.mDecompositionMode = 1; }, 0,
         "Finished sector build with 1 nodes", square, ""},
        {"an L, fast decomposition first", lShape(0), 0, "Finished sector build with 2 nodes",
         "(0,0,1) (0,5,1) (3,5,1) (3,3,1)>1 | (3,3,1) (5,3,1) (5,0,1) (0,0,1)>0", ""},
        {"an L, minimal decomposition first", lShape(1), 0, "Finished sector build with 2 nodes",
         "(0,5,1) (3,5,1) (3,3,1)>1 (0,0,1) | (3,3,1) (5,3,1) (5,0,1) (0,0,1)>0", ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        mConfig.mDecompositionMode = NavMeshBuildConfig::DECOMPOSITION_FAST;
        mConfig.mUseEdgeReduction = true;
        mScene = VeskTest::Scene();
        mScene.quad(0, 0, 4, 4, 0);
        c.setUp(*this);
        EXPECT_EQ((c.sector == 0 ? SECTOR_0 : SECTOR_1) + c.report, run(c.sector));
        EXPECT_EQ(c.assertion.empty() ? std::vector<std::string>() : std::vector<std::string>{c.assertion},
                  VeskTest::takeAssertions());
        EXPECT_EQ(c.nodes, nodes(c.sector));
        delete mBuild.mResult;
        mBuild.mResult = nullptr;
    }
}

TEST_F(NavMeshSectorBuildTaskTest, GathersEveryTriangleThatMeetsTheCellGrownByAMargin) {
    float const nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        char const* name;
        float floorX0;  // the floor runs from floorX0 to floorX0 + 4 in x, 0 to 4 in y
        std::function<void(GeometryInfo&)> edit;
        std::string report;
    };
    auto bounds = [](Vec3<float> const& min, Vec3<float> const& max) {
        return [min, max](GeometryInfo& geometry) {
            geometry.mBoundsMin = min;
            geometry.mBoundsMax = max;
        };
    };
    std::string const built = "Finished sector build with 1 nodes";
    std::string const nothing = "Sector has no geometry !";
    std::vector<Case> const cases = {
        {"a floor that touches the cell's border", 8.0f, nullptr, built},
        {"a floor within the margin", 8.00005f, nullptr, built},
        {"a floor beyond the margin", 8.0002f, nullptr, nothing},
        {"bounds that miss the cell: the triangles are not read", 0.0f,
         bounds(Vec3<float>(20, 20, 0), Vec3<float>(30, 30, 0)), nothing},
        {"bounds that touch the grown cell", 0.0f, bounds(Vec3<float>(8.00005f, 0, 0), Vec3<float>(30, 30, 0)), built},
        {"bounds that cannot be used are not trusted", 0.0f, bounds(Vec3<float>(nan, 0, 0), Vec3<float>(30, 30, 0)),
         built},
        {"triangles that cannot be read", 0.0f, [](GeometryInfo& geometry) { geometry.mVertexCount = 2; }, nothing},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        mScene = VeskTest::Scene();
        mScene.quad(c.floorX0, 0, c.floorX0 + 4, 4, 0);
        mEditGeometry = c.edit;
        EXPECT_EQ(SECTOR_0 + c.report, run(0));
    }
}

TEST_F(NavMeshSectorBuildTaskTest, ReportsAFailedSectorAndCancelsTheBuildWhenAStageThrows) {
    struct Case {
        char const* name;
        int classifierThrows;
        std::string record;
    };
    std::vector<Case> const cases = {
        {"a kit exception", 1, "Sector build failed: boom"},
        {"an std::exception", 2, "Sector build failed: boom"},
        {"anything else", 3, "Sector build failed: unknown exception"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ThrowingClassifier classifier;
        classifier.mThrow = c.classifierThrows;
        mEditGeometry = [&classifier](GeometryInfo& geometry) { geometry.mClassifier = &classifier; };
        mBuild.mCancelFlag = false;
        LogCapture log;
        EXPECT_EQ(SECTOR_0 + "Sector build failed !", run(0));
        EXPECT_TRUE(mBuild.mCancelFlag);
        EXPECT_EQ("no sector", nodes(0));
        ASSERT_EQ(2u, log.entries.size());  // "Build sector: ..." first
        EXPECT_EQ(VESK::Common::Debug::LT_ERROR, log.entries[1].type);
        EXPECT_EQ(c.record, log.entries[1].message);
    }

    // The host's handler throws on the report: the sector is stored, the failure recorded and
    // the build cancelled, with no second report.
    mEditGeometry = nullptr;
    mBuild.mCancelFlag = false;
    mHandler.mThrow = true;
    LogCapture log;
    EXPECT_EQ(SECTOR_0 + "Finished sector build with 1 nodes", run(0));
    EXPECT_TRUE(mBuild.mCancelFlag);
    EXPECT_EQ("(0,5,1) (5,5,1) (5,0,1) (0,0,1)", nodes(0));
    ASSERT_EQ(2u, log.entries.size());
    EXPECT_EQ("Sector build failed: handler failed", log.entries[1].message);
}

TEST_F(NavMeshSectorBuildTaskTest, ATaskThatStartsOnceTheBuildIsCancelledEndsWithoutReadingOrReporting) {
    // The pool's queue still holds tasks when a build is cancelled: each must end at once
    // rather than gather the level's triangles first. Rows: a sector with a floor, and one
    // whose gathering would find nothing and report so.
    struct Case {
        char const* name;
        float floorX0;
    };
    std::vector<Case> const cases = {{"a floor in the cell", 0.0f}, {"no triangle near the cell", 100.0f}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        mScene = VeskTest::Scene();
        mScene.quad(c.floorX0, 0, c.floorX0 + 4, 4, 0);
        ThrowingClassifier classifier;
        classifier.mThrow = 3;  // a triangle classified would fail the sector with a report
        mEditGeometry = [&classifier](GeometryInfo& geometry) { geometry.mClassifier = &classifier; };
        setUpBuild();
        std::size_t const before = mHandler.mMessages.size();
        mBuild.mCancelFlag = true;
        LogCapture log;
        NavMeshSectorBuildTask* task = newTask(0, VESK::Map::Interface::getGlobalAllocator());
        task->run();
        delete task;
        EXPECT_EQ(before, mHandler.mMessages.size());
        EXPECT_TRUE(log.entries.empty());
        EXPECT_EQ("no sector", nodes(0));
        EXPECT_TRUE(mBuild.mCancelFlag);
    }
}

TEST_F(NavMeshSectorBuildTaskTest, BuildsInlineFromItsOwnAllocatorAndGivesBackAllButTheSector) {
    VeskTest::CountingAllocator* counting = new VeskTest::CountingAllocator();
    SharedPtr<Allocator> const allocator(counting);
    EXPECT_EQ(SECTOR_0 + "Finished sector build with 1 nodes", run(0, allocator));
    // Run inline, the temporaries came from the task's own allocator and went back to it;
    // what is left is the sector's.
    NavMeshSector* sector = mBuild.mResult->getSector(0);
    ASSERT_NE(nullptr, sector);
    EXPECT_EQ(counting, sector->getAllocator());
    EXPECT_GT(counting->mAllocSizes.size(), 20u);
    mBuild.mResult->setSector(0, nullptr);
    delete sector;
    EXPECT_EQ(0u, counting->liveBlocks());
}

// Tasks of several sectors at once on pool workers, as the build driver runs them.
class NavMeshSectorBuildTaskThreads : public NavMeshSectorBuildTaskTest {};

TEST_F(NavMeshSectorBuildTaskThreads, BuildSectorsAtOnceWithTheWorkersAllocators) {
    // One floor per sector of a 4 x 1 result.
    mScene = VeskTest::Scene();
    for (int s = 0; s < 4; ++s) {
        mScene.quad(8.0f * s + 1, 1, 8.0f * s + 5, 5, 0);
    }
    setUpBuild(4);
    VeskTest::CountingAllocator* counting = new VeskTest::CountingAllocator();
    SharedPtr<Allocator> const allocator(counting);
    std::vector<NavMeshSectorBuildTask*> tasks;
    for (uint32_t s = 0; s < 4; ++s) {
        tasks.push_back(newTask(s, allocator));
    }
    VESK::Common::Threading::ThreadPool* pool =
        VESK::Common::Threading::ThreadPool::createThreadPool(VESK::Map::Interface::getGlobalAllocator(), 2, 0);
    ASSERT_NE(nullptr, pool);
    for (NavMeshSectorBuildTask* task : tasks) {
        pool->appendTask(task);
    }
    pool->waitForTasksFinished();
    delete pool;

    ASSERT_EQ(4u, mHandler.mMessages.size());
    for (uint32_t s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        ASSERT_NE(nullptr, mBuild.mResult->getSector(s));
        EXPECT_EQ(1u, mBuild.mResult->getSector(s)->getNumNodes());
    }
    // The task's own allocator served only the four tasks and the sectors: everything else
    // came from the workers' allocators.
    EXPECT_EQ(counting->mAllocSizes.size(), 4 + counting->liveBlocks());
}
