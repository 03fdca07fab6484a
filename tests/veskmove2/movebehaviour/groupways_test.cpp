// Followers and formation members with the shipped movement configuration, on small meshes:
// a follower makes way for the entity it follows, and a follower or a member that gets
// nowhere near the entity it follows or its slot is told to the host and plans its way back.

#include "map/support/handbuiltmesh.h"
#include "support/logcapture.h"
#include "veskmove2/support/courtyard.h"
#include "veskmove2/support/movementtest.h"

#include <vesk/common/container/vector.h>
#include <vesk/common/debug/logrecord.h>
#include <vesk/common/library.h>
#include <vesk/veskmove2/interface.h>
#include <vesk/veskmove2/movecommandfollow.h>
#include <vesk/veskmove2/movecommandposition.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using VESK::Common::Math::Vec2;
using VESK::Common::Math::Vec3;
using namespace VESK::VeskMove2;
using MoveInterface = VESK::VeskMove2::Interface;

namespace {

// Entity types of the shipped configuration.
constexpr int WALKER = 0;
constexpr int MEMBER = 3;
constexpr int LEADER = 4;
constexpr int FOLLOWER = 5;

// One node of `width` x `depth` at height 0, +z up: a room, or a passage too narrow for two
// entities of the callback's hard radius 0.5 to pass each other.
VESK::Map::NavMeshContainer* floorOf(float width, float depth) {
    VeskTest::HandMeshBuilder builder(
        VESK::Common::Geom::AABB2D<float>(Vec2<float>(0, 0), Vec2<float>(width, depth)), 100.0f);
    builder.addCharacter("walker", 1.0f, 0.3f, 1.0f);
    builder.addSurfaceType("ground", 1);
    builder.addNode(0, VeskTest::rectangle(0, 0, width, depth, 0), 0, 1);
    return builder.build();
}

// The library started with the shipped configuration on a mesh of the test's; the host senses
// every entity, whatever the query.
struct ShippedMovement : VeskTest::StartedMovementLibrary {
    void start(VESK::Map::NavMeshContainer* navMesh) {
        mesh.reset(navMesh);
        ASSERT_TRUE(MoveInterface::initMovement(VESK_SHIPPED_MOVEMENT_CONFIG, mesh.get()));
    }
    void TearDown() override {
        MoveInterface::closeMovement();
        StartedMovementLibrary::TearDown();
    }
    void add(int entityID, int typeID, float x, float y) {
        callback->positions[entityID] = Vec3<float>(x, y, 0);
        MoveInterface::registerEntity(entityID, typeID);
        callback->sensed.push_back(entityID);
    }
    // Frames of 33 ms for up to `seconds`, until `until` (when given) holds after a frame;
    // `frame` (when given) runs after each. The game time run, seconds.
    template <class Until, class Frame>
    float run(float seconds, Until until, Frame frame) {
        float run = 0.0f;
        while (run < seconds) {
            mTime += 33;
            run += 0.033f;
            MoveInterface::update(mTime, 33, 1000);
            frame();
            if (until()) {
                break;
            }
        }
        return run;
    }
    float run(float seconds) {
        return run(seconds, [] { return false; }, [] {});
    }
    bool called(std::string const& call) const {
        return std::find(callback->calls.begin(), callback->calls.end(), call) != callback->calls.end();
    }

    std::unique_ptr<VESK::Map::NavMeshContainer> mesh;
    unsigned int mTime = 1000;
};

}  // namespace

// --- followers ------------------------------------------------------------------------------

TEST_F(ShippedMovement, AFollowerWalksAheadOutOfAPassageWhenTheEntityItFollowsTurnsBack) {
    start(floorOf(16, 1.4f));
    add(1, WALKER, 10, 0.7f);
    add(2, FOLLOWER, 8, 0.7f);  // 2 m behind, where it follows
    ASSERT_TRUE(MoveInterface::setCommand(MoveCommandFollow(2, 1, 2.0f)));
    run(1.0f);
    callback->calls.clear();
    ASSERT_TRUE(MoveInterface::setCommand(MoveCommandPosition(Vec3<float>(2, 0.7f, 0), 1, -1.0f)));
    float const took = run(40.0f, [&] { return called("commandFinished 1") || called("commandEnded 1"); }, [] {});
    EXPECT_TRUE(called("commandFinished 1")) << "after " << took << " s the walker is at x "
                                             << callback->positions[1].mX << ", its follower at x "
                                             << callback->positions[2].mX;
    EXPECT_FALSE(called("commandEnded 1"));
    EXPECT_LT(callback->positions[2].mX, callback->positions[1].mX);
}

TEST_F(ShippedMovement, AFollowerStepsAsideInTheOpenAndTheEntityItFollowsKeepsItsLine) {
    start(floorOf(16, 10));
    add(1, WALKER, 12, 5);
    add(2, FOLLOWER, 10, 5);
    ASSERT_TRUE(MoveInterface::setCommand(MoveCommandFollow(2, 1, 2.0f)));
    run(0.5f);
    callback->calls.clear();
    ASSERT_TRUE(MoveInterface::setCommand(MoveCommandPosition(Vec3<float>(2, 5, 0), 1, -1.0f)));
    float walkerOff = 0.0f;
    float followerOff = 0.0f;
    run(
        30.0f, [&] { return called("commandFinished 1") || called("commandEnded 1"); },
        [&] {
            walkerOff = std::max(walkerOff, std::fabs(callback->positions[1].mY - 5.0f));
            followerOff = std::max(followerOff, std::fabs(callback->positions[2].mY - 5.0f));
        });
    EXPECT_TRUE(called("commandFinished 1"));
    EXPECT_LT(walkerOff, 0.5f) << "the walker went round its follower";
    EXPECT_GT(followerOff, 1.0f) << "the follower did not step aside";
    // Once the walker stands, the follower follows it again, to its follow distance.
    run(5.0f);
    Vec3<float> const walker = callback->positions[1];
    Vec3<float> const follower = callback->positions[2];
    EXPECT_LT(std::hypot(walker.mX - follower.mX, walker.mY - follower.mY), 2.5f);
}

// --- formation members ----------------------------------------------------------------------

TEST_F(ShippedMovement, AMemberHeldAwayFromItsSlotIsToldOnceEveryTenSecondsAndPlansItsWayBack) {
    VeskTest::Courtyard courtyard;
    start(courtyard.container);
    courtyard.container = nullptr;  // the fixture deletes the mesh
    add(2, MEMBER, 2, 5);
    callback->positions[10] = Vec3<float>(16, 5, 0);  // the leader, east of the hole
    VESK::Common::Container::Vector<int> members(VESK::Common::Library::getTempAlloc());
    members.push_back(2);
    ASSERT_TRUE(MoveInterface::registerFormation(10, LEADER, members, "block"));
    // The host's world holds the member where it stands (a door shut, a crowd), whatever
    // position the library gives it.
    bool held = true;
    callback->during = [&](std::string const& call) {
        if (held && call == "setEntityPosition 2") {
            callback->positions[2] = Vec3<float>(2, 5, 0);
        }
    };
    VeskTest::LogCapture log;
    auto told = [&] {
        int count = 0;
        for (std::string const& message : log.messagesOf(VESK::Common::Debug::LT_WARNING)) {
            count += message == "Entity 2 at (2, 5, 0): it could not reach its slot in the formation of leader 10 "
                                "for 10 s, and plans its way back"
                         ? 1
                         : 0;
        }
        return count;
    };
    run(9.5f);
    EXPECT_EQ(0, told());
    run(1.0f);
    EXPECT_EQ(1, told());
    run(0.3f);
    EXPECT_GT(MoveInterface::getPathLength(2), 0.0f) << "no way back planned";
    run(9.7f);
    EXPECT_EQ(2, told());

    // Let go, it walks its way round the hole to its slot beside the leader.
    held = false;
    run(30.0f);
    Vec3<float> const at = callback->positions[2];
    EXPECT_LT(std::hypot(at.mX - 16.0f, at.mY - 5.0f), 3.0f) << "at (" << at.mX << ", " << at.mY << ")";
    EXPECT_EQ(2, told());
}

TEST_F(ShippedMovement, AFollowerHeldAwayFromTheEntityItFollowsIsToldOnceEveryTenSecondsAndPlansItsWayBack) {
    VeskTest::Courtyard courtyard;
    start(courtyard.container);
    courtyard.container = nullptr;  // the fixture deletes the mesh
    add(2, FOLLOWER, 2, 5);
    add(10, WALKER, 16, 5);  // east of the hole, standing
    ASSERT_TRUE(MoveInterface::setCommand(MoveCommandFollow(2, 10, 2.0f)));
    bool held = true;
    callback->during = [&](std::string const& call) {
        if (held && call == "setEntityPosition 2") {
            callback->positions[2] = Vec3<float>(2, 5, 0);
        }
    };
    VeskTest::LogCapture log;
    auto told = [&] {
        int count = 0;
        for (std::string const& message : log.messagesOf(VESK::Common::Debug::LT_WARNING)) {
            count += message == "Entity 2 at (2, 5, 0): it could not come nearer to entity 10, which it follows, "
                                "for 10 s, and plans its way back"
                         ? 1
                         : 0;
        }
        return count;
    };
    run(9.5f);
    EXPECT_EQ(0, told());
    run(1.0f);
    EXPECT_EQ(1, told());
    run(0.3f);
    EXPECT_GT(MoveInterface::getPathLength(2), 0.0f) << "no way back planned";
    run(9.7f);
    EXPECT_EQ(2, told());

    // Let go, it walks its way round the hole to the entity it follows.
    held = false;
    run(30.0f);
    Vec3<float> const at = callback->positions[2];
    EXPECT_LT(std::hypot(at.mX - 16.0f, at.mY - 5.0f), 3.5f) << "at (" << at.mX << ", " << at.mY << ")";
    EXPECT_EQ(2, told());
}

TEST_F(ShippedMovement, ALeaderWhoseGroupKeepsOffTheWallsArrivesInACorner) {
    VeskTest::Courtyard courtyard;
    start(courtyard.container);
    courtyard.container = nullptr;  // the fixture deletes the mesh
    VESK::Common::Container::Vector<int> members(VESK::Common::Library::getTempAlloc());
    for (int id = 2; id <= 5; ++id) {
        add(id, MEMBER, 3.0f + static_cast<float>(id % 2), 3.5f + static_cast<float>(id / 2));
        members.push_back(id);
    }
    callback->positions[10] = Vec3<float>(4, 5, 0);
    ASSERT_TRUE(MoveInterface::registerFormation(10, LEADER, members, "block"));
    run(1.0f);
    callback->calls.clear();
    ASSERT_TRUE(MoveInterface::setCommand(MoveCommandPosition(Vec3<float>(1.0f, 9.0f, 0), 10, -1.0f)));
    float const took = run(40.0f, [&] { return called("commandFinished 10") || called("commandEnded 10"); }, [] {});
    EXPECT_TRUE(called("commandFinished 10")) << "after " << took << " s the leader is at ("
                                              << callback->positions[10].mX << ", " << callback->positions[10].mY
                                              << ")";
}
