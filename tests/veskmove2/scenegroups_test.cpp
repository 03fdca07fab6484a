// Groups on the public scenes as a game moves them (veskmove2/support/groupwalk.h): a crowd
// walking random goals, a walker with a follower, a formation behind its leader, on the mesh
// navmesh_demo builds of each scene at the default settings, with the shipped movement
// configuration. The crowd must get where it is sent without piling up, the follower must keep
// up without blocking the walker, the members must keep up with their leader. The full tables
// over more runs, cube sizes and seeds are bench/walks_table.cpp's (--scenario).

#include "map/support/scenemesh.h"
#include "support/levelslope.h"
#include "support/scenes.h"
#include "veskmove2/support/groupwalk.h"
#include "veskmove2/support/scenewalk.h"

#include <vesk/common/memory/sharedptr.h>
#include <vesk/map/interface.h>
#include <vesk/veskmove2/interface.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

/// One scene's mesh, built once for all its tests.
struct SceneLevel {
    std::unique_ptr<VESK::Map::NavMeshContainer> mesh;
    std::vector<VESK::Map::GlobalNodeID> part;
    std::unique_ptr<VeskTest::MeshDistances> distances;
};

class SceneGroups : public ::testing::TestWithParam<char const*> {
protected:
    void SetUp() override {
        VESK_SKIP_WITHOUT_SCENES();
#if defined(__SANITIZE_THREAD__)
        GTEST_SKIP() << "minutes of game time for a group are too slow under ThreadSanitizer; "
                        "the plain build runs them";
#endif
        SceneLevel& level = levels()[GetParam()];
        if (!level.mesh) {
            VeskTest::SceneMesh scene;
            ASSERT_TRUE(VeskTest::loadSceneMesh(VeskTest::scenePath(std::string(GetParam()) + ".wrl"), scene));
            VeskExample::LevelSlopeClassifier classifier(VeskExample::LevelSlopeClassifier::slopesApartFor(false));
            level.mesh = VeskTest::buildSceneMesh(scene, VeskTest::SCENE_CUBE_SIZE, classifier);
            ASSERT_TRUE(level.mesh);
            level.part = VeskTest::largestPart(*level.mesh);
            level.distances.reset(new VeskTest::MeshDistances(*level.mesh));
        }
        ASSERT_FALSE(level.part.empty());
        mLevel = &level;
        mHost = new VeskTest::GroupHost();
        VESK::VeskMove2::Interface::initLibrary(VESK::Common::SharedPtr<VESK::VeskMove2::Callback>(mHost));
    }
    void TearDown() override { VESK::VeskMove2::Interface::closeLibrary(); }

    static void TearDownTestSuite() { levels().clear(); }

    /// Run `run` on this scene with `config`; its notes go to mNotes.
    VeskTest::GroupRunSetup setup(std::string const& config, unsigned int run) {
        VeskTest::GroupRunSetup s;
        s.mesh = mLevel->mesh.get();
        s.part = &mLevel->part;
        s.distances = mLevel->distances.get();
        s.config = config;
        s.seed = 2026;
        s.run = run;
        s.note = [this](std::string const& line) {
            if (++mNoteCount <= 20) {
                mNotes << "\n  " << line;
            }
        };
        return s;
    }

    /// What went wrong, the first 20 lines, to show with a failed expectation.
    std::string notes() const { return mNotes.str(); }

    static std::map<std::string, SceneLevel>& levels() {
        static std::map<std::string, SceneLevel> built;
        return built;
    }

    SceneLevel* mLevel = nullptr;
    VeskTest::GroupHost* mHost = nullptr;  // the library's
    std::ostringstream mNotes;
    int mNoteCount = 0;
};

}  // namespace

// 30 walkers, hard radius 0.4 m, soft radius 0.8 m, random goals for 300 s, twice: at most 1 %
// of the commands end, every walker comes 1 m nearer its goal within every 30 s, and walkers
// overlap deeper than 0.1 m in at most 1 % of entity-frames, never for 3 s on end.
TEST_P(SceneGroups, CrowdGetsWhereItIsSent) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "ten minutes of game time for thirty walkers take minutes under AddressSanitizer; "
                    "the plain build runs them";
#endif
    for (unsigned int run = 0; run < 2; ++run) {
        VeskTest::CrowdFigures const f =
            VeskTest::runCrowd(*mHost, setup(VESK_SHIPPED_MOVEMENT_CONFIG, run), 30, 300.0f);
        ASSERT_TRUE(f.started);
        SCOPED_TRACE("run " + std::to_string(run) + ": " + std::to_string(f.finished) + " finished, " +
                     std::to_string(f.ended) + " ended; " + std::to_string(f.deepFrames) + " of " +
                     std::to_string(f.entityFrames) + " entity-frames overlapping, longest " +
                     std::to_string(f.longestOverlap) + " s" + notes());
        EXPECT_GT(f.finished, 300);
        EXPECT_LE(f.ended * 100, f.finished);
        EXPECT_EQ(0, f.stalledEntities) << "longest time without coming 1 m nearer: " << f.longestStall << " s";
        EXPECT_LE(f.deepFrames * 100, f.entityFrames);
        EXPECT_LT(f.longestOverlap, 3.0f);
    }
}

// A walker sent on 60 legs, followed at 2 m by an entity that keeps off walls and other
// entities: the walker finishes at least 59 legs, and 5 s after a leg the follower is within
// 8 m in at least 57.
TEST_P(SceneGroups, FollowerKeepsUpAndMakesWay) {
    VeskTest::TextFile const config(
        VeskTest::followerConfig(VeskTest::readTextFile(VESK_SHIPPED_MOVEMENT_CONFIG)));
    ASSERT_FALSE(config.path().empty());
    VeskTest::LegFigures const f = VeskTest::runFollower(*mHost, setup(config.path(), 0), 60);
    ASSERT_TRUE(f.started);
    SCOPED_TRACE(std::to_string(f.finished) + " legs finished, " + std::to_string(f.ended) + " ended, " +
                 std::to_string(f.walking) + " still walking; follower near after " + std::to_string(f.together) +
                 notes());
    EXPECT_GE(f.finished, 59);
    EXPECT_GE(f.together, 57);
}

// The shipped leader ("lead") with five members ("follow") in "block", 100 legs: the leader
// finishes at least 99, and 5 s after it stops every member is within 8 m in at least 95.
TEST_P(SceneGroups, FormationKeepsTogether) {
    VeskTest::LegFigures const f =
        VeskTest::runFormation(*mHost, setup(VESK_SHIPPED_MOVEMENT_CONFIG, 0), 5, 100, "block");
    ASSERT_TRUE(f.started);
    SCOPED_TRACE(std::to_string(f.finished) + " legs finished, " + std::to_string(f.ended) + " ended, " +
                 std::to_string(f.walking) + " still walking; members near after " + std::to_string(f.together) +
                 ", farthest " + std::to_string(f.worst) + " m" + notes());
    EXPECT_GE(f.finished, 99);
    EXPECT_GE(f.together, 95);
}

INSTANTIATE_TEST_SUITE_P(Scenes, SceneGroups, testing::Values("dungeon", "nav_test", "undulating"));
