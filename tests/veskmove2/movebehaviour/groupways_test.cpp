// Followers, formation members and walkers with the shipped movement configuration, on small
// meshes: a follower makes way for the entity it follows, a follower or a member that gets
// nowhere near the entity it follows or its slot is told to the host and plans its way back,
// and walkers that meet in a passage one body wide all get through.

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
    // Points of a hand mesh drawn in a frame turned by `degrees` about the origin and moved by
    // `offset` along both axes, so that a case can run slanting or far from the origin.
    struct TurnedFrame {
        float cosine, sine, offset;
        TurnedFrame(float degrees, float moved)
            : cosine(std::cos(degrees * 3.1415927f / 180.0f)), sine(std::sin(degrees * 3.1415927f / 180.0f)),
              offset(moved) {}
        Vec3<float> operator()(float x, float y) const {
            return Vec3<float>(offset + x * cosine - y * sine, offset + x * sine + y * cosine, 0);
        }
    };
    // The one walker character and ground surface these hand meshes use.
    static void addWalkerAndGround(VeskTest::HandMeshBuilder& builder) {
        builder.addCharacter("walker", 1.0f, 0.3f, 1.0f);
        builder.addSurfaceType("ground", 1);
    }
    // The bounds of a hand mesh drawn in a TurnedFrame moved by `offset`: 20 m round it.
    static VESK::Common::Geom::AABB2D<float> around(float offset) {
        return VESK::Common::Geom::AABB2D<float>(Vec2<float>(offset - 20, offset - 20),
                                                 Vec2<float>(offset + 20, offset + 20));
    }
    // Sends leader 10 to `goal` and expects it to finish its command within 40 s, within 1.5 m
    // of the goal; then closes the movement and drops the mesh for the next case.
    void expectLeaderArrives(Vec3<float> const& goal) {
        run(0.1f);
        callback->calls.clear();
        ASSERT_TRUE(MoveInterface::setCommand(MoveCommandPosition(goal, 10, -1.0f)));
        float const took = run(40.0f, [&] { return called("commandFinished 10") || called("commandEnded 10"); }, [] {});
        Vec3<float> const leader = callback->positions[10];
        EXPECT_TRUE(called("commandFinished 10"))
            << "after " << took << " s the leader is at (" << leader.mX << ", " << leader.mY << ")";
        EXPECT_LT(std::hypot(leader.mX - goal.mX, leader.mY - goal.mY), 1.5f);
        MoveInterface::closeMovement();
        mesh.reset();
    }
    // The host's world holds entity 2 at (2, 5) (a door shut, a crowd), whatever position the
    // library gives it: `warning` is logged once every 10 s and a way back is planned. Let go,
    // the entity walks round the hole to within `reach` of (16, 5), told no more.
    void expectToldEveryTenSecondsWhileHeldThenWalksBack(std::string const& warning, float reach) {
        bool held = true;
        callback->during = [&](std::string const& call) {
            if (held && call == "setEntityPosition 2") {
                callback->positions[2] = Vec3<float>(2, 5, 0);
            }
        };
        VeskTest::LogCapture log;
        auto told = [&] {
            std::vector<std::string> const warnings = log.messagesOf(VESK::Common::Debug::LT_WARNING);
            return std::count(warnings.begin(), warnings.end(), warning);
        };
        run(9.5f);
        EXPECT_EQ(0, told());
        run(1.0f);
        EXPECT_EQ(1, told());
        run(0.3f);
        EXPECT_GT(MoveInterface::getPathLength(2), 0.0f) << "no way back planned";
        run(9.7f);
        EXPECT_EQ(2, told());

        held = false;
        run(30.0f);
        Vec3<float> const at = callback->positions[2];
        EXPECT_LT(std::hypot(at.mX - 16.0f, at.mY - 5.0f), reach) << "at (" << at.mX << ", " << at.mY << ")";
        EXPECT_EQ(2, told());
        callback->during = nullptr;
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
    expectToldEveryTenSecondsWhileHeldThenWalksBack(
        "Entity 2 at (2, 5, 0): it could not reach its slot in the formation of leader 10 for 10 s, and plans its way back",
        3.0f);
}

TEST_F(ShippedMovement, AFollowerHeldAwayFromTheEntityItFollowsIsToldOnceEveryTenSecondsAndPlansItsWayBack) {
    VeskTest::Courtyard courtyard;
    start(courtyard.container);
    courtyard.container = nullptr;  // the fixture deletes the mesh
    add(2, FOLLOWER, 2, 5);
    add(10, WALKER, 16, 5);  // east of the hole, standing
    ASSERT_TRUE(MoveInterface::setCommand(MoveCommandFollow(2, 10, 2.0f)));
    expectToldEveryTenSecondsWhileHeldThenWalksBack(
        "Entity 2 at (2, 5, 0): it could not come nearer to entity 10, which it follows, for 10 s, and plans its way back",
        3.5f);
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

TEST_F(ShippedMovement, ALeaderWhoseLegRunsAlongTheBorderOfAHoleWalksItInsideTheNodeAndArrives) {
    // Seen from above, rotated by `degrees` about the origin and moved by `offset`:
    //
    //     y=4 +-----------------------------------+
    //         |                 B                 |
    //     y=3 +-------+--------+------------------+
    //         |   C   |  hole  |        A         |
    //     y=0 +-------+--------+------------------+
    //         x=0     4        6                  12
    //
    // The path from A to C crosses A's and C's edges into B at their middles, (9, 3) and (2, 3):
    // its leg between them runs along B's border, past the hole's top. The leader comes up to
    // (9, 3) along that line from A's side and passes it before it has crossed into B.
    struct Case {
        char const* name;
        float degrees;
        float offset;
    };
    for (Case const& c : {Case{"along x", 0.0f, 0.0f}, Case{"slanting", 45.0f, 20.0f},
                          Case{"far from the origin", 0.0f, 5000.0f}}) {
        SCOPED_TRACE(c.name);
        TurnedFrame const at(c.degrees, c.offset);
        VeskTest::HandMeshBuilder builder(around(c.offset), 100.0f);
        addWalkerAndGround(builder);
        // Corners counter-clockwise in the mesh plane, as rectangle() gives them.
        VeskTest::MeshNode const a = builder.addNode(0, {at(6, 0), at(6, 3), at(12, 3), at(12, 0)}, 0, 1);
        VeskTest::MeshNode const b =
            builder.addNode(0, {at(0, 3), at(0, 4), at(12, 4), at(12, 3), at(6, 3), at(4, 3)}, 0, 1);
        VeskTest::MeshNode const cNode = builder.addNode(0, {at(0, 0), at(0, 3), at(4, 3), at(4, 0)}, 0, 1);
        builder.link(a, 1, b, 3);
        builder.link(cNode, 1, b, 5);
        start(builder.build());
        VESK::Common::Container::Vector<int> members(VESK::Common::Library::getTempAlloc());
        callback->sensed.clear();
        add(2, MEMBER, at(11, 1).mX, at(11, 1).mY);
        members.push_back(2);
        Vec3<float> const from = at(11.5f, 2.99f);
        callback->positions[10] = from;
        ASSERT_TRUE(MoveInterface::registerFormation(10, LEADER, members, "block"));
        expectLeaderArrives(at(2, 1.5f));
    }
}

TEST_F(ShippedMovement, AMemberPressedIntoAPocketNarrowerThanItsBodyPlansItsWayBackAndGetsOut) {
    // A pocket cut from a terrain mesh built at cube 0.3 (its nodes up to 0.3 m apart in
    // height, x and y in the ground plane): its ways out are 0.3 m wide, narrower than the
    // member's body, and the one to the west leads on to a room, where the leader stands. Where
    // the member stands, at (5.5, 2.05), edges within its hard radius close whole sides of its
    // slice, and the cells left open lead round the pocket, not out of it.
    struct Corner {
        float x, y, z;
    };
    std::vector<std::vector<Corner>> const nodes = {
        {{4.4f, 2.5f, 0}, {4.4f, 2.2f, 0}, {3.8f, 2.2f, 0}, {2.6f, 2.2f, 0}, {2.6f, 2.5f, 0}},
        {{4.7f, 1.9f, 0.3f}, {5.3f, 1.9f, 0.3f}, {5.3f, 1.6f, 0.3f}, {4.4f, 1.6f, 0.3f}, {4.4f, 1.9f, 0.3f}},
        {{4.4f, 1.9f, 0.3f}, {3.8f, 1.9f, 0.3f}, {3.8f, 2.2f, 0.3f}, {4.4f, 2.2f, 0.3f}, {4.7f, 2.2f, 0.3f},
         {4.7f, 1.9f, 0.3f}},
        {{5.9f, 1.6f, 0}, {5.3f, 1.6f, 0}, {5.3f, 1.9f, 0}},
        {{5.3f, 1.9f, 0}, {4.7f, 1.9f, 0}, {4.7f, 2.2f, 0}},
        {{5, 2.2f, 0}, {5, 2.5f, 0}, {5.3f, 2.5f, 0}, {5.3f, 2.2f, 0}},
        {{5.9f, 1.6f, 0}, {5.3f, 1.9f, 0}, {4.7f, 2.2f, 0}, {5, 2.2f, 0}, {5.3f, 2.2f, 0}},
        {{5.3f, 2.2f, 0}, {6.2f, 2.2f, 0}, {6.2f, 1.9f, 0}},
        {{5.3f, 2.2f, 0}, {6.2f, 1.9f, 0}, {6.5f, 1.3f, 0}},
        {{6.8f, 1, 0}, {6.2f, 1, 0}, {6.2f, 1.3f, 0}},
        {{6.2f, 1.3f, 0}, {5.9f, 1.3f, 0}, {5.9f, 1.6f, 0}},
        {{5.3f, 2.2f, 0}, {6.5f, 1.3f, 0}, {6.8f, 1, 0}, {6.2f, 1.3f, 0}, {5.9f, 1.6f, 0}},
        {{5.9f, 1.6f, 0.3f}, {5.9f, 1.3f, 0.3f}, {5.3f, 1.3f, 0.3f}, {5.3f, 1.6f, 0.3f}},
        {{6.2f, 2.2f, -0.3f}, {5.3f, 2.2f, -0.3f}, {5.3f, 2.5f, -0.3f}, {6.2f, 2.5f, -0.3f}, {6.5f, 2.5f, -0.3f},
         {6.5f, 2.2f, -0.3f}},
        // the room, west of the first node
        {{-2, 0, 0}, {-2, 4, 0}, {2.6f, 4, 0}, {2.6f, 2.5f, 0}, {2.6f, 2.2f, 0}, {2.6f, 0, 0}},
    };
    struct Link {
        int a, edgeA, b, edgeB;
    };
    std::vector<Link> const links = {{0, 1, 2, 2},  {1, 0, 4, 0},  {1, 1, 3, 1},  {1, 4, 2, 5},  {2, 4, 4, 1},
                                     {3, 0, 12, 3}, {3, 2, 6, 0},  {4, 2, 6, 1},  {5, 2, 13, 1}, {5, 3, 6, 3},
                                     {6, 4, 11, 4}, {7, 0, 13, 0}, {7, 2, 8, 0},  {8, 2, 11, 0}, {9, 2, 11, 2},
                                     {10, 1, 12, 0}, {10, 2, 11, 3}, {0, 3, 14, 3}};
    VeskTest::HandMeshBuilder builder(VESK::Common::Geom::AABB2D<float>(Vec2<float>(-2, 0), Vec2<float>(7, 4)), 100.0f);
    builder.addCharacter("walker", 1.0f, 0.3f, 1.0f);
    builder.addSurfaceType("ground", 1);
    std::vector<VeskTest::MeshNode> made;
    for (auto const& node : nodes) {
        std::vector<Vec3<float>> corners;
        for (Corner const& c : node) {
            corners.emplace_back(c.x, c.y, c.z);
        }
        made.push_back(builder.addNode(0, corners, 0, 1));
    }
    for (Link const& link : links) {
        builder.link(made[link.a], link.edgeA, made[link.b], link.edgeB);
    }
    start(builder.build());
    callback->hardCircle.setRadius(0.4f);  // the README's host
    callback->softCircle.setRadius(0.8f);
    add(2, MEMBER, 5.5f, 2.05f);
    callback->positions[10] = Vec3<float>(0, 2, 0);
    VESK::Common::Container::Vector<int> members(VESK::Common::Library::getTempAlloc());
    members.push_back(2);
    ASSERT_TRUE(MoveInterface::registerFormation(10, LEADER, members, "block"));
    VeskTest::LogCapture log;
    auto told = [&] {
        std::vector<std::string> const warnings = log.messagesOf(VESK::Common::Debug::LT_WARNING);
        return std::count_if(warnings.begin(), warnings.end(), [](std::string const& message) {
            return message.find("Entity 2 at") == 0 && message.find("plans its way back") != std::string::npos;
        });
    };
    float const took = run(60.0f, [&] { return callback->positions[2].mX < 2.6f; }, [] {});
    Vec3<float> const member = callback->positions[2];
    EXPECT_LT(member.mX, 2.6f) << "after " << took << " s the member is at (" << member.mX << ", " << member.mY << ")";
    EXPECT_GE(told(), 1) << "it got out after " << took << " s, before it planned its way back";
}

TEST_F(ShippedMovement, ALeaderOnABorderBesideTheCornerItsStraightPathBendsRoundGoesRoundItAndArrives) {
    // Seen from above, rotated by `degrees` about the origin and moved by `offset`:
    //
    //   y=3.5 +                        a (5, 4)
    //         | \                      |\  T
    //     y=3 |  M  +------------------b--c--------+     b (6, 3), c (7, 3)
    //         |     |   L  (a wall from x 2 to b)  |
    //     y=2 +-----x                              |     x (2, 2)
    //         |  G  | \                            |
    //     y=0 +-----+  +---------------------------+
    //         x=0   2  4                           10
    //
    // G, M and L meet at x. The leader, without a body, stands in the small triangle T on its
    // border a-b a hair from b; its path to G, pulled tight, bends round b and then round x,
    // the corner through which it crosses M. M's middle lies on the leader's side of the leg
    // from b to x, so the point beside the leg's start toward it lies in T still: a slow
    // leader that headed for that point went to and fro beside b until its command ended.
    struct Case {
        char const* name;
        float degrees;
        float offset;
    };
    for (Case const& c : {Case{"along x", 0.0f, 0.0f}, Case{"slanting, far from the origin", 30.0f, 5000.0f}}) {
        SCOPED_TRACE(c.name);
        TurnedFrame const at(c.degrees, c.offset);
        VeskTest::HandMeshBuilder builder(around(c.offset), 100.0f);
        addWalkerAndGround(builder);
        // Corners counter-clockwise in the mesh plane, as rectangle() gives them.
        VeskTest::MeshNode const lower = builder.addNode(
            0, {at(2, 2), at(2, 3), at(6, 3), at(7, 3), at(10, 3), at(10, 0), at(4, 0)}, 0, 1);
        VeskTest::MeshNode const middle = builder.addNode(0, {at(0, 2), at(0, 3.5f), at(2, 3), at(2, 2)}, 0, 1);
        VeskTest::MeshNode const west = builder.addNode(0, {at(0, 0), at(0, 2), at(2, 2), at(2, 0)}, 0, 1);
        VeskTest::MeshNode const triangle = builder.addNode(0, {at(5, 4), at(7, 3), at(6, 3)}, 0, 1);
        builder.link(lower, 0, middle, 2);
        builder.link(middle, 3, west, 1);
        builder.link(lower, 2, triangle, 1);
        start(builder.build());
        MoveInterface::setStraightPaths(true);
        VESK::Common::Container::Vector<int> members(VESK::Common::Library::getTempAlloc());
        callback->sensed.clear();
        add(2, MEMBER, at(8, 1.5f).mX, at(8, 1.5f).mY);
        members.push_back(2);
        callback->positions[10] = at(5.965f, 3.04f);
        // A group's leader without a body, as hosts give it, so that its path bends on the
        // corner; slow, so that a step is shorter than the point beside b lies from b.
        VESK::VeskMove2::GeomCircle point{Vec3<float>(), 0.0f};
        callback->hardSize = &point;
        callback->maxSpeed = 0.5f;
        ASSERT_TRUE(MoveInterface::registerFormation(10, LEADER, members, "block"));
        callback->hardSize = &callback->hardCircle;
        callback->maxSpeed = 2.0f;
        expectLeaderArrives(at(1, 1));
    }
}

// --- walkers meeting in a passage ------------------------------------------------------------

// Two rooms joined by a passage too narrow for two bodies (hard radius 0.4 m) to pass, which
// runs `length` m east from the west room, turns and runs `length` m north into the north
// room. Walker 1 walks from the west room to the north one, walker 2 the other way, setting
// off `delay` s later; with `third`, walker 3 follows walker 1 to a goal beside its own.
// Walker 2 gives way (the higher ID) and must back out of the passage, round the corner,
// before either gets through.
TEST_F(ShippedMovement, WalkersMeetingInAPassageOneBodyWideAllGetThrough) {
    struct Case {
        char const* name;
        float width;
        float length;
        float delay;
        bool third;
    };
    std::vector<Case> const cases = {
        {"0.9 m, both at once", 0.9f, 6.0f, 0.0f, false},
        {"0.9 m, long legs, the second 1.5 s later", 0.9f, 10.0f, 1.5f, false},
        {"1.0 m, long legs, the second 1.5 s later", 1.0f, 10.0f, 1.5f, false},
        {"1.0 m, a third behind the first, the second 1.5 s later", 1.0f, 10.0f, 1.5f, true},
    };
    using V = Vec3<float>;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        float const w = c.width;
        float const l = c.length;
        VeskTest::HandMeshBuilder builder(
            VESK::Common::Geom::AABB2D<float>(Vec2<float>(-5, -5), Vec2<float>(20, 20)), 100.0f);
        builder.addCharacter("walker", 1.0f, 0.3f, 1.0f);
        builder.addSurfaceType("ground", 1);
        VeskTest::MeshNode const west =
            builder.addNode(0, {V(-4, -2, 0), V(-4, w + 2, 0), V(0, w + 2, 0), V(0, w, 0), V(0, 0, 0), V(0, -2, 0)}, 0, 1);
        V const from(-2, w / 2, 0);
        VeskTest::MeshNode const along =
            builder.addNode(0, {V(0, 0, 0), V(0, w, 0), V(l - w, w, 0), V(l, w, 0), V(l, 0, 0)}, 0, 1);
        VeskTest::MeshNode const up = builder.addNode(0, VeskTest::rectangle(l - w, w, l, l, 0), 0, 1);
        VeskTest::MeshNode const north = builder.addNode(
            0, {V(l - w - 3, l, 0), V(l - w - 3, l + 4, 0), V(l + 3, l + 4, 0), V(l + 3, l, 0), V(l, l, 0), V(l - w, l, 0)}, 0,
            1);
        builder.link(west, 3, along, 0);
        builder.link(along, 2, up, 3);
        builder.link(up, 1, north, 4);
        V const to(l - w / 2, l + 2, 0);
        V const beside = to + V(1.5f, 1, 0);
        start(builder.build());
        callback->hardCircle.setRadius(0.4f);  // the README's host
        callback->softCircle.setRadius(0.8f);
        callback->calls.clear();
        callback->sensed.clear();
        callback->positions.clear();
        add(1, WALKER, from.mX, from.mY);
        add(2, WALKER, to.mX, to.mY);
        std::vector<int> walkers = {1, 2};
        ASSERT_TRUE(MoveInterface::setCommand(MoveCommandPosition(to, 1, -1.0f)));
        if (c.third) {
            add(3, WALKER, from.mX - 1.5f, from.mY + 0.5f);
            walkers.push_back(3);
            ASSERT_TRUE(MoveInterface::setCommand(MoveCommandPosition(beside, 3, -1.0f)));
        }
        run(c.delay);
        ASSERT_TRUE(MoveInterface::setCommand(MoveCommandPosition(from, 2, -1.0f)));
        auto allFinished = [&] {
            return std::all_of(walkers.begin(), walkers.end(),
                               [&](int id) { return called("commandFinished " + std::to_string(id)); });
        };
        float const took = run(90.0f, allFinished, [] {});
        for (int id : walkers) {
            V const& at = callback->positions[id];
            EXPECT_TRUE(called("commandFinished " + std::to_string(id)))
                << "walker " << id << " after " << took << " s at (" << at.mX << ", " << at.mY << ")"
                << (called("commandEnded " + std::to_string(id)) ? ", its command ended" : "");
        }
        if (&c != &cases.back()) {
            MoveInterface::closeMovement();
        }
    }
}
