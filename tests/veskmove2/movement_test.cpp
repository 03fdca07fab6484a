/*
 * Tests the movement core, first by itself and then frame by frame through Interface::update.
 * Scripted behaviours supply the wanted motion, the callback plays the host by holding positions
 * and rotations and recording the calls it gets, and the tests compare those records, the clock
 * and the log with what is expected. The first update starts the clock without running a sub-step,
 * so a test makes that call, empties the record and then lets time pass. Through callback->during
 * a test acts inside a host call, to remove entities, change commands or end the library within a
 * running frame.
 */
#include "support/caughtexception.h"
#include "support/logcapture.h"
#include "support/tempdirectory.h"
#include "support/testsupport.h"
#include "veskmove2/support/gameconfig.h"
#include "veskmove2/support/movementtest.h"
#include "veskmove2/support/scriptedbehaviours.h"

#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/map/navmesh/navmeshsector.h>
#include <vesk/map/navmesh/nodeheightdetail.h>
#include <vesk/veskmove2/actuator/actuator.h>
#include <vesk/veskmove2/actuator/actuatorinverse.h>
#include <vesk/veskmove2/entityinfo.h>
#include <vesk/veskmove2/entitymanager.h>
#include <vesk/veskmove2/gameinterface.h>
#include <vesk/veskmove2/interface.h>
#include <vesk/veskmove2/movecommandposition.h>
#include <vesk/veskmove2/movecommandturn.h>
#include <vesk/veskmove2/movecommandwait.h>
#include <vesk/veskmove2/movement.h>
#include <vesk/veskmove2/resourceinterface.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using VESK::VeskMove2::EntityManager;
using VESK::VeskMove2::GameInterface;
using VESK::VeskMove2::Movement;
using VESK::VeskMove2::ResourceInterface;

namespace {

// Creates the core but does not give it a mesh, so tests can see its state before setUp.
struct MovementCore : VeskTest::StartedMovementLibrary {
    void SetUp() override {
        StartedMovementLibrary::SetUp();
        // The core takes its memory from the library's allocator, so the library has to be started
        // first and, in TearDown, ended last.
        Movement::createInstance(ResourceInterface::getInstance()->getResourceAllocator());
        movement = Movement::getInstance();
    }
    void TearDown() override {
        Movement::destroyInstance();
        StartedMovementLibrary::TearDown();
    }

    // A fixture member, so it outlives the core, which may hold a pointer to it until TearDown.
    VeskTest::SmallMesh mesh;
    Movement* movement = nullptr;
};

}  // namespace

TEST_F(MovementCore, SetUpRemembersTheMeshAndMakesTheRegistry) {
    EXPECT_EQ(nullptr, movement->getNavMesh());
    EXPECT_EQ(2, movement->getMainUpAxis());
    EXPECT_EQ(nullptr, movement->getEntityManager());

    movement->setUp(mesh.container);
    EXPECT_EQ(mesh.container, movement->getNavMesh());
    EXPECT_EQ(mesh.container->getMainAxis(), movement->getMainUpAxis());
    EXPECT_EQ(GameInterface::getInstance(), movement->getGameInterface());
    EntityManager* entities = movement->getEntityManager();
    ASSERT_NE(nullptr, entities);
    EXPECT_EQ(movement->getAllocator(), entities->getAllocator());
    EXPECT_EQ(GameInterface::getInstance(), entities->mGameInterface);

    // A second set-up replaces the managers; what they held goes with them.
    VeskTest::registerEntity(1, 0);
    movement->setUp(mesh.container);
    EXPECT_NE(nullptr, movement->getEntityManager());
    EXPECT_EQ(nullptr, movement->getEntityManager()->getEntity(1));

    movement->tearDown();
    EXPECT_EQ(nullptr, movement->getEntityManager());
    EXPECT_EQ(nullptr, movement->getNavMesh());
    movement->tearDown();  // nothing left to tear down
}

TEST_F(MovementCore, SetUpWithoutAMeshAssertsAndSetsNothingUp) {
    // The null mesh is refused before anything is created: besides the recorded assertion, the
    // registry stays null.
    movement->setUp(nullptr);
    EXPECT_EQ("navMesh != nullptr\nError Message: The movement core needs a navigation mesh",
              VeskTest::takeSingleAssertion());
    EXPECT_EQ(nullptr, movement->getEntityManager());
}

TEST_F(MovementCore, StepClockHoldsTheEndAndLengthOfTheSubStep) {
    EXPECT_EQ(0u, movement->getCurrentTime());
    EXPECT_EQ(0.0f, movement->getStepLength());
    // The clock is in milliseconds and the step length in seconds, so a 100 ms sub-step ending at
    // 1100 is given as 1100 and 0.1.
    movement->setStepClock(1100, 0.1f);
    EXPECT_EQ(1100u, movement->getCurrentTime());
    EXPECT_EQ(0.1f, movement->getStepLength());
}

// --- the frame ---------------------------------------------------------------------------

namespace {

using VESK::Common::Math::Vec2;
using VESK::Common::Math::Vec3;
using VESK::VeskMove2::EntityInfo;
using VESK::VeskMove2::MoveCommand;
using VESK::VeskMove2::MoveStatus;
using MoveInterface = VESK::VeskMove2::Interface;

// The core on the small mesh; entities of type 0 (maximum speed 2, rotation speed 3) run a
// scripted behaviour, while idle and for WAIT commands.
struct MovementFrame : VeskTest::MovementOnSmallMesh {
    // The actuators are mapped before a test registers entities of type 0. A velocity of zero
    // makes idle entities stand until a test changes their script.
    void SetUp() override {
        MovementOnSmallMesh::SetUp();
        idleScript.velocity = Vec2<float>(0.0f, 0.0f);
        VeskTest::mapCommand(0, MoveCommand::IDLE, VeskTest::newActuator(VeskTest::scriptedBehaviour(idleScript)));
        VeskTest::mapCommand(0, MoveCommand::WAIT, VeskTest::newActuator(VeskTest::scriptedBehaviour(waitScript)));
    }

    // Registers `entityID` standing at (x, y, 0) with rotation `rotation`.
    EntityInfo* place(int entityID, float x, float y, float rotation = 0.0f) {
        callback->positions[entityID] = Vec3<float>(x, y, 0.0f);
        callback->rotations[entityID] = rotation;
        MoveInterface::registerEntity(entityID, 0);
        return entities->getEntity(entityID);
    }

    // The idle behaviour of `entity` (its actuator's only behaviour).
    static VeskTest::BehaviourScript& idleOf(EntityInfo* entity) {
        // The static_cast is unchecked: it holds as long as the entity's idle actuator is the
        // scripted one mapped in SetUp. The reference lets a test change the wanted motion between
        // frames and should not be kept past the entity's removal.
        return static_cast<VeskTest::ScriptedBehaviour*>(entity->mIdleActuator->mBehaviours[0])->mScript;
    }

    // The calls recorded since the last take, those named `operation` only (all when empty).
    std::vector<std::string> take(std::string const& operation = "") {
        // The name is compared as a prefix, so "set" matches setEntityRotation as well as
        // setEntityPosition. The whole record is cleared, including calls that were filtered out,
        // so a second take right after the first finds nothing.
        std::vector<std::string> kept;
        for (std::string const& call : callback->calls) {
            if (operation.empty() || call.compare(0, operation.size(), operation) == 0) {
                kept.push_back(call);
            }
        }
        callback->calls.clear();
        return kept;
    }

    // Starts the clock at 1000 ms.
    void startClock() { MoveInterface::update(1000, 100, 50); }

    VeskTest::BehaviourScript idleScript;
    VeskTest::BehaviourScript waitScript;
};

}  // namespace

TEST_F(MovementFrame, ClockRunsWholeSubStepsAndCarriesTheRest) {
    struct Case {
        char const* name;
        bool withEntity;
        std::vector<unsigned int> times;
        int beginSteps;
        uint32_t clock;
        float stepLength;
    };
    // With a maximum of 100 ms, 250 ms after the start give two sub-steps to 1200, and the 50 left
    // over wait for a later call. A frame of 50 ms, which holds no whole sub-step, runs as one of
    // 0.05 s instead. Without entities the call at 1250 advances just one sub-step to 1100, and
    // the one at 1260 a second to 1200.
    Case const cases[] = {
        {"the first call only starts the clock", true, {1000}, 0, 1000, 0.0f},
        {"an unchanged time does nothing", true, {1000, 1000}, 0, 1000, 0.0f},
        {"two whole sub-steps, 50 ms carried", true, {1000, 1250}, 2, 1200, 0.1f},
        {"a short frame is one short sub-step", true, {1000, 1050}, 1, 1050, 0.05f},
        {"an earlier time does nothing", true, {1000, 1100, 900}, 1, 1100, 0.1f},
        {"without entities one sub-step per call", false, {1000, 1250, 1260}, 2, 1200, 0.1f},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // gtest has already set the fixture up, so the restart tears down first and leaves it set
        // up for gtest's own TearDown.
        TearDown();
        SetUp();
        if (c.withEntity) {
            place(1, 2.0f, 2.0f);
        }
        take();
        for (unsigned int time : c.times) {
            MoveInterface::update(time, 100, 50);
        }
        EXPECT_EQ(c.beginSteps, static_cast<int>(take("beginStep").size()));
        EXPECT_EQ(c.clock, movement->getCurrentTime());
        EXPECT_FLOAT_EQ(c.stepLength, movement->getStepLength());
    }
}

TEST_F(MovementFrame, AFrameAfterALongStallRunsAtMostTheCapOfSubSteps) {
    unsigned int const cap = Movement::MAX_SUB_STEPS_PER_UPDATE;
    uint32_t const day = 24u * 60u * 60u * 1000u;
    struct Case {
        char const* name;
        uint32_t time;  // after the clock started at 1000
        std::vector<std::string> records;
        uint32_t clock;
    };
    // A day is 86,400,000 ms. Of the day + 50 ms due, the cap lets cap * 100 run; the remaining
    // whole sub-steps are skipped with a log entry, and the clock moves to 1000 + day with 50 ms
    // still carried. The day case has to stay last, since the check after the loop goes on from
    // its clock.
    Case const cases[] = {
        {"exactly the cap is due", 1000 + cap * 100, {}, 1000 + cap * 100},
        {"a day later, 50 ms carried", 1000 + day + 50,
         {"update skipped " + std::to_string(day - cap * 100) + " ms after " + std::to_string(cap) + " sub-steps"},
         1000 + day},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        place(1, 2.0f, 2.0f);
        startClock();
        take();
        VeskTest::LogCapture log;
        MoveInterface::update(c.time, 100, 50);
        std::vector<std::string> const calls = take();
        // Every sub-step that ran also moved the entity.
        EXPECT_EQ(std::ptrdiff_t(cap), std::count(calls.begin(), calls.end(), "beginStep"));
        EXPECT_EQ(std::ptrdiff_t(cap), std::count(calls.begin(), calls.end(), "setEntityRotation 1"));
        EXPECT_EQ(c.records, log.messages());
        EXPECT_EQ(c.clock, movement->getCurrentTime());
    }
    // The frames go on as usual from the new clock.
    VeskTest::LogCapture log;
    // The carried 50 ms and 100 new ones make 150: one sub-step runs and 50 are carried again.
    MoveInterface::update(1000 + day + 150, 100, 50);
    EXPECT_EQ(1u, take("beginStep").size());
    EXPECT_EQ(1000 + day + 100, movement->getCurrentTime());
    EXPECT_TRUE(log.messages().empty());
}

TEST_F(MovementFrame, TheClockGoesOnAcrossTheWrapOfTheHostsClock) {
    place(1, 2.0f, 2.0f);
    // This is 2^32 - 150, so the frame at start + 100 stops 50 ms short of the wrap.
    uint32_t const start = 0xffffffffu - 149;
    MoveInterface::update(start, 100, 50);
    take();
    struct Frame {
        uint32_t time;
        int beginSteps;
        uint32_t clock;
    };
    // The frames build on one another, with no restart. 50 lies 100 ms after 2^32 - 50, counted
    // modulo 2^32. 2^32 - 101 lies 351 ms before 250, so it is earlier although its number is
    // larger.
    Frame const frames[] = {
        {start + 100, 1, start + 100},  // 2^32 - 50
        {50, 1, 50},                    // past the wrap: one sub-step of 100 ms
        {250, 2, 250},
        {0xffffffffu - 100, 0, 250},    // before the wrap: earlier, ignored
        {250 + 0x80000000u, 0, 250},    // more than half the range ahead counts as earlier
    };
    for (Frame const& f : frames) {
        SCOPED_TRACE(f.time);
        MoveInterface::update(f.time, 100, 50);
        std::vector<std::string> const calls = take();
        // Each sub-step still turns the entity.
        EXPECT_EQ(f.beginSteps, std::count(calls.begin(), calls.end(), "beginStep"));
        EXPECT_EQ(f.beginSteps, std::count(calls.begin(), calls.end(), "setEntityRotation 1"));
        EXPECT_EQ(f.clock, movement->getCurrentTime());
    }
    EXPECT_FLOAT_EQ(0.1f, movement->getStepLength());
}

TEST_F(MovementFrame, ZeroMaximumStepAssertsAndKeepsTheClock) {
    startClock();
    // The host's time jumps to 2000, yet the clock stays at 1000: the call is given up before it
    // touches the clock.
    MoveInterface::update(2000, 0, 50);
    EXPECT_EQ("maxStepMs > 0\nError Message: maximum step length must be positive", VeskTest::takeSingleAssertion());
    EXPECT_EQ(1000u, movement->getCurrentTime());
}

TEST_F(MovementFrame, MotionIsClampedOnlyAboveTheMaximumSpeed) {
    struct Case {
        Vec2<float> wanted;  // fraction of the maximum speed 2
        Vec3<float> reached;
        Vec2<float> velocity;
    };
    // Wanted values are multiplied by the maximum speed of 2, and a sub-step lasts 0.1 s. So (1,
    // 0) gives a speed of 2 and moves the entity by 0.2, from 2.0 to 2.2; (3, 0) would give 6 and
    // is cut to 2; (0, 0.5) gives 1, below the limit, and a move of 0.1.
    Case const cases[] = {
        {Vec2<float>(1.0f, 0.0f), Vec3<float>(2.2f, 2.0f, 0.0f), Vec2<float>(2.0f, 0.0f)},
        {Vec2<float>(3.0f, 0.0f), Vec3<float>(2.2f, 2.0f, 0.0f), Vec2<float>(2.0f, 0.0f)},
        {Vec2<float>(0.0f, 0.5f), Vec3<float>(2.0f, 2.1f, 0.0f), Vec2<float>(0.0f, 1.0f)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.wanted.mX << "," << c.wanted.mY);
        EntityInfo* entity = place(1, 2.0f, 2.0f, 0.0f);
        idleOf(entity).velocity = c.wanted;
        startClock();
        MoveInterface::update(1100, 100, 50);
        Vec3<float> const& reached = callback->positions[1];
        EXPECT_NEAR(c.reached.mX, reached.mX, 1e-5f);
        EXPECT_NEAR(c.reached.mY, reached.mY, 1e-5f);
        EXPECT_EQ(c.reached.mZ, reached.mZ);
        Vec2<float> velocity = MoveInterface::getEntityVelocity(1);
        EXPECT_NEAR(c.velocity.mX, velocity.mX, 1e-5f);
        EXPECT_NEAR(c.velocity.mY, velocity.mY, 1e-5f);
        TearDown();
        SetUp();
    }
}

TEST_F(MovementFrame, AMoveEndsOnTheGroundOfANodeThatIsNotFlat) {
    // Node A ([0, 5] x [0, 5]) gets a height detail rising as z = x / 10.
    static Vec3<float> const points[] = {Vec3<float>(0, 0, 0), Vec3<float>(5, 0, 0.5f), Vec3<float>(5, 5, 0.5f),
                                         Vec3<float>(0, 5, 0)};
    // Two triangles over the corners, 0-1-2 and 0-2-3, cover the whole square of A. The arrays are
    // static, so they outlive the detail even if it keeps pointers to them.
    static uint8_t const triangles[] = {0, 1, 2, 0, 2, 3};
    VESK::Map::NavMeshSector* sector = mesh.container->getSector(VeskTest::SmallMesh::A.sector);
    sector->setNodeHeightDetail(VeskTest::SmallMesh::A.node, VESK::Map::NodeHeightDetail(points, 4, triangles, 2));
    // Runs after the detail is set, so that the node search is built on the changed node.
    sector->initNodeSearch(true);
    EntityInfo* entity = place(1, 2.0f, 2.0f);
    idleOf(entity).velocity = Vec2<float>(1.0f, 0.0f);
    startClock();
    MoveInterface::update(1100, 100, 50);
    Vec3<float> const& reached = callback->positions[1];
    EXPECT_NEAR(2.2f, reached.mX, 1e-5f);
    // At x = 2.2 the slope gives z = 0.22, though the entity started from z = 0.
    EXPECT_NEAR(0.22f, reached.mZ, 1e-6f);
    // Grounding the host's position, as the movement does for every entity, agrees.
    Vec3<float> grounded(2.2f, 2.0f, 1.0f);
    EXPECT_TRUE(mesh.container->setToGroundHeight(grounded));
    EXPECT_NEAR(0.22f, grounded.mZ, 1e-6f);
}

TEST_F(MovementFrame, StandingStillKeepsTheLastVelocityAndSetsNoPosition) {
    EntityInfo* entity = place(1, 2.0f, 2.0f);
    idleOf(entity).velocity = Vec2<float>(1.0f, 0.0f);
    startClock();
    MoveInterface::update(1100, 100, 50);
    idleOf(entity).velocity = Vec2<float>(0.0f, 0.0f);
    take();
    MoveInterface::update(1200, 100, 50);
    // With a zero velocity the sub-step still turns the entity but skips setEntityPosition. The
    // reported velocity stays at 1.0 * 2 from the frame before; standing does not reset it.
    EXPECT_EQ((std::vector<std::string>{"setEntityRotation 1"}), take("set"));
    EXPECT_FLOAT_EQ(2.0f, MoveInterface::getEntityVelocity(1).mX);
}

TEST_F(MovementFrame, RotationTurnsTheShortWayWithinTheLimit) {
    struct Case {
        float target;
        float current;
        float maxTurn;
        float reached;
        float turned;
    };
    // The target is both input and output: it comes back as the heading reached, and the return
    // value is the angle turned. From 0.1 to 6.2 the way forwards is 6.1 and the way back 0.1 +
    // (2pi - 6.2) = 0.1831853, so it turns back. With a limit of 0.05 it stops at 0.1 - 0.05 =
    // 0.05.
    Case const cases[] = {
        {6.2f, 0.1f, 1.0f, 6.2f, 0.1831853f},   // backwards through 0
        {6.2f, 0.1f, 0.05f, 0.05f, 0.05f},      // stopped by the limit
        {3.0f, 1.0f, 0.5f, 1.5f, 0.5f},         // forwards, limited
        {1.0f, 1.0f, 0.5f, 1.0f, 0.0f},         // no turn
        {0.0f, 6.2831855f, 0.0f, 0.0f, 0.0f},   // 2π is 0
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.current << " -> " << c.target << " by " << c.maxTurn);
        // A copy, since limitRotation writes into it and the case is const.
        float target = c.target;
        EXPECT_NEAR(c.turned, Movement::limitRotation(target, c.current, c.maxTurn), 1e-5f);
        EXPECT_NEAR(c.reached, target, 1e-5f);
    }

    // Both angles lie outside [0, 2pi]. The assertions are recorded and the function carries on,
    // so one call yields three of them, in the order of its checks.
    float target = 7.0f;
    Movement::limitRotation(target, -0.5f, 0.1f);
    EXPECT_EQ((std::vector<std::string>{
                  "rotation>= .0f && rotation<= (float32)V_TWOPI\nError Message: Rotation angle out of bounds: -0.5",
                  "targetRotation>= .0f && targetRotation<= (float32)V_TWOPI\nError Message: Target angle out of "
                  "bounds: 7",
                  "returnValue <= maxRotation\nError Message: rotation was too fast"}),
              VeskTest::takeAssertions());
}

TEST_F(MovementFrame, TurningSlowsTheEntityDown) {
    place(1, 2.0f, 2.0f, 1.0f);
    // rotateEntity takes its limit from the step length, here a rotation speed of 3 over 0.1 s. In
    // a freshly created core that length is 0, so it is set by hand.
    movement->setStepClock(1100, 0.1f);  // turns at most 0.3 rad
    EXPECT_FLOAT_EQ(1.0f, movement->rotateEntity(1, 1.0f));
    // The return value is the factor left for the speed: 1 without a turn, 0.95 for this one. The
    // wanted 2.0 rad are cut to 0.3, so the host gets 1.0 + 0.3 = 1.3.
    EXPECT_FLOAT_EQ(1.0f - 0.5f * 0.1f, movement->rotateEntity(1, 3.0f));
    EXPECT_FLOAT_EQ(1.3f, callback->rotations[1]);

    // A type that cannot turn keeps its heading and its speed.
    callback->maxRotationSpeed = 0.0f;
    VeskTest::mapCommand(5, MoveCommand::IDLE, VeskTest::newIdleActuator());
    callback->rotations[2] = 1.0f;
    MoveInterface::registerEntity(2, 5);
    EXPECT_FLOAT_EQ(1.0f, movement->rotateEntity(2, 3.0f));
    EXPECT_FLOAT_EQ(1.0f, callback->rotations[2]);

    VeskTest::caughtException<VESK::Common::Exceptions::ArgumentException>([&] { movement->rotateEntity(9, 1.0f); });
}

TEST_F(MovementFrame, EnteringAnotherSurfaceIsReportedOnce) {
    EntityInfo* entity = place(1, 2.0f, 2.0f);
    place(2, 30.0f, 2.0f);  // off the mesh
    startClock();
    take();
    idleOf(entity).velocity = Vec2<float>(1.0f, 0.0f);  // 0.2 per sub-step
    MoveInterface::update(1100, 100, 50);
    EXPECT_EQ((std::vector<std::string>{"sendReport 1 2 7"}), take("sendReport"));
    EXPECT_EQ(VeskTest::SmallMesh::A.node, entities->getEntityNodeID(1).getNodeIndex());
    // Off the mesh no node is found, so the ID stays invalid and no report is sent for entity 2.
    EXPECT_FALSE(entities->getEntityNodeID(2).isValid());

    // Within A, then over the border into B (mud), then on in B.
    callback->positions[1] = Vec3<float>(4.9f, 2.0f, 0.0f);
    callback->positions[2] = Vec3<float>(3.0f, 3.0f, 0.0f);  // enters the mesh
    // From x = 4.9 the step leads to 5.1, across the border at 5, but the surface is looked up
    // before the entity moves, so this sub-step still finds it in A. Its report for B follows at
    // 1300, and at 1400, still in B, there is none.
    MoveInterface::update(1200, 100, 50);
    EXPECT_EQ((std::vector<std::string>{"sendReport 2 2 7"}), take("sendReport"));
    MoveInterface::update(1300, 100, 50);
    EXPECT_EQ((std::vector<std::string>{"sendReport 1 2 7"}), take("sendReport"));
    MoveInterface::update(1400, 100, 50);
    EXPECT_EQ(std::vector<std::string>{}, take("sendReport"));
}

TEST_F(MovementFrame, ADamagedNodeIDCountsAsOffTheMeshWithoutAnAssertion) {
    EntityInfo* entity = place(1, 2.0f, 2.0f);
    startClock();
    MoveInterface::update(1100, 100, 50);
    take();
    struct Case {
        char const* what;
        VESK::Map::GlobalNodeID id;
    };
    Case const cases[] = {
        {"sector beyond the mesh's slots", VESK::Map::GlobalNodeID(1000, 0)},
        {"node beyond the sector's nodes", VESK::Map::GlobalNodeID(0, 1000)},
    };
    uint32_t time = 1200;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // Written straight into the entity, past the lookup that normally sets it. The next update
        // must discard it and search by position, which also puts the ID right before the next
        // case.
        entity->mNodeID = c.id;
        MoveInterface::update(time, 100, 50);
        time += 100;
        // Found again from the position, and reported as a surface entered anew.
        EXPECT_EQ((std::vector<std::string>{"sendReport 1 2 7"}), take("sendReport"));
        EXPECT_EQ(VeskTest::SmallMesh::A.node, entities->getEntityNodeID(1).getNodeIndex());
    }
}

TEST_F(MovementFrame, AnEntityOffTheMeshTurnsButDoesNotAdvance) {
    EntityInfo* entity = place(1, 30.0f, 2.0f);
    idleOf(entity).velocity = Vec2<float>(1.0f, 0.0f);
    startClock();
    take();
    MoveInterface::update(1100, 100, 50);
    // setEntityPosition is called even though x stays 30, and the velocity still reads 2. So the
    // velocity tells the motion wanted, not the way covered.
    EXPECT_EQ((std::vector<std::string>{"setEntityRotation 1", "setEntityPosition 1"}), take("set"));
    EXPECT_EQ(30.0f, callback->positions[1].mX);
    EXPECT_FLOAT_EQ(2.0f, MoveInterface::getEntityVelocity(1).mX);
}

TEST_F(MovementFrame, DoneAndFailedCommandsReachTheHostAndTheNextOneStarts) {
    VeskTest::BehaviourScript done;
    done.step = VESK::VeskMove2::MOVE_STATUS_DONE;
    VeskTest::BehaviourScript failing;
    failing.motion = VESK::VeskMove2::MOVE_STATUS_NO_PATH;
    // Type 3 gets two actuators that end in different ways: the wait's step answers done, while
    // the turn's computeMotion answers that there is no path.
    VeskTest::mapCommand(3, MoveCommand::WAIT, VeskTest::newActuator(VeskTest::scriptedBehaviour(done)));
    VeskTest::mapCommand(3, MoveCommand::TURN, VeskTest::newActuator(VeskTest::scriptedBehaviour(failing)));
    callback->positions[1] = Vec3<float>(2.0f, 2.0f, 0.0f);
    VeskTest::registerEntity(1, 3);
    VESK::VeskMove2::MoveCommandTurn turn;
    turn.mEntityID = 1;
    EXPECT_TRUE(MoveInterface::queueCommandBack(VESK::VeskMove2::MoveCommandWait(500, 1)));
    EXPECT_TRUE(MoveInterface::queueCommandBack(turn));
    startClock();
    take();
    // 200 ms are due, so two sub-steps run: room for the wait to finish and for the turn to start
    // and fail within the same update.
    MoveInterface::update(1200, 100, 50);
    std::vector<std::string> seen;
    for (std::string const& call : take()) {
        if (call.compare(0, 7, "command") == 0 || call.compare(0, 10, "sendReport") == 0) {
            seen.push_back(call);
        }
    }
    // A finished command is told by commandFinished. A failed one sends a report first and then
    // commandEnded. With the queue empty the entity falls back to idle.
    EXPECT_EQ((std::vector<std::string>{"sendReport 1 2 7", "commandFinished 1", "sendReport 1 3 3", "commandEnded 1"}),
              seen);
    EXPECT_EQ(MoveCommand::IDLE, MoveInterface::getCurrentCommand(1)->mType);
}

TEST_F(MovementFrame, EntitiesRemovedInsideTheirCallbacksLeaveTheOthersStepped) {
    struct Case {
        char const* name;
        std::string removeDuring;  // the call during which the entity of `removed` goes
        int removed;
        std::vector<std::string> positioned;
    };
    // Calls are expected in ascending order of ID. An entity removed before it is positioned gets
    // no setEntityPosition; the one removed inside its own setEntityPosition is still listed,
    // since the call was recorded before the removal.
    Case const cases[] = {
        {"the first, in its rotation", "setEntityRotation 1", 1, {"setEntityPosition 2", "setEntityPosition 3"}},
        {"a later one, in its rotation", "setEntityRotation 2", 2, {"setEntityPosition 1", "setEntityPosition 3"}},
        {"the first, in its surface report", "sendReport 1 2 7", 1, {"setEntityPosition 2", "setEntityPosition 3"}},
        {"a later one, by the first", "setEntityPosition 1", 3, {"setEntityPosition 1", "setEntityPosition 2"}},
        {"the last one, in its position", "setEntityPosition 3", 3,
         {"setEntityPosition 1", "setEntityPosition 2", "setEntityPosition 3"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        for (int id = 1; id <= 3; ++id) {
            idleOf(place(id, 1.0f * id, 2.0f)).velocity = Vec2<float>(1.0f, 0.0f);
        }
        startClock();
        take();
        callback->during = [&](std::string const& call) {
            if (call == c.removeDuring) {
                MoveInterface::removeEntity(c.removed);
            }
        };
        MoveInterface::update(1100, 100, 50);
        // Cleared before the next frame; otherwise its "setEntityPosition 1" would remove entity 3
        // a second time.
        callback->during = nullptr;
        EXPECT_EQ(c.positioned, take("setEntityPosition"));
        EXPECT_EQ(2u, MoveInterface::getNumberOfEntities());
        VeskTest::caughtException<VESK::Common::Exceptions::ArgumentException>(
            [&] { MoveInterface::getEntityVelocity(c.removed); });
        MoveInterface::update(1200, 100, 50);
        EXPECT_EQ(2u, take("setEntityPosition").size());
        TearDown();
        SetUp();
    }
}

TEST_F(MovementFrame, CommandsChangedInsideTheRunningActuatorLetItFinishUnheard) {
    // Entities of type 4 wait in an inverse actuator whose first behaviour reports while the
    // actuator computes the motion, and whose driving behaviour would finish the command.
    VeskTest::BehaviourScript reporting;
    reporting.rateAnswer = true;
    VeskTest::BehaviourScript finishing;
    finishing.motion = VESK::VeskMove2::MOVE_STATUS_DONE;
    // Called again for each case, because the restart at the end of the loop starts over without
    // these mappings.
    auto mapCommands = [&] {
        VESK::VeskMove2::Actuator* steering =
            new (ResourceInterface::getInstance()->getResourceAllocator()) VESK::VeskMove2::ActuatorInverse();
        steering->addBehaviour(VeskTest::scriptedInverseBehaviour(reporting));
        // back() means the reporting behaviour here, so this line has to stay before the second
        // addBehaviour.
        steering->mBehaviours.back()->mReportWanted = true;
        steering->addBehaviour(VeskTest::scriptedInverseBehaviour(finishing));
        VeskTest::mapCommand(4, MoveCommand::WAIT, steering);
        // Gives the turn command something to run on that does not finish, so it is still the
        // current one after the frame.
        VeskTest::mapCommand(4, MoveCommand::TURN, VeskTest::newIdleActuator());
    };

    VESK::VeskMove2::MoveCommandTurn turn;
    turn.mEntityID = 1;
    struct Case {
        char const* name;
        std::function<void()> change;  // run by the host inside the report
        MoveCommand::CommandType running;
    };
    Case const cases[] = {
        {"replaced", [&] { MoveInterface::setCommand(turn); }, MoveCommand::TURN},
        {"cancelled", [] { MoveInterface::cancelCommand(1); }, MoveCommand::IDLE},
        {"put behind another", [&] { MoveInterface::queueCommandFront(turn); }, MoveCommand::TURN},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        mapCommands();
        callback->positions[1] = Vec3<float>(2.0f, 2.0f, 0.0f);
        VeskTest::registerEntity(1, 4);
        MoveInterface::setCommand(VESK::VeskMove2::MoveCommandWait(500, 1));
        startClock();
        take();
        bool changed = false;
        callback->during = [&](std::string const& call) {
            // The flag limits the change to the first such report, so a later one in the same
            // frame does not trigger it again.
            if (!changed && call == "sendReport 1 19 5") {
                changed = true;
                c.change();
            }
        };
        MoveInterface::update(1100, 100, 50);
        callback->during = nullptr;
        EXPECT_TRUE(changed);
        // The finished wait's actuator is no longer the entity's: its answer reaches nobody.
        EXPECT_EQ(std::vector<std::string>{}, take("command"));
        EXPECT_EQ(c.running, MoveInterface::getCurrentCommand(1)->mType);
        TearDown();
        SetUp();
    }
}

TEST_F(MovementFrame, TheLibraryEndedFromACallbackEndsWhenTheFrameReturns) {
    VeskTest::TempDirectory directory;
    // The initMovement requests read this file from within the callback, so it is written before a
    // frame runs.
    VeskTest::writeTextFile(directory / "movement.xml", VeskTest::gameConfig());
    std::string const configFile = directory / "movement.xml";
    auto closeMovement = [] { MoveInterface::closeMovement(); };
    struct Case {
        char const* name;
        std::string during;  // the call inside which the host makes its request
        std::function<void()> request;
        bool movementAfter;
        bool libraryAfter;
    };
    Case const cases[] = {
        {"closeMovement", "setEntityRotation 1", closeMovement, false, true},
        {"closeMovement in a surface report", "sendReport 1 2 7", closeMovement, false, true},
        {"closeMovement at the sub-step's start", "beginStep", closeMovement, false, true},
        {"closeLibrary", "setEntityRotation 1", [] { MoveInterface::closeLibrary(); }, false, false},
        {"initMovement", "setEntityRotation 1",
         [&] { EXPECT_TRUE(MoveInterface::initMovement(configFile.c_str(), mesh.container)); }, true, true},
        {"closeMovement, then initMovement", "setEntityRotation 1",
         [&] {
             MoveInterface::closeMovement();
             MoveInterface::initMovement(configFile.c_str(), mesh.container);
         },
         true, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        for (int id = 1; id <= 3; ++id) {
            idleOf(place(id, 1.0f * id, 2.0f)).velocity = Vec2<float>(1.0f, 0.0f);
        }
        startClock();
        take();
        // Stays -1 until the request is made, so the 0 expected at the end proves two things: that
        // the request was reached and that the host heard nothing after it, though three sub-steps
        // were due.
        int heardAfter = -1;  // calls after the request, counted from inside the callback
        callback->during = [&](std::string const& call) {
            if (heardAfter >= 0) {
                ++heardAfter;
            } else if (call == c.during) {
                // Set before the request runs, so that calls the request itself might make to the
                // host are counted too.
                heardAfter = 0;
                c.request();
                // The frame is still usable inside the callback.
                EXPECT_EQ(3u, MoveInterface::getNumberOfEntities());
            }
        };
        MoveInterface::update(1300, 100, 50);
        EXPECT_EQ(0, heardAfter);
        EXPECT_EQ(c.libraryAfter, GameInterface::getInstance() != nullptr);
        ASSERT_EQ(c.movementAfter, Movement::getInstance() != nullptr);
        if (c.movementAfter) {
            // Started afresh on the configuration: no entity, the mesh given.
            EXPECT_EQ(0u, MoveInterface::getNumberOfEntities());
            EXPECT_EQ(mesh.container, MoveInterface::getCurrentNavMesh());
        }
        // After closeLibrary the callback is not touched any more. In the other cases the hook is
        // removed, as it refers to locals of this loop.
        if (c.libraryAfter) {
            callback->during = nullptr;
        }
        TearDown();
        SetUp();
    }
}

TEST_F(MovementFrame, AnInitMovementFromACallbackReadsItsFileAtOnce) {
    VeskTest::TempDirectory directory;
    std::string const good = directory / "movement.xml";
    std::string const refused = directory / "refused.xml";
    std::string const missing = directory / "missing.xml";
    VeskTest::writeTextFile(good, VeskTest::gameConfig());
    std::string otherRoot = VeskTest::gameConfig();
    // The lengths 15 and 16 are those of the two tags searched for. Opening and closing tag change
    // together, so the file stays readable XML and is refused for its root name alone.
    otherRoot.replace(otherRoot.find("<vesk_movement>"), 15, "<movement>");
    otherRoot.replace(otherRoot.find("</vesk_movement>"), 16, "</movement>");
    VeskTest::writeTextFile(refused, otherRoot);
    struct Case {
        char const* name;
        std::string file;
        bool answer;
        std::vector<std::string> log;  // written by the time initMovement answers
        bool movementAfter;            // refused, the file ends movement as a direct call does
    };
    Case const cases[] = {
        {"a missing file", missing, false, {"Failed to open config file: " + missing}, false},
        {"a refused file", refused, false, {"XML rootnode has to be a \"vesk_movement\" node"}, false},
        // Read before the frame ends: the file may go meanwhile.
        {"a good file, removed before the frame ends", good, true, {}, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        for (int id = 1; id <= 3; ++id) {
            idleOf(place(id, 1.0f * id, 2.0f)).velocity = Vec2<float>(1.0f, 0.0f);
        }
        startClock();
        take();
        VeskTest::LogCapture log;
        int heardAfter = -1;  // calls after the request, counted from inside the callback
        callback->during = [&](std::string const& call) {
            if (heardAfter >= 0) {
                ++heardAfter;
            } else if (call == "setEntityRotation 1") {
                heardAfter = 0;
                // The answer and the log are checked inside the callback: the file is read at this
                // point, while the change to the new core waits until the frame returns.
                EXPECT_EQ(c.answer, MoveInterface::initMovement(c.file.c_str(), mesh.container));
                EXPECT_EQ(c.log, log.messages());
                // With the file gone, a second read at the end of the frame would fail and show.
                // Where there was no file to begin with, this has no effect.
                std::remove(c.file.c_str());
                EXPECT_EQ(3u, MoveInterface::getNumberOfEntities());  // the running core's until the frame ends
            }
        };
        MoveInterface::update(1300, 100, 50);
        EXPECT_EQ(0, heardAfter);
        EXPECT_EQ(c.log, log.messages());
        callback->during = nullptr;
        ASSERT_EQ(c.movementAfter, Movement::getInstance() != nullptr);
        if (c.movementAfter) {
            EXPECT_EQ(0u, MoveInterface::getNumberOfEntities());
            EXPECT_EQ(mesh.container, MoveInterface::getCurrentNavMesh());
            // What the configuration made runs on the new core: type 2 goes with inertia, whose
            // actuator keeps the registry it was made for.
            callback->positions[7] = Vec3<float>(1.0f, 2.5f, 0.0f);
            // The fixture maps no commands for type 2, so its actuators come from the
            // configuration.
            MoveInterface::registerEntity(7, 2);
            MoveInterface::setCommand(VESK::VeskMove2::MoveCommandPosition(Vec3<float>(3.0f, 2.5f, 0.0f), 7, 0.3f));
            std::vector<std::string> ended;
            // The goal is 2.0 away, with an eps of 0.3. The limit of 20000 ends the loop when no
            // command call arrives, so a failure shows as an empty list instead of a hang.
            for (unsigned int time = 1400; time < 20000 && ended.empty(); time += 100) {
                MoveInterface::update(time, 100, 1000);
                ended = take("command");
            }
            EXPECT_EQ(std::vector<std::string>{"commandFinished 7"}, ended);
        }
        TearDown();
        SetUp();
    }
}

TEST_F(MovementFrame, AnUpdateFromACallbackIsRefusedAndTheFrameGoesOn) {
    for (int id = 1; id <= 3; ++id) {
        idleOf(place(id, 1.0f * id, 2.0f)).velocity = Vec2<float>(1.0f, 0.0f);
    }
    startClock();
    take();
    VeskTest::LogCapture log;
    callback->during = [&](std::string const& call) {
        if (call == "setEntityRotation 1") {
            // Refused with a log message: 1500 has no effect, and the outer frame ends at 1100 as
            // asked.
            MoveInterface::update(1500, 100, 50);
            // Entities registered meanwhile join the loop at their ID's place.
            place(0, 2.0f, 3.0f);
            place(5, 2.0f, 3.0f);
        }
    };
    MoveInterface::update(1100, 100, 50);
    callback->during = nullptr;
    EXPECT_EQ(std::vector<std::string>{"update called from inside update"}, log.messages());
    std::vector<std::string> const calls = take();
    auto turned = [&](int id) {
        return std::count(calls.begin(), calls.end(), "setEntityRotation " + std::to_string(id));
    };
    // Entity 0 sorts before entity 1, whose turn it already is, so the loop has passed its place;
    // 5 comes later and is still turned in this sub-step.
    EXPECT_EQ(0, turned(0));
    EXPECT_EQ(1, turned(5));
    std::vector<std::string> positioned;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(positioned),
                 [](std::string const& call) { return call.compare(0, 17, "setEntityPosition") == 0; });
    // Entity 5 is not among them because its idle script wants no motion: it is turned but not
    // positioned.
    EXPECT_EQ((std::vector<std::string>{"setEntityPosition 1", "setEntityPosition 2", "setEntityPosition 3"}),
              positioned);
    EXPECT_EQ(1100u, movement->getCurrentTime());
    MoveInterface::update(1200, 100, 50);
    EXPECT_EQ(3u, take("setEntityPosition").size());
}

TEST_F(MovementFrame, AnExceptionFromTheHostLeavesTheFrameUsable) {
    for (int id = 1; id <= 2; ++id) {
        idleOf(place(id, 1.0f * id, 2.0f)).velocity = Vec2<float>(1.0f, 0.0f);
    }
    startClock();
    callback->during = [](std::string const& call) {
        // An int, so a handler for std::exception would not catch it on its way out of update.
        if (call == "setEntityRotation 1") {
            throw 42;
        }
    };
    EXPECT_THROW(MoveInterface::update(1100, 100, 50), int);
    // The sub-step's clock is set before the entities are stepped, so it has advanced although the
    // step was cut short.
    EXPECT_EQ(1100u, movement->getCurrentTime());
    callback->during = nullptr;
    MoveInterface::removeEntity(1);
    take();
    // This frame must not be taken for a nested one: the mark of a running update has to be
    // cleared when an exception leaves it.
    MoveInterface::update(1200, 100, 50);
    EXPECT_EQ((std::vector<std::string>{"setEntityPosition 2"}), take("setEntityPosition"));
}
