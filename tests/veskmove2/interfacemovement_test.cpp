// The library facade with movement running: a game's configuration on the walled courtyard,
// entities commanded and moved frame by frame, and the facade's edge cases.

#include "support/kitexception.h"
#include "support/logcapture.h"
#include "support/tempdirectory.h"
#include "support/testsupport.h"
#include "map/support/handbuiltmesh.h"
#include "veskmove2/support/courtyard.h"
#include "veskmove2/support/gameconfig.h"
#include "veskmove2/support/movementtest.h"
#include "veskmove2/support/stripmesh.h"

#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/common/interface.h>
#include <vesk/map/callback/fileiocallbackwin32.h>
#include <vesk/veskmove2/entityinfo.h>
#include <vesk/veskmove2/entitymanager.h>
#include <vesk/veskmove2/gameinterface.h>
#include <vesk/veskmove2/interface.h>
#include <vesk/veskmove2/inversemotionslice.h>
#include <vesk/veskmove2/movebehaviour/movestatus.h>
#include <vesk/veskmove2/movebehaviour/progresswatch.h>
#include <vesk/veskmove2/movecommandposition.h>
#include <vesk/veskmove2/movecommandturn.h>
#include <vesk/veskmove2/movecommandwait.h>
#include <vesk/veskmove2/movement.h>
#include <vesk/veskmove2/pathmanager/pathmanager.h>
#include <vesk/veskmove2/searchconfigfactory.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using VESK::Common::Container::Vector;
using VESK::Common::Exceptions::ArgumentException;
using VESK::Common::Math::Vec2;
using VESK::Common::Math::Vec3;
using VESK::VeskMove2::MoveCommand;
using VESK::VeskMove2::Movement;
using MoveInterface = VESK::VeskMove2::Interface;

namespace {

// Movement started on the courtyard with the game's configuration.
struct MovementGame : VeskTest::StartedMovementLibrary {
    void SetUp() override {
        StartedMovementLibrary::SetUp();
        VeskTest::writeTextFile(directory / "movement.xml", VeskTest::gameConfig());
        ASSERT_TRUE(MoveInterface::initMovement((directory / "movement.xml").c_str(), mesh.container));
    }
    void TearDown() override {
        MoveInterface::closeMovement();
        StartedMovementLibrary::TearDown();
    }

    void place(int entityID, int typeID, float x, float y, float rotation = 0.0f) {
        callback->positions[entityID] = Vec3<float>(x, y, 0.0f);
        callback->rotations[entityID] = rotation;
        MoveInterface::registerEntity(entityID, typeID);
    }

    // Frames of 33 ms until the host hears that `entityID`'s command finished or ended, at
    // most `seconds` of game time; the call that ended it ("" when none did). Every position
    // handed to the host is checked with `allowed`.
    template <class Allowed>
    std::string runUntilEnded(int entityID, float seconds, Allowed allowed) {
        std::string const finished = "commandFinished " + std::to_string(entityID);
        std::string const ended = "commandEnded " + std::to_string(entityID);
        for (int frame = 0; frame * 0.033f < seconds; ++frame) {
            callback->calls.clear();
            mTime += 33;
            MoveInterface::update(mTime, 33, 1000);
            Vec3<float> const& at = callback->positions[entityID];
            EXPECT_TRUE(allowed(at)) << at.mX << ", " << at.mY;
            for (std::string const& call : callback->calls) {
                if (call == finished || call == ended) {
                    return call;
                }
            }
        }
        return "";
    }
    std::string runUntilEnded(int entityID, float seconds) {
        return runUntilEnded(entityID, seconds, [](Vec3<float> const&) { return true; });
    }

    unsigned int mTime = 1000;
    VeskTest::TempDirectory directory;
    VeskTest::Courtyard mesh;
};

float distance2D(Vec3<float> const& a, float x, float y) { return std::hypot(a.mX - x, a.mY - y); }

}  // namespace

TEST_F(MovementGame, GoesAlongTheCorridorWithAndWithoutInertia) {
    for (int typeID : {1, 2}) {
        SCOPED_TRACE(typeID);
        place(typeID, typeID, 2.0f, 1.5f);
        MoveInterface::update(mTime, 33, 1000);
        ASSERT_TRUE(MoveInterface::setCommand(
            VESK::VeskMove2::MoveCommandPosition(Vec3<float>(18.0f, 1.5f, 0.0f), typeID, 0.3f)));
        EXPECT_EQ("commandFinished " + std::to_string(typeID),
                  runUntilEnded(typeID, 30.0f, [](Vec3<float> const& at) { return at.mY > 0.0f && at.mY < 3.0f; }));
        EXPECT_GT(0.6f, distance2D(callback->positions[typeID], 18.0f, 1.5f));
        MoveInterface::removeEntity(typeID);
    }
}

TEST_F(MovementGame, GoesAroundTheHole) {
    place(1, 1, 10.0f, 1.5f);
    MoveInterface::update(mTime, 33, 1000);
    MoveInterface::setCommand(VESK::VeskMove2::MoveCommandPosition(Vec3<float>(10.0f, 8.5f, 0.0f), 1, 0.3f));
    EXPECT_EQ("commandFinished 1", runUntilEnded(1, 30.0f, [](Vec3<float> const& at) {
                  return !(at.mX > 8.0f && at.mX < 12.0f && at.mY > 3.0f && at.mY < 7.0f);
              }));
    EXPECT_GT(0.6f, distance2D(callback->positions[1], 10.0f, 8.5f));
    EXPECT_LT(0.0f, MoveInterface::getEntityVelocity(1).length());
}

// On a mesh whose nodes follow their corners (as the coarse build makes them; flat here) the
// movement pulls paths tight by itself, and the walk from the west side to the east one goes
// round the hole's corners on them and arrives; the host may still turn straight paths off.
TEST_F(MovementGame, OnACoarseMeshGoesRoundTheHoleOnStraightPathsByDefault) {
    VESK::Map::NavMeshSector* sector = mesh.container->getSector(0);
    for (uint32_t node = 0; node < sector->getNumNodes(); ++node) {
        sector->setNodeCornerHeights(node, true);
    }
    MoveInterface::closeMovement();
    ASSERT_TRUE(MoveInterface::initMovement((directory / "movement.xml").c_str(), mesh.container));
    for (bool const straight : {true, false}) {
        SCOPED_TRACE(straight ? "straight by default" : "the host's midpoints");
        if (!straight) {
            MoveInterface::setStraightPaths(false);
        }
        EXPECT_EQ(straight, Movement::getInstance()->getPathManager()->getStraightPaths());
        place(1, 1, 2.0f, 5.0f);
        MoveInterface::update(mTime, 33, 1000);
        ASSERT_TRUE(MoveInterface::setCommand(VESK::VeskMove2::MoveCommandPosition(Vec3<float>(18.0f, 5.0f, 0.0f), 1, 0.3f)));
        EXPECT_EQ("commandFinished 1", runUntilEnded(1, 30.0f, [](Vec3<float> const& at) {
                      return !(at.mX > 8.0f && at.mX < 12.0f && at.mY > 3.0f && at.mY < 7.0f);
                  }));
        EXPECT_GT(0.6f, distance2D(callback->positions[1], 18.0f, 5.0f));
        MoveInterface::removeEntity(1);
    }
}

// On a mesh of large nodes that follow their corners (stripBetweenRooms, flat here) the walk
// from room A to room E, out of A's sight, heads across the strip S and C, about 8 m. The
// search through node middles led it round under the wall through D1, D2 and D3: the body
// set off down towards them, below y = 1, before it took the short way.
TEST_F(MovementGame, OnACoarseMeshWalksTheShortCorridorThroughALargeNode) {
    std::unique_ptr<VESK::Map::NavMeshContainer> strip(VeskTest::stripBetweenRooms());
    VESK::Map::NavMeshSector* sector = strip->getSector(0);
    for (uint32_t node = 0; node < sector->getNumNodes(); ++node) {
        sector->setNodeCornerHeights(node, true);
    }
    MoveInterface::closeMovement();
    ASSERT_TRUE(MoveInterface::initMovement((directory / "movement.xml").c_str(), strip.get()));
    place(1, 1, 2.5f, 2.5f);
    MoveInterface::update(mTime, 33, 1000);
    ASSERT_TRUE(MoveInterface::setCommand(VESK::VeskMove2::MoveCommandPosition(Vec3<float>(8.5f, 9.0f, 0.0f), 1, 0.3f)));
    EXPECT_EQ("commandFinished 1", runUntilEnded(1, 30.0f, [](Vec3<float> const& at) { return at.mY > 2.0f; }));
    EXPECT_GT(0.6f, distance2D(callback->positions[1], 8.5f, 9.0f));
    MoveInterface::removeEntity(1);
    MoveInterface::closeMovement();
    ASSERT_TRUE(MoveInterface::initMovement((directory / "movement.xml").c_str(), mesh.container));
}

// A strip 2 m wide along x (0 to 20, y 0 to 2) with a room above each end (x 0 to 4 and 12 to
// 20, y 2 to 4), +z up: the strip's top side is a wall from x 4 to 12 and open elsewhere.
VESK::Map::NavMeshContainer* stripWithTwoRooms() {
    VeskTest::HandMeshBuilder builder(VESK::Common::Geom::AABB2D<float>(Vec2<float>(0, 0), Vec2<float>(20, 4)), 100.0f);
    builder.addCharacter("walker", 1.0f, 0.3f, 1.0f);
    builder.addSurfaceType("ground", 1);
    VeskTest::MeshNode const strip = builder.addNode(
        0, {Vec3<float>(0, 0, 0), Vec3<float>(0, 2, 0), Vec3<float>(4, 2, 0), Vec3<float>(12, 2, 0),
            Vec3<float>(20, 2, 0), Vec3<float>(20, 0, 0)},
        0, 1);
    VeskTest::MeshNode const east = builder.addNode(0, VeskTest::rectangle(12, 2, 20, 4, 0), 0, 1);
    VeskTest::MeshNode const west = builder.addNode(0, VeskTest::rectangle(0, 2, 4, 4, 0), 0, 1);
    builder.link(strip, 3, east, 3);
    builder.link(strip, 1, west, 3);
    return builder.build();
}

TEST_F(MovementGame, AWalkThatStartsOnTheBorderItsPathRunsAlongArrives) {
    // From (14, 2), on the border of the east room and the strip, the path goes to the middle
    // of that border, (16, 2), 2 m behind, and then along the strip's top side to the middle
    // of the west room's border, (2, 2): the entity stands on that leg already. Sent back to
    // (16, 2) by every plan, it went to and fro there until its command ended.
    std::unique_ptr<VESK::Map::NavMeshContainer> strip(stripWithTwoRooms());
    MoveInterface::closeMovement();
    ASSERT_TRUE(MoveInterface::initMovement((directory / "movement.xml").c_str(), strip.get()));
    place(1, 1, 14.0f, 2.002f);
    MoveInterface::update(mTime, 33, 1000);
    ASSERT_TRUE(MoveInterface::setCommand(VESK::VeskMove2::MoveCommandPosition(Vec3<float>(2.0f, 3.0f, 0.0f), 1, 0.3f)));
    EXPECT_EQ("commandFinished 1", runUntilEnded(1, 30.0f));
    EXPECT_GT(0.6f, distance2D(callback->positions[1], 2.0f, 3.0f));
    MoveInterface::removeEntity(1);
    MoveInterface::closeMovement();
    ASSERT_TRUE(MoveInterface::initMovement((directory / "movement.xml").c_str(), mesh.container));
}

TEST_F(MovementGame, ABodyOnALedgeNarrowerThanItselfWalksOffItWhateverWayItFaces) {
    // A ledge 0.1 m wide (x 0 to 3 about y = 2) opens into a room (x 3 to 8), +z up. On the
    // ledge every wall whisker of the 0.5 m body stops within its radius unless one runs
    // along the ledge; facing half a cell off it, none does. With every way closed the body
    // stood on the ledge until its command ended.
    VeskTest::HandMeshBuilder builder(VESK::Common::Geom::AABB2D<float>(Vec2<float>(0, 0), Vec2<float>(8, 4)), 100.0f);
    builder.addCharacter("walker", 1.0f, 0.3f, 1.0f);
    builder.addSurfaceType("ground", 1);
    VeskTest::MeshNode const ledge = builder.addNode(0, VeskTest::rectangle(0, 1.95f, 3, 2.05f, 0), 0, 1);
    VeskTest::MeshNode const room = builder.addNode(
        0, {Vec3<float>(3, 0, 0), Vec3<float>(3, 1.95f, 0), Vec3<float>(3, 2.05f, 0), Vec3<float>(3, 4, 0),
            Vec3<float>(8, 4, 0), Vec3<float>(8, 0, 0)},
        0, 1);
    builder.link(ledge, 2, room, 1);
    std::unique_ptr<VESK::Map::NavMeshContainer> ledgeMesh(builder.build());
    MoveInterface::closeMovement();
    ASSERT_TRUE(MoveInterface::initMovement((directory / "movement.xml").c_str(), ledgeMesh.get()));
    float const halfCell = VESK::VeskMove2::InverseMotionSlice::SLICE_ANGLE / 2.0f;
    for (float const rotation : {0.0f, halfCell, 3.14159265f / 2.0f + halfCell}) {
        SCOPED_TRACE(rotation);
        place(1, 1, 1.0f, 2.0f, rotation);
        MoveInterface::update(mTime, 33, 1000);
        ASSERT_TRUE(MoveInterface::setCommand(VESK::VeskMove2::MoveCommandPosition(Vec3<float>(6.0f, 2.0f, 0.0f), 1, 0.3f)));
        EXPECT_EQ("commandFinished 1", runUntilEnded(1, 30.0f));
        EXPECT_GT(0.6f, distance2D(callback->positions[1], 6.0f, 2.0f));
        MoveInterface::removeEntity(1);
    }
    MoveInterface::closeMovement();
    ASSERT_TRUE(MoveInterface::initMovement((directory / "movement.xml").c_str(), mesh.container));
}

TEST_F(MovementGame, ABodyOnACornerItsNodeSharesWithANodeItHasNoEdgeToGoesOnIntoThatNode) {
    // +z up: P = [0, 2] x [0, 2] and Q = [2, 4] x [2, 4] touch only at D = (2, 2). A body that
    // came to D in P keeps P; the path to Q's middle starts in Q, which the node search finds
    // first there. Each move from P hit P's border at once, and the body stood on D until its
    // command ended.
    VeskTest::HandMeshBuilder builder(VESK::Common::Geom::AABB2D<float>(Vec2<float>(0, 0), Vec2<float>(4, 4)), 100.0f);
    builder.addCharacter("walker", 1.0f, 0.3f, 1.0f);
    builder.addSurfaceType("ground", 1);
    builder.addNode(0, VeskTest::rectangle(2, 2, 4, 4, 0), 0, 1);
    VeskTest::MeshNode const p = builder.addNode(0, VeskTest::rectangle(0, 0, 2, 2, 0), 0, 1);
    // Without the node search's tree a point is looked for in node order: Q before P.
    std::unique_ptr<VESK::Map::NavMeshContainer> rooms(builder.build(false));
    // Steering by the path alone: keeping off walls would turn a body on D back into P.
    std::string config = VeskTest::gameConfig();
    std::string const steer = "<behaviour>AVOID_BLOCKED_LAND</behaviour><behaviour>AVOID_ENTITIES</behaviour>";
    ASSERT_NE(std::string::npos, config.rfind(steer));
    config.erase(config.rfind(steer), steer.size());  // the steering actuator's, not the declarations
    VeskTest::writeTextFile(directory / "path-only.xml", config);
    MoveInterface::closeMovement();
    ASSERT_TRUE(MoveInterface::initMovement((directory / "path-only.xml").c_str(), rooms.get()));
    place(1, 1, 1.0f, 1.0f);
    for (int frame = 0; frame < 2; ++frame) {  // the first frame takes the entity under control
        MoveInterface::update(mTime += 33, 33, 1000);
    }
    callback->positions[1] = Vec3<float>(2.0f, 2.0f, 0.0f);
    MoveInterface::update(mTime += 33, 33, 1000);
    ASSERT_EQ(p.id(), Movement::getInstance()->getEntityManager()->getEntity(1)->mNodeID);
    ASSERT_TRUE(MoveInterface::setCommand(VESK::VeskMove2::MoveCommandPosition(Vec3<float>(3.0f, 3.0f, 0.0f), 1, 0.3f)));
    EXPECT_EQ("commandFinished 1", runUntilEnded(1, 30.0f));
    EXPECT_GT(0.3f, distance2D(callback->positions[1], 3.0f, 3.0f));
    MoveInterface::removeEntity(1);
    MoveInterface::closeMovement();
    ASSERT_TRUE(MoveInterface::initMovement((directory / "movement.xml").c_str(), mesh.container));
}

TEST_F(MovementGame, AGoalNearerAWallThanTheBodyIsReachedWhereTheBodyStandsNearestIt) {
    // The body (radius 0.5) keeps off the walls, so it can come no nearer to these goals than
    // 0.4 m along a wall or the hole, 0.57 m in a corner: more than the reached distance of 0.3 m.
    struct Case {
        float goalX, goalY;
    };
    for (Case const& c : {Case{10.0f, 0.1f}, Case{19.9f, 0.1f}, Case{10.0f, 2.9f}}) {
        SCOPED_TRACE(std::to_string(c.goalX) + ", " + std::to_string(c.goalY));
        place(1, 1, 2.0f, 1.5f);
        MoveInterface::update(mTime, 33, 1000);
        ASSERT_TRUE(
            MoveInterface::setCommand(VESK::VeskMove2::MoveCommandPosition(Vec3<float>(c.goalX, c.goalY, 0.0f), 1, 0.3f)));
        EXPECT_EQ("commandFinished 1", runUntilEnded(1, 60.0f));
        EXPECT_GT(1.0f, distance2D(callback->positions[1], c.goalX, c.goalY));
        MoveInterface::removeEntity(1);
    }
}

TEST_F(MovementGame, AGoalAStepPastAPointTheLineTestCannotPassIsReachedAlongThePath) {
    // +z up: a room (x 0 to 4) opens into a ledge 0.2 m wide (x 4 to 6 about y = 2), and off
    // the ledge's side at its far end hangs a triangle T of 0.2 m (below y = 1.9, x 5.8 to 6).
    // The body (radius 0.5) works its way along the ledge to x 5.5 only; from there the
    // straight line to T's middle leaves the ledge beside T, so the path's point on the edge
    // into T was never passed, and the body stood 0.4 m from its goal along the path (0.5 m
    // the reached distance) until its command ended.
    VeskTest::HandMeshBuilder builder(VESK::Common::Geom::AABB2D<float>(Vec2<float>(0, 0), Vec2<float>(8, 4)), 100.0f);
    builder.addCharacter("walker", 1.0f, 0.3f, 1.0f);
    builder.addSurfaceType("ground", 1);
    VeskTest::MeshNode const room =
        builder.addNode(0,
                        {Vec3<float>(0, 0, 0), Vec3<float>(0, 4, 0), Vec3<float>(4, 4, 0), Vec3<float>(4, 2.1f, 0),
                         Vec3<float>(4, 1.9f, 0), Vec3<float>(4, 0, 0)},
                        0, 1);
    VeskTest::MeshNode const ledge =
        builder.addNode(0,
                        {Vec3<float>(4, 1.9f, 0), Vec3<float>(4, 2.1f, 0), Vec3<float>(6, 2.1f, 0),
                         Vec3<float>(6, 1.9f, 0), Vec3<float>(5.8f, 1.9f, 0)},
                        0, 1);
    VeskTest::MeshNode const tip =
        builder.addNode(0, {Vec3<float>(5.8f, 1.9f, 0), Vec3<float>(6, 1.9f, 0), Vec3<float>(6, 1.7f, 0)}, 0, 1);
    builder.link(room, 3, ledge, 0);
    builder.link(ledge, 3, tip, 0);
    std::unique_ptr<VESK::Map::NavMeshContainer> ledgeMesh(builder.build());
    MoveInterface::closeMovement();
    ASSERT_TRUE(MoveInterface::initMovement((directory / "movement.xml").c_str(), ledgeMesh.get()));
    Vec3<float> const goal = ledgeMesh->getNodeMiddlePoint(tip.id());
    place(1, 1, 2.0f, 2.0f);
    MoveInterface::update(mTime, 33, 1000);
    ASSERT_TRUE(MoveInterface::setCommand(VESK::VeskMove2::MoveCommandPosition(goal, 1, 0.5f)));
    EXPECT_EQ("commandFinished 1", runUntilEnded(1, 60.0f));
    EXPECT_GT(1.2f, distance2D(callback->positions[1], goal.mX, goal.mY));
    MoveInterface::removeEntity(1);
    MoveInterface::closeMovement();
    ASSERT_TRUE(MoveInterface::initMovement((directory / "movement.xml").c_str(), mesh.container));
}

TEST_F(MovementGame, AnUnreachableGoalEndsTheCommandWithoutAPathAndOneWarningThatSaysWhy) {
    struct Case {
        char const* name;
        Vec3<float> goal;
        char const* why;
    };
    Case const cases[] = {
        {"the island", Vec3<float>(26.0f, 4.0f, 0.0f),
         "the search found no way from the start to the goal (not joined, or not within the limits of the entity's "
         "search configuration)"},
        {"the hole", Vec3<float>(10.0f, 5.0f, 0.0f), "no node under the goal"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        place(1, 1, 2.0f, 1.5f);
        MoveInterface::update(mTime, 33, 1000);
        VeskTest::LogCapture log;
        MoveInterface::setCommand(VESK::VeskMove2::MoveCommandPosition(c.goal, 1, 0.3f));
        EXPECT_EQ("commandEnded 1", runUntilEnded(1, 5.0f));
        EXPECT_GT(0.5f, distance2D(callback->positions[1], 2.0f, 1.5f));
        EXPECT_EQ((std::vector<std::string>{std::string("Entity 1 at (2, 1.5, 0): its command ended with MoveStatus 3: ") +
                                            c.why}),
                  log.messagesOf(VESK::Common::Debug::LT_WARNING));
        MoveInterface::removeEntity(1);
    }
}

TEST_F(MovementGame, AWalkThatGetsNowherePlansAgainOnceAndThenEndsWithAWarning) {
    // The host puts entity 1 back where it stood after every move, as a wall the mesh does not
    // know would: the walk gets nowhere. After ProgressWatch::STALL_SECONDS it is planned again
    // from there, after as long again it ends: no command walks for ever, and the host hears
    // why inside commandEnded.
    place(1, 1, 2.0f, 1.5f);
    MoveInterface::update(mTime, 33, 1000);
    VeskTest::LogCapture log;
    MoveInterface::setCommand(VESK::VeskMove2::MoveCommandPosition(Vec3<float>(18.0f, 1.5f, 0.0f), 1, 0.3f));
    float const bound = 2 * VESK::VeskMove2::ProgressWatch::STALL_SECONDS + 1.0f;
    VESK::VeskMove2::EndReason seen = VESK::VeskMove2::END_REASON_NONE;
    callback->during = [&](std::string const& call) {
        if (call == "setEntityPosition 1") {
            callback->positions[1] = Vec3<float>(2.0f, 1.5f, 0.0f);
        } else if (call == "commandEnded 1") {
            seen = MoveInterface::getCommandEndReason(1);
        }
    };
    EXPECT_EQ("commandEnded 1", runUntilEnded(1, bound));
    EXPECT_EQ(VESK::VeskMove2::END_NO_PROGRESS, seen);
    EXPECT_EQ((std::vector<std::string>{"Entity 1 at (2, 1.5, 0): its command ended with MoveStatus 3: it got no "
                                        "nearer its goal for a while, neither on its path nor on a new one planned "
                                        "from where it stood"}),
              log.messagesOf(VESK::Common::Debug::LT_WARNING));
}

TEST_F(MovementGame, ACommandThatCannotMoveItsEntityEndsAtOnceAndTheHostReadsWhyInsideCommandEnded) {
    // The type's maximum speed or the command's speed factor is 0: the walk would stand for
    // ever. A wait still runs its time: it needs no speed.
    struct Case {
        char const* name;
        float maxSpeed;
        float speedFactor;
    };
    Case const cases[] = {{"maximum speed 0", 0.0f, 1.0f}, {"speed factor 0", 2.0f, 0.0f}, {"negative factor", 2.0f, -1.0f}};
    int entityID = 1;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ++entityID;
        callback->maxSpeed = c.maxSpeed;
        place(entityID, entityID - 2, 2.0f, 1.5f);  // types 0, 1, 2: the speed is asked once per type
        MoveInterface::update(mTime, 33, 1000);
        VESK::VeskMove2::EndReason seen = VESK::VeskMove2::END_REASON_NONE;
        std::string const ended = "commandEnded " + std::to_string(entityID);
        callback->during = [&](std::string const& call) {
            if (call == ended) {
                seen = MoveInterface::getCommandEndReason(entityID);
            }
        };
        VeskTest::LogCapture log;
        VESK::VeskMove2::MoveCommandPosition walk(Vec3<float>(18.0f, 1.5f, 0.0f), entityID, 0.3f);
        walk.mSpeed = c.speedFactor;
        MoveInterface::setCommand(walk);
        EXPECT_EQ(ended, runUntilEnded(entityID, 0.033f));
        EXPECT_EQ(VESK::VeskMove2::MOVE_STATUS_CANNOT_MOVE, callback->endedStatus);
        EXPECT_EQ(VESK::VeskMove2::END_CANNOT_MOVE, seen);
        EXPECT_EQ(VESK::VeskMove2::END_CANNOT_MOVE, MoveInterface::getCommandEndReason(entityID));
        EXPECT_EQ((std::vector<std::string>{"Entity " + std::to_string(entityID) +
                                            " at (2, 1.5, 0): its command ended with MoveStatus 6: it cannot move: its "
                                            "type's maximum speed or the command's speed factor is not above 0"}),
                  log.messagesOf(VESK::Common::Debug::LT_WARNING));
        callback->during = nullptr;

        VESK::VeskMove2::MoveCommandWait wait(100, entityID);
        wait.mSpeed = c.speedFactor;
        MoveInterface::setCommand(wait);
        EXPECT_EQ("commandFinished " + std::to_string(entityID), runUntilEnded(entityID, 1.0f));
        // A finished command leaves no reason behind.
        EXPECT_EQ(VESK::VeskMove2::END_REASON_NONE, MoveInterface::getCommandEndReason(entityID));
    }
}

TEST_F(MovementGame, AWalkWhoseSearchGetsNoBudgetEndsSayingSo) {
    place(1, 1, 2.0f, 1.5f);
    MoveInterface::update(mTime, 33, 0);
    VESK::VeskMove2::EndReason seen = VESK::VeskMove2::END_REASON_NONE;
    callback->during = [&](std::string const& call) {
        if (call == "commandEnded 1") {
            seen = MoveInterface::getCommandEndReason(1);
        }
    };
    MoveInterface::setCommand(VESK::VeskMove2::MoveCommandPosition(Vec3<float>(18.0f, 1.5f, 0.0f), 1, 0.3f));
    float const bound = 2 * VESK::VeskMove2::ProgressWatch::STALL_SECONDS + 1.0f;
    for (int frame = 0; frame * 0.033f < bound && seen == VESK::VeskMove2::END_REASON_NONE; ++frame) {
        mTime += 33;
        MoveInterface::update(mTime, 33, 0);
    }
    EXPECT_EQ(VESK::VeskMove2::END_SEARCH_OVER_BUDGET, seen);
}

TEST_F(MovementGame, AWalkTheHostSetsBackStartsItsWatchAfresh) {
    // At a quarter of its speed the entity walks the corridor in about 32 s; set back 13 m
    // after 26 s, it needs longer than twice ProgressWatch::STALL_SECONDS to come as near
    // its goal again, yet it walks toward it all the while.
    place(1, 1, 2.0f, 1.5f);
    MoveInterface::update(mTime, 33, 1000);
    VESK::VeskMove2::MoveCommandPosition walk(Vec3<float>(18.0f, 1.5f, 0.0f), 1, 0.3f);
    walk.mSpeed = 0.25f;
    MoveInterface::setCommand(walk);
    EXPECT_EQ("", runUntilEnded(1, 26.0f));
    ASSERT_LT(14.0f, callback->positions[1].mX);
    callback->positions[1] = Vec3<float>(2.0f, 1.5f, 0.0f);
    EXPECT_EQ("commandFinished 1", runUntilEnded(1, 40.0f));
}

TEST_F(MovementGame, WaitsRunInQueueOrderAndATurnFacesBehind) {
    place(1, 1, 5.0f, 1.5f, 0.0f);
    MoveInterface::update(mTime, 33, 1000);
    std::vector<std::string> order;
    callback->during = [&](std::string const& call) {
        if (call == "commandFinished 1") {
            order.push_back(std::to_string(MoveInterface::getCurrentCommand(1)->mType));
        }
    };
    VESK::VeskMove2::MoveCommandTurn turn;
    turn.mEntityID = 1;
    turn.mTargetPosition = Vec2<float>(1.0f, 1.5f);  // straight behind: a turn of π
    MoveInterface::queueCommandBack(VESK::VeskMove2::MoveCommandWait(300, 1));
    MoveInterface::queueCommandBack(turn);
    MoveInterface::queueCommandBack(VESK::VeskMove2::MoveCommandWait(100, 1));
    EXPECT_EQ(MoveCommand::WAIT, MoveInterface::getCurrentCommand(1)->mType);
    for (int frame = 0; frame < 100 && order.size() < 3; ++frame) {
        mTime += 33;
        MoveInterface::update(mTime, 33, 1000);
    }
    // The next command runs by the time the host hears of the finished one.
    EXPECT_EQ((std::vector<std::string>{"9", "7", "2"}), order);
    EXPECT_NEAR(3.1415927f, callback->rotations[1], 0.1f);
    EXPECT_GT(0.01f, distance2D(callback->positions[1], 5.0f, 1.5f));
}

TEST_F(MovementGame, EntitiesCountsTypesAndCommandsOfTheFacade) {
    place(5, -1, 2.0f, 1.5f);
    EXPECT_EQ(1, std::count(callback->calls.begin(), callback->calls.end(), "getEntityTypeID 5"));
    EXPECT_EQ(0, MoveInterface::getEntityTypeID(5));  // the scripted host answers 0
    EXPECT_EQ(-1, MoveInterface::getEntityTypeID(6));
    EXPECT_EQ("entityID: Can't find entity 6",
              VeskTest::thrownMessage<ArgumentException>([] { MoveInterface::getEntityVelocity(6); }));

    place(1, 1, 2.0f, 1.5f);
    EXPECT_EQ(2u, MoveInterface::getNumberOfEntities());
    MoveInterface::switchMovementControl(1, false);
    EXPECT_EQ(1u, MoveInterface::getNumberOfEntities());
    MoveInterface::switchMovementControl(1, true);
    EXPECT_EQ(2u, MoveInterface::getNumberOfEntities());

    VESK::VeskMove2::MoveCommandWait wait(100, 1);
    EXPECT_TRUE(MoveInterface::setCommand(wait));
    wait.mEntityID = 9;
    EXPECT_EQ("entityID: Can't find entity 9", VeskTest::thrownMessage<ArgumentException>([&] {
                  MoveInterface::setCommand(wait);
              }));
    MoveInterface::cancelCommand(1);
    EXPECT_EQ(MoveCommand::IDLE, MoveInterface::getCurrentCommand(1)->mType);
    EXPECT_EQ(0.0f, MoveInterface::getPathLength(1));
    EXPECT_EQ(0.0f, MoveInterface::getPathCost(1));
    EXPECT_EQ(mesh.container, MoveInterface::getCurrentNavMesh());

    EXPECT_FALSE(MoveInterface::saveMovementState("state"));
    EXPECT_FALSE(MoveInterface::loadMovementState("state", "a", "b"));
    EXPECT_EQ((std::vector<std::string>{"false\nError Message: streaming not yet supported",
                                        "false\nError Message: streaming not yet supported"}),
              VeskTest::takeAssertions());
}

TEST_F(MovementGame, GroupsAreFoundByLeaderAndReportTheirMembers) {
    place(1, 1, 2.0f, 1.5f);
    place(2, 1, 3.0f, 1.5f);
    Vector<int> members(VESK::Common::Interface::getGlobalAllocator());
    members.push_back(2);
    members.push_back(1);
    ASSERT_TRUE(MoveInterface::registerFormation(100, 1, members, "ring"));
    EXPECT_EQ(100, MoveInterface::getFormationIDFromEntityID(1));
    EXPECT_EQ(100, MoveInterface::getFormationIDFromEntityID(100));
    EXPECT_EQ(1, MoveInterface::getFormationTypeID(100));
    VESK::Common::BasicString<char> name;
    MoveInterface::getFormationTypeName(name, 100);
    EXPECT_STREQ("ring", name.getCString());

    Vector<int> out(VESK::Common::Interface::getGlobalAllocator());
    out.push_back(7);
    MoveInterface::getFormationMembers(100, out);
    EXPECT_EQ((std::vector<int>{7, 1, 2}), std::vector<int>(out.begin(), out.end()));
    EXPECT_FALSE(MoveInterface::getGroupSearchConfig(100).isNull());

    // Lookups of what is no group.
    EXPECT_EQ("entityID: Entity 1 is no leader",
              VeskTest::thrownMessage<ArgumentException>([] { MoveInterface::rebuildFormation(1); }));
    EXPECT_EQ("entityID: Can't find leader 9",
              VeskTest::thrownMessage<ArgumentException>([] { MoveInterface::getFormationTypeID(9); }));
    EXPECT_FALSE(MoveInterface::switchFormation(9, 1u));
    EXPECT_FALSE(MoveInterface::switchFormation(1, 1u));
    EXPECT_EQ((std::vector<std::string>{"\nError Message: Can't find leader 9", "\nError Message: Entity 1 is no leader"}),
              VeskTest::takeAssertions());
    EXPECT_TRUE(MoveInterface::switchFormation(100, 1u));

    // Removing the leader as an entity removes the group.
    MoveInterface::removeEntity(100);
    EXPECT_EQ(-1, MoveInterface::getFormationIDFromEntityID(1));
    EXPECT_EQ(2u, MoveInterface::getNumberOfEntities());
}

TEST_F(MovementGame, SearchConfigurationsOfUnknownIDsAssertAndAnswerEmpty) {
    struct Case {
        char const* name;
        std::function<bool()> call;  // whether the answer is empty
        std::string assertion;
    };
    VESK::Map::Path::CompiledSearchConfigPtr none;
    Case const cases[] = {
        {"type config", [&] { MoveInterface::setEntityTypeSearchConfig(9, none); return true; },
         "typeInfo != NULL\nError Message: invalid entityTypeID"},
        {"type search", [&] { MoveInterface::setEntityTypePathSearch(9, VESK::VeskMove2::PST_POLYEDGE, 1.0f); return true; },
         "typeInfo != NULL\nError Message: invalid entityTypeID"},
        {"type getter", [] { return MoveInterface::getEntityTypeSearchConfig(9).isNull(); },
         "entityType != NULL\nError Message: invalid entityID"},
        {"entity setter", [&] { MoveInterface::setEntitySearchConfig(9, none); return true; },
         "entity != NULL\nError Message: invalid entityID"},
        {"entity getter", [] { return MoveInterface::getEntitySearchConfig(9).isNull(); },
         "entity != NULL\nError Message: invalid entityID"},
        {"group factory", [] { return MoveInterface::getGroupSearchConfigFactory(9).isNull(); },
         "leader != NULL\nError Message: unknown groupid"},
        {"group config", [] { return MoveInterface::getGroupSearchConfig(9).isNull(); },
         "leader != NULL\nError Message: unknown groupid"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.call());
        EXPECT_EQ(c.assertion, VeskTest::takeSingleAssertion());
    }

    // A known type falls back on the default configuration until it has its own.
    place(1, 1, 2.0f, 1.5f);
    VESK::Map::Path::CompiledSearchConfigPtr const& fallback = MoveInterface::getEntityTypeSearchConfig(1);
    EXPECT_EQ(Movement::getInstance()->getPathManager()->getDefaultSearchConfig().get(), fallback.get());
    EXPECT_EQ(fallback.get(), MoveInterface::getEntitySearchConfig(1).get());
    EXPECT_EQ(MoveInterface::getDefaultFormationSearchConfigFactory().get(),
              MoveInterface::getFormationSearchConfigFactory(1).get());
}

TEST_F(MovementGame, CommandsChangedInsideAStartingActuatorRunInItsPlace) {
    // The path-following behaviour asks the host for the entity's position in its init,
    // and reads its command afterwards.
    struct Case {
        char const* name;
        std::function<void()> change;
        MoveCommand::CommandType afterTheWait;
    };
    Case const cases[] = {
        {"set", [] { MoveInterface::setCommand(VESK::VeskMove2::MoveCommandWait(0, 1)); }, MoveCommand::IDLE},
        {"put before it", [] { MoveInterface::queueCommandFront(VESK::VeskMove2::MoveCommandWait(0, 1)); },
         MoveCommand::GOTO_POSITION},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        place(1, 1, 2.0f, 1.5f);
        MoveInterface::update(mTime, 33, 1000);
        bool changed = false;
        callback->during = [&](std::string const& call) {
            if (!changed && call == "getEntityPosition 1") {
                changed = true;
                c.change();
            }
        };
        callback->calls.clear();
        MoveInterface::setCommand(
            VESK::VeskMove2::MoveCommandPosition(Vec3<float>(18.0f, 1.5f, 0.0f), 1, 0.3f));
        callback->during = nullptr;
        ASSERT_TRUE(changed);
        // The entity went from idle to busy once.
        EXPECT_EQ(1, std::count(callback->calls.begin(), callback->calls.end(), "sendReport 1 2 2"));
        EXPECT_EQ(MoveCommand::WAIT, MoveInterface::getCurrentCommand(1)->mType);
        EXPECT_EQ("commandFinished 1", runUntilEnded(1, 1.0f));
        EXPECT_EQ(c.afterTheWait, MoveInterface::getCurrentCommand(1)->mType);
        MoveInterface::removeEntity(1);
    }
}

namespace {

// A host's factory of group configurations: each call is recorded with the host's other
// calls as "getSearchConfig <group ID>", and the scripted callback's `during` runs inside it.
class RecordedFactory : public VESK::VeskMove2::SearchConfigFactory {
public:
    explicit RecordedFactory(VeskTest::ScriptedCallback* host) : mHost(host) {}
    VESK::Map::Path::CompiledSearchConfigPtr getSearchConfig(unsigned int groupID,
                                                             Vector<unsigned int> const& members) override {
        mHost->calls.push_back("getSearchConfig " + std::to_string(groupID));
        if (mHost->during) {
            mHost->during(mHost->calls.back());
        }
        return SearchConfigFactory::getSearchConfig(groupID, members);
    }

private:
    VeskTest::ScriptedCallback* mHost;
};

}  // namespace

TEST_F(MovementGame, LifeRequestsFromInsideAnyCallWaitUntilTheCallReturns) {
    // Inside each operation's call to the host, the host ends movement or the library, or
    // starts movement afresh. The operation ends on the core it began with; the request is
    // carried out as it returns.
    VESK::VeskMove2::MoveCommandWait const wait(1000, 1);
    auto members = [] {
        Vector<int> list(VESK::Common::Interface::getGlobalAllocator());
        list.push_back(1);
        return list;
    };
    auto idle = [&] { place(1, 1, 2.0f, 1.5f); };
    auto busy = [&] {
        idle();
        MoveInterface::setCommand(wait);
    };
    auto grouped = [&] {
        idle();
        MoveInterface::registerFormation(100, 1, members(), "ring");
    };
    auto hostFactory = [&] {
        return VESK::VeskMove2::SearchConfigFactoryPtr(
            new (VESK::Common::Interface::getGlobalAllocator()) RecordedFactory(callback));
    };
    bool given = false;  // the nested case's command has been given from inside the frame
    struct Operation {
        char const* name;
        std::function<void()> before;
        std::string trigger;  // the start of the host call inside which the host asks
        std::function<void()> call;
    };
    Operation const operations[] = {
        {"setCommand", idle, "sendReport 1 ", [&] { MoveInterface::setCommand(wait); }},
        {"queueCommandFront", idle, "sendReport 1 ", [&] { MoveInterface::queueCommandFront(wait); }},
        {"queueCommandBack", idle, "sendReport 1 ", [&] { MoveInterface::queueCommandBack(wait); }},
        {"cancelCommand", busy, "sendReport 1 ", [] { MoveInterface::cancelCommand(1); }},
        {"registerEntity", [] {}, "getEntityTypeID 5", [] { MoveInterface::registerEntity(5, -1); }},
        // The path-following behaviour asks the host for the entity's position as it starts.
        {"switchMovementControl",
         [&] {
             idle();
             MoveInterface::setCommand(
                 VESK::VeskMove2::MoveCommandPosition(Vec3<float>(18.0f, 1.5f, 0.0f), 1, 0.3f));
             MoveInterface::switchMovementControl(1, false);
         },
         "getEntityPosition 1", [] { MoveInterface::switchMovementControl(1, true); }},
        {"registerFormation", idle, "sendReport 1 ",
         [&] { MoveInterface::registerFormation(100, 1, members(), "ring"); }},
        {"removeFormation", grouped, "sendReport 1 ", [] { MoveInterface::removeFormation(100); }},
        {"removeEntity of a leader", grouped, "sendReport 1 ", [] { MoveInterface::removeEntity(100); }},
        {"setGroupSearchConfigFactory", grouped, "getSearchConfig 100",
         [&] { MoveInterface::setGroupSearchConfigFactory(100, hostFactory()); }},
        {"switchFormation",
         [&] {
             MoveInterface::setFormationSearchConfigFactory(1, hostFactory());
             grouped();
         },
         "getSearchConfig 100", [] { MoveInterface::switchFormation(100, 1u); }},
        {"update", idle, "getEntityPosition 1", [this] { MoveInterface::update(mTime + 33, 33, 1000); }},
        {"setCommand from inside update", idle, "sendReport 1 ",
         [&] {
             // The frame's first host call gives the command; the request in its report
             // waits for the frame, the outermost call.
             std::function<void(std::string const&)> const ask = callback->during;
             given = false;
             callback->during = [&, ask](std::string const& call) {
                 if (given) {
                     ask(call);
                 } else {
                     given = true;
                     MoveInterface::setCommand(wait);
                 }
             };
             MoveInterface::update(mTime + 33, 33, 1000);
         }},
    };
    std::string const configFile = (directory / "movement.xml").c_str();
    struct Request {
        char const* name;
        std::function<void()> ask;
        bool movementAfter;
        bool libraryAfter;
    };
    Request const requests[] = {
        {"closeMovement", [] { MoveInterface::closeMovement(); }, false, true},
        {"closeLibrary", [] { MoveInterface::closeLibrary(); }, false, false},
        {"initMovement", [&] { EXPECT_TRUE(MoveInterface::initMovement(configFile.c_str(), mesh.container)); },
         true, true},
    };
    for (Operation const& operation : operations) {
        for (Request const& request : requests) {
            SCOPED_TRACE(std::string(operation.name) + ", " + request.name);
            MoveInterface::update(mTime, 33, 1000);  // starts the clock: the next update steps
            operation.before();
            Movement const* running = Movement::getInstance();
            bool asked = false;
            callback->during = [&](std::string const& call) {
                if (!asked && call.compare(0, operation.trigger.size(), operation.trigger) == 0) {
                    asked = true;
                    request.ask();
                    EXPECT_EQ(running, Movement::getInstance());
                }
            };
            operation.call();
            EXPECT_TRUE(asked);
            EXPECT_EQ(request.libraryAfter, VESK::VeskMove2::GameInterface::getInstance() != nullptr);
            ASSERT_EQ(request.movementAfter, Movement::getInstance() != nullptr);
            if (request.movementAfter) {
                EXPECT_EQ(0u, MoveInterface::getNumberOfEntities());
                EXPECT_EQ(mesh.container, MoveInterface::getCurrentNavMesh());
            }
            if (request.libraryAfter) {
                callback->during = nullptr;
            }
            TearDown();
            SetUp();
        }
    }
}

namespace {

// The kit's local files; the host's `during` runs as each file opens.
class HookedFileIO : public VESK::Common::Callback::FileIOCallbackWin32 {
public:
    int openFile(int32_t& handle, VESK::Common::BasicString<char> const& path, int mode) override {
        if (during) {
            during();
        }
        return FileIOCallbackWin32::openFile(handle, path, mode);
    }

    std::function<void()> during;
};

}  // namespace

TEST(MovementFacadeFiles, LifeRequestsFromTheFileCallbackWaitUntilInitMovementReturns) {
    VeskTest::TempDirectory directory;
    std::string const configFile = directory / "movement.xml";
    VeskTest::writeTextFile(configFile, VeskTest::gameConfig());
    VeskTest::Courtyard mesh;
    struct Case {
        char const* name;
        std::function<void()> request;
        bool libraryAfter;
    };
    Case const cases[] = {
        {"closeMovement", [] { MoveInterface::closeMovement(); }, true},
        {"closeLibrary", [] { MoveInterface::closeLibrary(); }, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        HookedFileIO* files = new HookedFileIO();
        VESK::Common::SharedPtr<VESK::Common::Callback::FileIOCallback> const kept(files);
        MoveInterface::initLibrary(VESK::Common::SharedPtr<VESK::VeskMove2::Callback>(new VeskTest::ScriptedCallback()),
                                   kept);
        files->during = c.request;
        // The configuration is read to its end on the core it started with.
        EXPECT_TRUE(MoveInterface::initMovement(configFile.c_str(), mesh.container));
        files->during = nullptr;
        EXPECT_EQ(nullptr, Movement::getInstance());
        EXPECT_EQ(c.libraryAfter, VESK::VeskMove2::GameInterface::getInstance() != nullptr);
        MoveInterface::closeLibrary();
    }
}

typedef VeskTest::StartedMovementLibrary MovementFacade;

TEST(MovementFacadeStopped, MovementNeedsAStartedLibrary) {
    EXPECT_FALSE(MoveInterface::initMovement("movement.xml", nullptr));
    EXPECT_EQ("ResourceInterface::getInstance() != NULL\nError Message: Make a call to "
              "VESK::VeskMove2::Interface::initLibrary(...) first !",
              VeskTest::takeSingleAssertion());
    MoveInterface::closeLibrary();  // no movement, no library: nothing happens
}

TEST_F(MovementFacade, OperationsWithoutMovementAssertAndAnswerNothing) {
    std::string const notStarted =
        "Movement::getInstance() != NULL\nError Message: Make a call to VESK::VeskMove2::Interface::initMovement(...) "
        "first !";
    MoveInterface::closeMovement();  // nothing to close
    EXPECT_EQ(-1, MoveInterface::getEntityTypeID(1));
    EXPECT_EQ(0u, MoveInterface::getNumberOfEntities());
    EXPECT_FALSE(MoveInterface::setCommand(VESK::VeskMove2::MoveCommandWait(1, 1)));
    EXPECT_EQ(nullptr, MoveInterface::getCurrentNavMesh());
    EXPECT_TRUE(MoveInterface::getEntitySearchConfig(1).isNull());
    MoveInterface::update(1000, 10, 10);
    EXPECT_EQ(std::vector<std::string>(6, notStarted), VeskTest::takeAssertions());
}
