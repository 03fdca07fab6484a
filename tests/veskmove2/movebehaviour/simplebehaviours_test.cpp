/*
 * Checks the idle, wait and turn behaviours by calling them directly, without running a frame. A
 * test binds a behaviour to entity 1 by passing init a command, sets the movement clock or the
 * callback's position and rotation as the case needs, and reads what computeMotion answers: a
 * status, plus a velocity and a rotation written through references. Where it matters, those two
 * start with recognisable values, so an overwritten output can be told from an untouched one. The
 * last test covers clone and copyParameters.
 */
#include "veskmove2/support/movementtest.h"

#include <vesk/veskmove2/entityinfo.h>
#include <vesk/veskmove2/entitymanager.h>
#include <vesk/veskmove2/movebehaviour/movebehaviouridle.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourturn.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourwait.h>
#include <vesk/veskmove2/movecommandidle.h>
#include <vesk/veskmove2/movecommandturn.h>
#include <vesk/veskmove2/movecommandwait.h>
#include <vesk/veskmove2/movement.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <memory>

using VESK::Common::Math::Vec2;
using VESK::Common::Math::Vec3;
using namespace VESK::VeskMove2;

namespace {

float const PI = 3.1415927f;

// Entity 1 stands in the middle of A, (2.5, 2.5), facing +x.
struct SimpleBehaviours : VeskTest::MovementOnSmallMesh {
    void SetUp() override {
        MovementOnSmallMesh::SetUp();
        entity = VeskTest::registerEntity(1, 0);
        callback->positions[1] = Vec3<float>(2.5f, 2.5f, 0.0f);
        callback->rotations[1] = 0.0f;
    }

    // The command's default entity ID is -1, so the ID is filled in here; without it init would
    // have no entity 1 to bind.
    static MoveCommandTurn turnTo(float x, float y) {
        MoveCommandTurn turn;
        turn.mEntityID = 1;
        turn.mTargetPosition = Vec2<float>(x, y);
        return turn;
    }

    EntityInfo* entity = nullptr;
};

}  // namespace

TEST_F(SimpleBehaviours, IdleStandsStillForEverAndRestartsTheSmoothing) {
    MoveBehaviourIdle idle;
    // Idle carries the same type value as wait, so mType cannot tell the two apart; the clone test
    // uses dynamic_cast for that.
    EXPECT_EQ(MoveBehaviourType::MBT_WAIT, idle.mType);
    idle.init(MoveCommandIdle(1));
    // Set beforehand so that the false at the end shows the flag was cleared by the behaviour.
    entity->mSmoothingStarted = true;
    Vec2<float> velocity(1, 1);
    float rotation = 0.5f;
    EXPECT_EQ(MOVE_STATUS_CONTINUE, idle.step(0.1f));
    EXPECT_EQ(MOVE_STATUS_CONTINUE, idle.computeMotion(velocity, rotation));
    EXPECT_EQ(Vec2<float>(0, 0), velocity);
    EXPECT_EQ(0.5f, rotation);
    EXPECT_FALSE(entity->mSmoothingStarted);
}

TEST_F(SimpleBehaviours, WaitEndsWhenTheMovementClockReachesItsEnd) {
    MoveBehaviourWait wait;
    EXPECT_EQ(-1, wait.mEndTime);
    // init adds the command's time to the current clock, 2000 + 500 = 2500, so the clock must be
    // set first.
    movement->setStepClock(2000, 0.1f);
    wait.init(MoveCommandWait(500, 1));
    EXPECT_EQ(2500, wait.mEndTime);
    struct Case {
        uint32_t now;
        MoveStatus status;
    };
    // The end itself counts as reached: 2499 still waits, 2500 is done, and a clock far past the
    // end stays done. step answers continue in each case; the end is told by computeMotion alone.
    for (Case const& c : {Case{2000, MOVE_STATUS_CONTINUE}, Case{2499, MOVE_STATUS_CONTINUE},
                          Case{2500, MOVE_STATUS_DONE}, Case{9000, MOVE_STATUS_DONE}}) {
        SCOPED_TRACE(c.now);
        movement->setStepClock(c.now, 0.1f);
        Vec2<float> velocity(1, 1);
        float rotation = 0.5f;
        EXPECT_EQ(MOVE_STATUS_CONTINUE, wait.step(0.1f));
        EXPECT_EQ(c.status, wait.computeMotion(velocity, rotation));
        EXPECT_EQ(Vec2<float>(0, 0), velocity);
        EXPECT_EQ(0.5f, rotation);
    }

    // A wait of 0 ms ends in its first sub-step.
    wait.init(MoveCommandWait(0, 1));
    // The clock still reads 9000 from the last case, so the end is 9000 too and is already
    // reached.
    Vec2<float> velocity;
    float rotation = 0.0f;
    EXPECT_EQ(MOVE_STATUS_DONE, wait.computeMotion(velocity, rotation));
}

TEST_F(SimpleBehaviours, WaitCountsAcrossTheWrapOfTheMovementClock) {
    struct Case {
        char const* name;
        uint32_t start;
        uint32_t time;
        uint32_t stillWaiting;  // the last clock reading that continues
    };
    // The first wait ends at 2^31 - 200 + 500 = 2^31 + 300. The second starts at 2^32 - 100 and
    // its end wraps to 400; a plain now >= end would finish it at once, as the start is far larger
    // than 400. The third time is cut to MAX_WAIT_MS, so it ends at 1000 + MAX_WAIT_MS.
    Case const cases[] = {
        {"crossing 2^31", 0x80000000u - 200, 500, 0x80000000u + 299},
        {"crossing 2^32", 0xffffffffu - 99, 500, 399},
        {"longer than the longest wait", 1000, 0xffffffffu, 1000 + MoveBehaviourWait::MAX_WAIT_MS - 1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        MoveBehaviourWait wait;
        movement->setStepClock(c.start, 0.1f);
        wait.init(MoveCommandWait(c.time, 1));
        for (uint32_t now : {c.start, c.start + 1, c.stillWaiting}) {
            SCOPED_TRACE(now);
            movement->setStepClock(now, 0.1f);
            Vec2<float> velocity;
            float rotation = 0.0f;
            EXPECT_EQ(MOVE_STATUS_CONTINUE, wait.computeMotion(velocity, rotation));
        }
        movement->setStepClock(c.stillWaiting + 1, 0.1f);
        Vec2<float> velocity;
        float rotation = 0.0f;
        EXPECT_EQ(MOVE_STATUS_DONE, wait.computeMotion(velocity, rotation));
    }
}

TEST_F(SimpleBehaviours, TurnAsksForTheHeadingTowardItsPointUntilItFacesIt) {
    struct Case {
        char const* name;
        Vec2<float> target;
        float current;
        float heading;
        MoveStatus status;
    };
    // From (2.5, 2.5) the point (0.5, 2.5) lies along (-2, 0), a heading of pi. The point below
    // lies along (0, -2), an angle of -pi/2, expected as 2pi - pi/2 = 4.712389. The entity's own
    // position gives no direction, and the expected heading is then pi/2. The tolerance lies
    // between 0.00005 and 0.0002 rad.
    Case const cases[] = {
        {"a point behind", Vec2<float>(0.5f, 2.5f), 0.0f, PI, MOVE_STATUS_CONTINUE},
        {"facing it", Vec2<float>(0.5f, 2.5f), PI, PI, MOVE_STATUS_DONE},
        {"just within the tolerance", Vec2<float>(0.5f, 2.5f), PI - 0.00005f, PI, MOVE_STATUS_DONE},
        {"just outside it", Vec2<float>(0.5f, 2.5f), PI - 0.0002f, PI, MOVE_STATUS_CONTINUE},
        {"below: the angle brought into [0, 2pi)", Vec2<float>(2.5f, 0.5f), 0.0f, 4.712389f, MOVE_STATUS_CONTINUE},
        {"its own position", Vec2<float>(2.5f, 2.5f), 0.0f, PI / 2, MOVE_STATUS_CONTINUE},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        MoveBehaviourTurn turn;
        turn.init(turnTo(c.target.mX, c.target.mY));
        EXPECT_EQ(Vec3<float>(c.target.mX, c.target.mY, 0.0f), turn.mTargetPoint);
        callback->rotations[1] = c.current;
        // The host's position lies above the ground: the heading is taken at ground height.
        callback->positions[1] = Vec3<float>(2.5f, 2.5f, 0.7f);
        entity->mSmoothingStarted = true;
        Vec2<float> velocity(1, 1);
        // Outside the range of the expected headings, so a rotation left unwritten would fail.
        float rotation = -1.0f;
        EXPECT_EQ(c.status, turn.computeMotion(velocity, rotation));
        EXPECT_FLOAT_EQ(c.heading, rotation);
        EXPECT_EQ(Vec2<float>(0, 0), velocity);
        EXPECT_FALSE(entity->mSmoothingStarted);
    }
}

TEST_F(SimpleBehaviours, ClonesCarryTheSettingsTheBindingAndTheState) {
    movement->setStepClock(2000, 0.1f);
    MoveBehaviourWait wait;
    wait.init(MoveCommandWait(500, 1));
    wait.mReportWanted = true;
    std::unique_ptr<MoveBehaviour> waitCopy(wait.clone());
    MoveBehaviourWait* waiting = dynamic_cast<MoveBehaviourWait*>(waitCopy.get());
    ASSERT_NE(nullptr, waiting);
    EXPECT_EQ(2500, waiting->mEndTime);
    // The binding is copied as a pointer: source and clone refer to the same entity.
    EXPECT_EQ(entity, waiting->mEntity);
    EXPECT_TRUE(waiting->mReportWanted);
    EXPECT_EQ(MoveBehaviourType::MBT_WAIT, waiting->mType);

    MoveBehaviourTurn turn;
    turn.init(turnTo(4.0f, 1.0f));
    std::unique_ptr<MoveBehaviour> turnCopy(turn.clone());
    MoveBehaviourTurn* turning = dynamic_cast<MoveBehaviourTurn*>(turnCopy.get());
    ASSERT_NE(nullptr, turning);
    EXPECT_EQ(Vec3<float>(4.0f, 1.0f, 0.0f), turning->mTargetPoint);
    EXPECT_EQ(entities, turning->mEntityManager);
    EXPECT_EQ(entity, turning->mEntity);
    EXPECT_EQ(MoveBehaviourType::MBT_TURN, turning->mType);

    MoveBehaviourIdle idle;
    std::unique_ptr<MoveBehaviour> idleCopy(idle.clone());
    EXPECT_NE(nullptr, dynamic_cast<MoveBehaviourIdle*>(idleCopy.get()));
    // This idle was not given to init, so its clone has no entity either.
    EXPECT_EQ(nullptr, idleCopy->mEntity);
    // Nothing of the simple behaviours is configured: copying parameters copies nothing.
    EXPECT_TRUE(idleCopy->copyParameters(idle));
    EXPECT_TRUE(turning->copyParameters(turn));
    EXPECT_TRUE(waiting->copyParameters(wait));
    EXPECT_EQ(2500, waiting->mEndTime);
}
