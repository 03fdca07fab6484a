/*
 * Checks how a NavMeshBuild starts out and how reportSectorFinished stores a sector, advances the
 * progress and calls the handler. The reporting tests first give a build a result container,
 * because a sector is made for a cell of that container's layout; the report then takes the sector
 * over. Progress moves only while a handler is set. The last test makes the same calls from four
 * threads and reads the totals after joining them.
 */
#include "map/support/recordinghandler.h"
#include "support/commalocale.h"
#include "support/testsupport.h"

#include <vesk/common/geom/aabb2d.h>
#include <vesk/map/build/navmeshbuild.h>
#include <vesk/map/build/navmeshbuildconfig.h>
#include <vesk/map/interface.h>
#include <vesk/map/navmesh/gridsectorlayout.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshsector.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace VESK::Common;
using VESK::Map::GridSectorLayout;
using VESK::Map::NavMeshContainer;
using VESK::Map::NavMeshSector;
using VESK::Map::SectorGridInfo;
using VESK::Map::Build::NavMeshBuild;
using VeskTest::RecordingHandler;

namespace {

// A build with a result of `columns` x 1 sectors of edge 8 from (-16, 4).
void giveResult(NavMeshBuild& build, uint32_t columns) {
    SharedPtr<Memory::Allocator> const& allocator = VESK::Map::Interface::getGlobalAllocator();
    // The maximum stays one unit short of the last column's far edge, so that no further column
    // begins: 2 columns end at x = -1, inside the cell from -8 to 0.
    Geom::AABB2D<float> const bounds(Math::Vec2<float>(-16, 4), Math::Vec2<float>(-16 + 8.0f * columns - 1, 5));
    build.mResult = new (allocator) NavMeshContainer(*build.mBuildConfig, new (allocator) GridSectorLayout(bounds, 8));
}

// Needs giveResult first, as the cell comes from the layout of mResult. The caller must pass the
// sector on to a report, which becomes its owner.
NavMeshSector* sectorFor(NavMeshBuild& build, uint32_t id) {
    SectorGridInfo const cell = build.mResult->getSectorLayout()->getSectorGridInfo(id);
    return new (VESK::Map::Interface::getGlobalAllocator())
        NavMeshSector(build.mResult, cell, Geom::AABB3D<float>(), Crypto::MD5Sum());
}

}  // namespace

TEST(NavMeshBuild, MakesAConfigurationAndDeletesWhatItOwns) {
    NavMeshBuild build;
    ASSERT_NE(nullptr, build.mBuildConfig);
    EXPECT_EQ(0.25f, build.mBuildConfig->mCubeSize);
    EXPECT_EQ(nullptr, build.mResult);
    EXPECT_EQ(nullptr, build.mProgressHandler);
    EXPECT_EQ(nullptr, build.mUpdateNavMesh);
    EXPECT_FALSE(build.mCancelFlag);
    EXPECT_EQ(0.0f, build.mProgress);
    giveResult(build, 2);  // deleted with the build; the sanitizer run checks it
}

TEST(NavMeshBuild, ReportWithoutHandlerOnlyStoresTheSector) {
    NavMeshBuild build;
    giveResult(build, 2);
    // Not zero, so that a step taken without a handler would show in mProgress.
    build.mProgressStep = 50.0f;
    NavMeshSector* sector = sectorFor(build, 1);
    build.reportSectorFinished(sector->getGridInfo(), "done", sector);
    EXPECT_EQ(sector, build.mResult->getSector(1));
    EXPECT_EQ(0.0f, build.mProgress);
}

TEST(NavMeshBuild, ReportWithHandlerAdvancesByOneStepAlsoForNoSector) {
    NavMeshBuild build;
    RecordingHandler handler;
    build.mProgressHandler = &handler;
    giveResult(build, 2);
    build.mProgressStep = 12.5f;
    // Starts above zero to show that steps are added: 25 + 12.5 = 37.5, then 50, all exact in a
    // float.
    build.mProgress = 25.0f;

    NavMeshSector* sector = sectorFor(build, 1);
    {
        // Covers both reports; the coordinates in the messages must keep their decimal points all
        // the same.
        VeskTest::CommaLocale const commas;
        build.reportSectorFinished(SectorGridInfo(0, -16, 4, 8), "Sector has no geometry !", nullptr);
        build.reportSectorFinished(sector->getGridInfo(), "Finished sector build with 0 nodes", sector);
    }

    EXPECT_EQ(nullptr, build.mResult->getSector(0));
    EXPECT_EQ(sector, build.mResult->getSector(1));
    EXPECT_EQ(std::vector<float>({37.5f, 50.0f}), handler.mProgress);
    EXPECT_EQ(std::vector<std::string>(
                  {"Sector [(-16.000000,4.000000)/(-8.000000,12.000000)] finished !  Result: Sector has no geometry !",
                   "Sector [(-8.000000,4.000000)/(0.000000,12.000000)] finished !  Result: Finished sector build "
                   "with 0 nodes"}),
              handler.mMessages);
}

TEST(NavMeshBuild, ReportWithoutResultDeletesTheSector) {
    NavMeshBuild build;
    NavMeshBuild other;
    giveResult(other, 1);
    // Only `other` has a layout to make a sector from. `build` has no container, so the report
    // must assert and dispose of the sector itself.
    build.reportSectorFinished(SectorGridInfo(0, -16, 4, 8), "x", sectorFor(other, 0));
    EXPECT_EQ("mResult != NULL\nError Message: No result container to store the sector in",
              VeskTest::takeSingleAssertion());
}

// Sector tasks report from several pool workers at once.
TEST(NavMeshBuildThreads, ConcurrentReportsKeepTheProgressAndNeverOverlapTheHandler) {
    NavMeshBuild build;
    RecordingHandler handler;
    build.mProgressHandler = &handler;
    uint32_t const perThread = 16;
    uint32_t const threads = 4;
    giveResult(build, perThread * threads);
    build.mProgressStep = 0.5f;
    std::vector<std::thread> workers;
    for (uint32_t t = 0; t < threads; ++t) {
        // `t` is captured by value because the loop goes on changing it. The ids of the threads do
        // not overlap: t = 2 reports 32 to 47.
        workers.emplace_back([&build, t] {
            for (uint32_t i = 0; i < perThread; ++i) {
                NavMeshSector* sector = sectorFor(build, t * perThread + i);
                build.reportSectorFinished(sector->getGridInfo(), "done", sector);
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    // 64 reports of 0.5 each; a lost update would leave less.
    EXPECT_EQ(32.0f, build.mProgress);
    ASSERT_EQ(perThread * threads, handler.mProgress.size());
    // Holds only if a step and its handler call are one unit: otherwise the call with 31.5 could
    // come after the one with 32.
    EXPECT_EQ(32.0f, handler.mProgress.back());
    for (uint32_t id = 0; id < perThread * threads; ++id) {
        EXPECT_NE(nullptr, build.mResult->getSector(id));
    }
}
