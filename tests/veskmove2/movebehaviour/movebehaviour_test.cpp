/*
 * Checks what a movement behaviour does around its actual motion: taking a command, reading its
 * settings, building a report and refusing a command of the wrong type. The fixture sets up the
 * movement and registers entity 1. The tests then make a behaviour, call init with a command
 * carrying that id and read the behaviour's fields directly. Tests that provoke a library
 * assertion fetch its text with takeSingleAssertion right after the call and compare it in full.
 */
#include "support/kitexception.h"
#include "support/testsupport.h"
#include "veskmove2/support/movementtest.h"
#include "veskmove2/support/scriptedbehaviours.h"
#include "veskmove2/support/xmldocument.h"

#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/veskmove2/entityinfo.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourturn.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourwait.h>
#include <vesk/veskmove2/movebehaviour/repathenabled.h>
#include <vesk/veskmove2/movebehaviourreport.h>
#include <vesk/veskmove2/movecommandturn.h>
#include <vesk/veskmove2/movecommandwait.h>
#include <vesk/veskmove2/movement.h>

#include <gtest/gtest.h>

#include <memory>

using VESK::Common::Exceptions::ArgumentException;
using VESK::Common::Math::Vec2;
using VESK::Common::Math::Vec3;
using namespace VESK::VeskMove2;
using VeskTest::takeSingleAssertion;
using VeskTest::thrownMessage;

namespace {

struct BehaviourOnSmallMesh : VeskTest::MovementOnSmallMesh {
    void SetUp() override {
        MovementOnSmallMesh::SetUp();
        // Comes after the base SetUp. The id 1 is the one that the commands in the tests carry, so
        // init can find the entity.
        entity = VeskTest::registerEntity(1, 0);
    }

    std::unique_ptr<VeskTest::ScriptedBehaviour> scripted() {
        // The factory hands back a raw pointer; wrapping it here makes the calling test its owner.
        return std::unique_ptr<VeskTest::ScriptedBehaviour>(VeskTest::scriptedBehaviour(VeskTest::BehaviourScript()));
    }

    EntityInfo* entity = nullptr;
};

// The empty override lets the test create an object and read its fields.
struct Repath : RepathEnabled {
    void repath(Vec3<float> const&) override {}
};

}  // namespace

TEST_F(BehaviourOnSmallMesh, InitBindsTheCommandsEntityOrThrows) {
    auto behaviour = scripted();
    EXPECT_EQ(movement, behaviour->mMovement);
    EXPECT_EQ(nullptr, behaviour->mEntity);
    EXPECT_FALSE(behaviour->mReportWanted);
    EXPECT_FALSE(behaviour->isInverse());
    // The qualified name bypasses virtual dispatch, so this runs the base class's step and not an
    // override. No entity is bound yet at this point.
    EXPECT_EQ(MOVE_STATUS_CONTINUE, behaviour->MoveBehaviour::step(0.1f));

    behaviour->init(MoveCommandWait(500, 1));
    EXPECT_EQ(entity, behaviour->mEntity);
    EXPECT_EQ("entityID: Can't initialize behaviour since entity 42 could not be found.",
              thrownMessage<ArgumentException>([&] { behaviour->init(MoveCommandWait(500, 42)); }));
}

TEST_F(BehaviourOnSmallMesh, InitFromXMLReadsTheReportFlag) {
    auto behaviour = scripted();
    VeskTest::XMLDocument wanted("<behaviour><report_wanted>true</report_wanted></behaviour>");
    EXPECT_TRUE(behaviour->initFromXML(wanted.root()));
    EXPECT_TRUE(behaviour->mReportWanted);

    // A missing key keeps the value; a later key is not this reader's.
    VeskTest::XMLDocument other("<behaviour><tolerance>2</tolerance></behaviour>");
    EXPECT_TRUE(behaviour->initFromXML(other.root()));
    EXPECT_TRUE(behaviour->mReportWanted);
    // A null element counts as success, not as a read error.
    EXPECT_TRUE(behaviour->initFromXML(nullptr));
}

TEST_F(BehaviourOnSmallMesh, ReportsCarryTheEntityTheTypeAndTheVector) {
    auto behaviour = scripted();
    // Without an init there is no entity to report on: the call asserts, yet still returns, with
    // null.
    EXPECT_EQ(nullptr, behaviour->createReport(Vec2<float>(1, 2)));
    EXPECT_EQ("mEntity != NULL\nError Message: entity not set", takeSingleAssertion());

    behaviour->init(MoveCommandWait(500, 1));
    behaviour->mType = MoveBehaviourType::MBT_FOLLOW;
    // The caller owns the report, so the unique_ptr has to free it.
    std::unique_ptr<MoveReport> report(behaviour->createReport(Vec2<float>(1, 2)));
    MoveBehaviourReport* typed = dynamic_cast<MoveBehaviourReport*>(report.get());
    // Stops the test here if the report is of another class, since the checks below dereference
    // the cast pointer.
    ASSERT_NE(nullptr, typed);
    EXPECT_EQ(1, typed->mEntityID);
    EXPECT_EQ(MoveBehaviourType::MBT_FOLLOW, typed->mBehaviourType);
    EXPECT_EQ(MoveReport::REPORT_BEHAVIOUR, typed->mReportType);
    EXPECT_EQ(Vec2<float>(1, 2), typed->mVec);
}

TEST_F(BehaviourOnSmallMesh, ACommandOfAnotherTypeIsReportedAndFinishesAtOnce) {
    movement->setStepClock(2000, 0.1f);
    MoveBehaviourWait wait;
    MoveCommandTurn turn;
    turn.mEntityID = 1;
    wait.init(turn);
    // The number is the type of the command passed in, not the one the behaviour wanted: 9 for the
    // turn command here, 7 for the wait command below.
    EXPECT_EQ("commandTypeExpected\nError Message: unexpected command type 9", takeSingleAssertion());
    MoveBehaviourTurn turning;
    turning.init(MoveCommandWait(500, 1));
    EXPECT_EQ("commandTypeExpected\nError Message: unexpected command type 7", takeSingleAssertion());

    // Starts away from zero so that a change shows: after both calls (1, 1) must be (0, 0), while
    // the rotation keeps its 0.5.
    Vec2<float> velocity(1, 1);
    float rotation = 0.5f;
    EXPECT_EQ(MOVE_STATUS_DONE, wait.computeMotion(velocity, rotation));
    EXPECT_EQ(MOVE_STATUS_DONE, turning.computeMotion(velocity, rotation));
    EXPECT_EQ(Vec2<float>(0, 0), velocity);
    EXPECT_EQ(0.5f, rotation);
}

TEST(RepathEnabled, GoesStraightUntilBlockedForHalfASecond) {
    // Nothing is called on the object before the checks, so they see its starting values.
    Repath repath;
    EXPECT_FALSE(repath.mRepath);
    EXPECT_EQ(0.0f, repath.mBlockedTime);
    EXPECT_EQ(0.5f, repath.mRepathTime);
}
