#include "support/kitexception.h"
#include "support/tempdirectory.h"
#include "support/testsupport.h"
#include "veskmove2/support/courtyard.h"
#include "veskmove2/support/xmldocument.h"

#include <vesk/common/container/vector.h>
#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/common/library.h>
#include <vesk/veskmove2/entityinfo.h>
#include <vesk/veskmove2/entitymanager.h>
#include <vesk/veskmove2/formation/formationcircle.h>
#include <vesk/veskmove2/interface.h>
#include <vesk/veskmove2/inversemotionslice.h>
#include <vesk/veskmove2/leaderinfo.h>
#include <vesk/veskmove2/movebehaviour/movebehaviouridle.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourinverseevadetype.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourinverseflee.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourinversefollow.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourinversefollowformation.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourinversefollowpath.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourinverseintercept.h>
#include <vesk/veskmove2/movecommandevade.h>
#include <vesk/veskmove2/movecommandfollow.h>
#include <vesk/veskmove2/movecommandintercept.h>
#include <vesk/veskmove2/movecommandposition.h>
#include <vesk/veskmove2/movecommandwait.h>
#include <vesk/veskmove2/moveidreport.h>
#include <vesk/veskmove2/movement.h>
#include <vesk/veskmove2/pathmanager/pathinfo.h>
#include <vesk/veskmove2/pathmanager/pathmanager.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <sstream>
#include <string>

using VESK::Common::Exceptions::ArgumentException;
using VESK::Common::Math::Vec2;
using VESK::Common::Math::Vec3;
using namespace VESK::VeskMove2;
using VeskTest::newBehaviour;
using VeskTest::takeSingleAssertion;
using MoveInterface = VESK::VeskMove2::Interface;

namespace {

float const PI = 3.1415927f;

// Entity 1 (type 0) stands in W_MID at (2, 5) facing +x with a free motion slice whose
// cell 0 points along +x; sub-steps last 0.1 s.
struct Pursuit : VeskTest::MovementOnCourtyard {
    void SetUp() override {
        MovementOnCourtyard::SetUp();
        entity = VeskTest::registerEntity(1, 0);
        place(1, 2, 5);
        slice = entity->mMotionSlice;
        VeskTest::clearSlice(*slice);
        movement->setStepClock(1100, 0.1f);
    }

    // Registers `entityID` of type `typeID` standing at (x, y).
    EntityInfo* stand(int entityID, int typeID, float x, float y) {
        EntityInfo* record = VeskTest::registerEntity(entityID, typeID);
        place(entityID, x, y);
        return record;
    }

    // One steering sub-step of `driver`: its status, the velocity (from (0, 0)) and the
    // rotation (from `rotation`) as "status (vx, vy) r", rounded to 1e-4.
    std::string steer(MoveBehaviourInverse& driver, float rotation = 0.25f) {
        Vec2<float> velocity(0, 0);
        MoveStatus const status = driver.computeDirection(velocity, rotation, slice);
        return std::to_string(status) + " " + at(velocity) + " " + rounded(rotation);
    }

    // A follower of entity 2, standing at (14, 5) east of the hole, 2 m behind it, steered
    // into path mode; its path is then replaced by `points` (each a position and the cost
    // left from it). Null when it did not plan.
    std::unique_ptr<MoveBehaviourInverseFollow> followOnPath(
        std::initializer_list<std::pair<Vec3<float>, float>> points) {
        stand(2, 0, 14, 5);
        auto follow = newBehaviour<MoveBehaviourInverseFollow>();
        follow->init(MoveCommandFollow(1, 2, 2.0f));
        for (int i = 0; i < 6; ++i) {
            steer(*follow);
        }
        PathInfo* path = follow->mRepath ? movement->getPathManager()->getPathInfo(follow->mInnerPath->mPathID)
                                         : nullptr;
        if (path == nullptr) {
            ADD_FAILURE() << "the follower planned no path";
            return nullptr;
        }
        path->mSegments.clear();
        for (auto const& point : points) {
            path->mSegments.push_back(PathSegment{point.first, VESK::Map::GlobalNodeID::INVALID_NODEID, point.second});
        }
        path->mNumSegments = static_cast<uint32_t>(points.size());
        path->mState = PATH_FOUND;
        return follow;
    }

    static std::string rounded(float value) {
        std::ostringstream text;
        text << std::round(value * 1e4f) / 1e4f + 0.0f;
        return text.str();
    }
    static std::string at(Vec2<float> const& v) { return "(" + rounded(v.mX) + ", " + rounded(v.mY) + ")"; }

    EntityInfo* entity = nullptr;
    InverseMotionSlice* slice = nullptr;
};

}  // namespace

// --- follow -------------------------------------------------------------------------------

TEST_F(Pursuit, FollowStandsWithinItsDistanceAndSpeedsUpWithTheGap) {
    struct Case {
        float targetX;
        char const* steered;
    };
    Case const cases[] = {
        {4.0f, "5 (0, 0) 0.25"},  // exactly at the follow distance 2: heading kept
        {3.0f, "5 (0, 0) 0.25"},  // nearer
        {7.0f, "5 (3, 0) 0"},     // 3 beyond it: length 3 before the actuator's scaling
    };
    stand(2, 0, 0, 0);
    auto follow = newBehaviour<MoveBehaviourInverseFollow>();
    follow->init(MoveCommandFollow(1, 2, 2.0f));
    for (Case const& c : cases) {
        SCOPED_TRACE(c.targetX);
        place(2, c.targetX, 5);
        EXPECT_EQ(c.steered, steer(*follow));
    }
    EXPECT_FALSE(follow->rateSlice());

    std::unique_ptr<MoveReport> report(follow->createReport(Vec2<float>(1, 0)));
    ASSERT_EQ(MoveReport::REPORT_ID, report->mReportType);
    EXPECT_EQ(2, static_cast<MoveIDReport*>(report.get())->mID);

    entities->removeEntity(2);
    EXPECT_EQ("2 (0, 0) 0.25", steer(*follow));
}

TEST_F(Pursuit, FollowPlansAPathOnlyWhenItsLineStaysBlockedForMoreThanHalfASecond) {
    // East of the hole, the line from (2, 5) runs into it.
    stand(2, 0, 14, 5);
    auto follow = newBehaviour<MoveBehaviourInverseFollow>();
    follow->init(MoveCommandFollow(1, 2, 2.0f));
    for (int i = 0; i < 4; ++i) {
        steer(*follow);
    }
    EXPECT_FALSE(follow->mRepath);
    place(2, 6, 5);  // in sight again
    steer(*follow);
    EXPECT_EQ(0.0f, follow->mBlockedTime);

    place(2, 14, 5);
    for (int i = 0; i < 6; ++i) {
        steer(*follow);
    }
    ASSERT_TRUE(follow->mRepath);
    EXPECT_EQ(Vec3<float>(14, 5, 0), follow->mInnerPath->mGoal);
    EXPECT_EQ(follow->mInnerPath->mPathID, entity->mPathID);
    EXPECT_EQ(MOVE_STATUS_CONTINUE, follow->step(0.1f));
    EXPECT_TRUE(follow->mRepath);

    // A clear line ends path mode and lets the path go; a target gone ends the command.
    place(2, 6, 5);
    EXPECT_EQ(MOVE_STATUS_CONTINUE, follow->step(0.1f));
    EXPECT_FALSE(follow->mRepath);
    EXPECT_EQ(-1, entity->mPathID);
    place(2, 14, 5);
    for (int i = 0; i < 6; ++i) {
        steer(*follow);
    }
    entities->removeEntity(2);
    EXPECT_EQ(MOVE_STATUS_ENTITY_MISSING, follow->step(0.1f));
}

TEST_F(Pursuit, FollowPassesThePointsOfItsPathAsAWalkerDoesNotWithinItsDistance) {
    // In path mode toward (14, 5), east of the hole, over (7, 5) and (13, 5), which lies behind
    // the hole from there. From (6.6, 5), 0.4 short of (7, 5), a follower 2 m behind its
    // target must still come to that point: passing it within its follow distance, it would
    // head for (13, 5) straight into the hole (where a ramp ends beside a drop, it climbed the
    // ramp and stood there for good).
    auto follow = followOnPath({{Vec3<float>(7, 5, 0), 7.0f}, {Vec3<float>(13, 5, 0), 1.0f}, {Vec3<float>(14, 5, 0), 0.0f}});
    ASSERT_NE(nullptr, follow);
    place(1, 6.6f, 5);
    EXPECT_EQ("5 (1, 0) 0", steer(*follow));
    EXPECT_EQ(0, follow->mInnerPath->mCurrentIndex);
    // 0.36 short, the next point still hidden: not yet; 0.05 short (0.0025 <= 0.1 x 0.5): passed.
    place(1, 6.8f, 5.3f);
    steer(*follow);
    EXPECT_EQ(0, follow->mInnerPath->mCurrentIndex);
    place(1, 7.0f, 5.05f);
    steer(*follow);
    EXPECT_EQ(1, follow->mInnerPath->mCurrentIndex);
}

TEST_F(Pursuit, FollowInPathModeWatchesItsPathAsAWalkDoes) {
    // In path mode toward (14, 5), east of the hole, over (13, 5), which lies behind the hole
    // from (2, 5): the line to the path's next point stays blocked. A walk plans again after
    // REPATH_AFTER seconds of that; a follower that did not stayed pressed against the edge
    // the leg runs into for good (beside a ramp that drops too high to step down).
    auto follow = followOnPath({{Vec3<float>(13, 5, 0), 1.0f}, {Vec3<float>(14, 5, 0), 0.0f}});
    ASSERT_NE(nullptr, follow);
    // The hand-made path stays until a new plan is asked for (its search then runs).
    auto handMade = [&] {
        PathInfo const* now = movement->getPathManager()->getPathInfo(follow->mInnerPath->mPathID);
        return now != nullptr && now->mState == PATH_FOUND && now->mNumSegments == 2 &&
               now->mSegments[0].mPosition == Vec3<float>(13, 5, 0);
    };
    float waited = 0.0f;
    while (waited < MoveBehaviourInverseFollowPath::REPATH_AFTER + 0.5f && handMade()) {
        steer(*follow);
        EXPECT_EQ(MOVE_STATUS_CONTINUE, follow->step(0.1f));
        waited += 0.1f;
    }
    EXPECT_TRUE(follow->mRepath);
    EXPECT_FALSE(handMade()) << "no new plan after " << waited << " s";
    EXPECT_GT(waited, MoveBehaviourInverseFollowPath::REPATH_AFTER);
}

// --- follow formation ---------------------------------------------------------------------

TEST_F(Pursuit, FollowFormationNeedsAFollowCommandOfALeader) {
    stand(2, 0, 4, 5);
    auto follow = newBehaviour<MoveBehaviourInverseFollowFormation>();
    follow->init(MoveCommandWait(10, 1));
    EXPECT_EQ("command.mType == MoveCommand::FOLLOW\nError Message: Command must be of type MoveCommand::FOLLOW but is7",
              takeSingleAssertion());
    EXPECT_EQ(MOVE_STATUS_DONE, follow->step(0.1f));

    // A plain record is no leader.
    EXPECT_EQ("entityID: Can't initialize behaviour FollowFormation since entity 1 got no leader.",
              VeskTest::thrownMessage<ArgumentException>([&] { follow->init(MoveCommandFollow(1, 2, 0.5f)); }));
    EXPECT_EQ(nullptr, follow->mLeader);
}

TEST_F(Pursuit, FollowFormationTakesTheLeadersRotationInItsSlotAndPlansAroundBlockedLines) {
    // Leader 10 at (4, 5) facing 0.7 holds member 2 on a circle of radius 3.
    VeskTest::mapCommand<MoveBehaviourIdle>(0, MoveCommand::FOLLOW);
    VeskTest::mapCommand(5, MoveCommand::IDLE, VeskTest::newIdleActuator());
    stand(2, 0, 0, 0);
    FormationCircle circle;
    circle.mRadius = 3.0f;
    VESK::Common::Container::Vector<int> members(VESK::Common::Library::getTempAlloc());
    members.push_back(2);
    ASSERT_TRUE(entities->registerFormation(10, 5, &circle, members));
    place(10, 4, 5, 0.7f);
    LeaderInfo* leader = static_cast<LeaderInfo*>(entities->getEntity(10));
    Vec3<float> slot;
    leader->getMemberTarget(2, slot);
    place(2, slot.mX, slot.mY, 0.0f);

    auto follow = newBehaviour<MoveBehaviourInverseFollowFormation>();
    follow->mEps = 0.3f;
    follow->init(MoveCommandFollow(2, 10, -1.0f));
    EXPECT_EQ(0.3f, follow->mEps);
    Vec2<float> velocity(1, 1);
    float rotation = 0.0f;
    EXPECT_EQ(MOVE_STATUS_CONTINUE, follow->computeDirection(velocity, rotation, slice));
    EXPECT_EQ(Vec2<float>(0, 0), velocity);
    EXPECT_EQ(0.7f, rotation);
    EXPECT_EQ(slot, callback->drawnTo[2]);

    // East of the hole neither the slot nor the leader is in sight: after more than half a
    // second the member plans a path to its slot; back in sight, it goes straight again.
    place(2, 14, 5);
    EXPECT_EQ(MOVE_STATUS_CONTINUE, follow->step(0.3f));
    EXPECT_FALSE(follow->mRepath);
    EXPECT_EQ(MOVE_STATUS_CONTINUE, follow->step(0.3f));
    ASSERT_TRUE(follow->mRepath);
    EXPECT_EQ(slot, follow->mInnerPath->mGoal);
    place(2, slot.mX, slot.mY);
    follow->step(0.1f);
    EXPECT_FALSE(follow->mRepath);
    EXPECT_EQ(0.0f, follow->mBlockedTime);

    // Released, the member leaves the group.
    follow->release();
    EXPECT_EQ(0u, leader->mMembers.count(2));
    EXPECT_EQ(nullptr, follow->mLeader);

    auto unset = newBehaviour<MoveBehaviourInverseFollowFormation>();
    unset->init(MoveCommandFollow(2, 10, -1.0f));
    EXPECT_EQ("mEps >= .0f\nError Message: epsilon not set", takeSingleAssertion());
}

// --- intercept ----------------------------------------------------------------------------

TEST_F(Pursuit, InterceptAimsAheadOfTheTargetAlongItsHeading) {
    struct Case {
        char const* name;
        Vec2<float> targetVelocity;
        Vec2<float> ownVelocity;
        char const* wanted;
    };
    // The target stands at (4, 2); the look-ahead is 2 s.
    Case const cases[] = {
        {"standing target: at itself", Vec2<float>(0, 0), Vec2<float>(0, 0), "(0.5547, -0.8321)"},
        {"+x mover, T = 2: two units ahead", Vec2<float>(5, 0), Vec2<float>(0, 0), "(0.8, -0.6)"},
        {"fast pursuer: T = L / v", Vec2<float>(1, 0), Vec2<float>(10, 0), "(0.6184, -0.7859)"},
    };
    EntityInfo* target = stand(2, 0, 4, 2);
    auto intercept = newBehaviour<MoveBehaviourInverseIntercept>();
    intercept->mLookAhead = 2.0f;
    intercept->init(MoveCommandIntercept(1, 2, 0.5f));
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        target->mVelocity = c.targetVelocity;
        entity->mVelocity = c.ownVelocity;
        EXPECT_FALSE(intercept->rateSlice());
        EXPECT_EQ(MOVE_STATUS_CONTINUE, intercept->mStatus);
        EXPECT_EQ(c.wanted, at(intercept->mWantedDirection));
    }

    // Within reach: done, turned toward the target, the velocity left alone.
    intercept->mEps = 4.0f;
    intercept->rateSlice();
    EXPECT_EQ("4 (0, 0) -0.9828", steer(*intercept));
    entities->removeEntity(2);
    intercept->rateSlice();
    EXPECT_EQ("2 (0, 0) 0.25", steer(*intercept));
}

TEST_F(Pursuit, InterceptKeepsItsWayPastBlockedCellsAndNeverTurnsBack) {
    stand(2, 0, 6, 5);
    auto intercept = newBehaviour<MoveBehaviourInverseIntercept>();
    intercept->mLookAhead = 2.0f;
    intercept->init(MoveCommandIntercept(1, 2, 0.5f));
    intercept->rateSlice();
    EXPECT_EQ("5 (1, 0) 0", steer(*intercept));
    EXPECT_EQ("0 0 0 0 0 0 0 # # # 0 0 0 0 0 0", VeskTest::sliceCells(*slice));

    // A blocked cell within a quarter turn: the last direction (+y) stays, and the three
    // cells behind it are shut.
    VeskTest::clearSlice(*slice);
    intercept->mLastDirection = Vec2<float>(0, 1);
    slice->mSlices[3].blocked = true;
    intercept->rateSlice();
    EXPECT_EQ("5 (0, 1) 1.5708", steer(*intercept));
    EXPECT_EQ("0 0 0 # 0 0 0 0 0 0 0 # # # 0 0", VeskTest::sliceCells(*slice));
}

TEST_F(Pursuit, InterceptAssertsItsUnsetValuesAndNeedsItsLookAheadConfigured) {
    stand(2, 0, 6, 5);
    auto intercept = newBehaviour<MoveBehaviourInverseIntercept>();
    MoveCommandIntercept unset;  // reached distance FLT_MAX
    unset.mEntityID = 1;
    unset.mTargetID = 2;
    intercept->init(unset);
    intercept->rateSlice();
    EXPECT_EQ(MOVE_STATUS_DONE, intercept->mStatus);  // the unset distance counts as reached
    intercept->init(MoveCommandIntercept(1, 2, 0.5f));
    EXPECT_EQ((std::vector<std::string>{
                  "mLookAhead>.0f\nError Message: maximal look-ahead must be greater than zero. Maybe it's not set",
                  "cmd->mEps != V_POS_INFINITY_F32\nError Message: Reached distance not set. Command terminated",
                  "mLookAhead>.0f\nError Message: maximal look-ahead must be greater than zero. Maybe it's not set"}),
              VeskTest::takeAssertions());
    // Without a look-ahead it aims at the target itself rather than at a point at infinity.
    intercept->rateSlice();
    EXPECT_EQ("(1, 0)", at(intercept->mWantedDirection));

    VeskTest::XMLDocument missing("<parameters><report_wanted>true</report_wanted></parameters>");
    EXPECT_FALSE(intercept->initFromXML(missing.root()));
    EXPECT_EQ("\nError Message: In 'parameters' the tag 'maxLookAhead' is required !", takeSingleAssertion());
    VeskTest::XMLDocument given("<parameters><maxLookAhead>1.5</maxLookAhead></parameters>");
    EXPECT_TRUE(intercept->initFromXML(given.root()));
    EXPECT_EQ(1.5f, intercept->mLookAhead);
}

// --- evade type ---------------------------------------------------------------------------

TEST_F(Pursuit, EvadeTypeRatesTheWayToEveryThreatOfItsTypeAndRunsFromTheNearest) {
    stand(2, 3, 4, 5);  // a threat 2 east
    stand(3, 0, 2, 7);  // of another type
    stand(4, 3, 6, 9);  // beyond the evade distance 5
    stand(5, 3, 2, 2);  // a threat 3 south
    callback->sensed = {99, 3, 2, 4, 5, 1};  // 99 is nobody the registry knows
    auto evade = newBehaviour<MoveBehaviourInverseEvadeType>();
    evade->init(MoveCommandEvade(1, 3, 5.0f));
    EXPECT_TRUE(evade->rateSlice());
    EXPECT_EQ(2, evade->mLastEvadedID);
    EXPECT_EQ("20 10 10 10 10 0 0 0 10 10 10 10 20 20 20 20", VeskTest::sliceCells(*slice));

    VeskTest::clearSlice(*slice);
    EXPECT_EQ("5 (-1, 0) 3.1416", steer(*evade));

    // Nobody left to evade: it stands, keeping its heading, and never finishes.
    callback->sensed = {99, 3};
    EXPECT_FALSE(evade->rateSlice());
    EXPECT_EQ("5 (0, 0) 0.25", steer(*evade));
}

TEST_F(Pursuit, EvadeTypeConfiguredToReportOnlyLeavesTheSliceAlone) {
    stand(2, 3, 4, 5);
    callback->sensed = {2};
    auto evade = newBehaviour<MoveBehaviourInverseEvadeType>();
    VeskTest::XMLDocument parameters(
        "<parameters><evade_dist>5</evade_dist><evade_type>3</evade_type>"
        "<send_only_report>true</send_only_report></parameters>");
    ASSERT_TRUE(evade->initFromXML(parameters.root()));
    evade->init(MoveCommandPosition(Vec3<float>(), 1, 1.0f));  // not an EVADE: configured values
    EXPECT_TRUE(evade->rateSlice());
    EXPECT_EQ("0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0", VeskTest::sliceCells(*slice));
    std::unique_ptr<MoveReport> report(evade->createReport(Vec2<float>(0, 0)));
    ASSERT_EQ(MoveReport::REPORT_ID, report->mReportType);
    EXPECT_EQ(2, static_cast<MoveIDReport*>(report.get())->mID);
}

// --- flee ---------------------------------------------------------------------------------

TEST_F(Pursuit, FleeRunsFromThePointRatingTheWayBackUntilFarEnough) {
    auto flee = newBehaviour<MoveBehaviourInverseFlee>();
    flee->init(MoveCommandPosition(Vec3<float>(4, 5, 0), 1, 3.0f));
    // No flee direction yet: the half behind cell 4's direction.
    EXPECT_TRUE(flee->rateSlice());
    EXPECT_EQ("10 0 0 0 0 0 0 0 10 10 10 10 10 10 10 10", VeskTest::sliceCells(*slice));
    VeskTest::clearSlice(*slice);
    EXPECT_EQ("5 (-1, 0) 3.1416", steer(*flee));
    EXPECT_TRUE(flee->rateSlice());
    EXPECT_EQ("10 10 10 10 10 0 0 0 0 0 0 0 10 10 10 10", VeskTest::sliceCells(*slice));

    VeskTest::clearSlice(*slice);
    place(1, 0.5f, 5);
    EXPECT_EQ("4 (-1, 0) 3.1416", steer(*flee));

    // On the point itself: along the current heading.
    place(1, 4, 5, 1.0f);
    EXPECT_FALSE(flee->rateSlice());
    EXPECT_EQ("5 (0.5403, 0.8415) 0.25", steer(*flee));

    auto unset = newBehaviour<MoveBehaviourInverseFlee>();
    unset->init(MoveCommandPosition(Vec3<float>(4, 5, 0), 1, -1.0f));
    EXPECT_EQ("mEps != -1.0f\nError Message: reached_distance (mEps) not set. Set it either in the config file or "
              "directly in the command",
              takeSingleAssertion());
}

// --- a group in motion, through the facade ------------------------------------------------

namespace {

// Movement on the courtyard with a configuration whose FOLLOW commands keep formation
// ("FOLLOW_FORMATION", reached within 0.3) and a 3-wide "block" rectangle of spacing 2.
// Members 2 to 5 (type 0) stand 1 west of the slots of a leader 10 (type 5) at (4, 5)
// facing +x: (5, 3), (5, 5), (5, 7) and (3, 3), the rectangle's (1, -2), (1, 0), (1, 2) and
// (-1, -2) around it.
struct MovingGroup : VeskTest::StartedMovementLibrary {
    void SetUp() override {
        StartedMovementLibrary::SetUp();
        std::string const uses =
            "<commands><command_actuator_mapping>idle</command_actuator_mapping>"
            "<command_actuator_mapping>follow</command_actuator_mapping></commands></mapping>";
        VeskTest::writeTextFile(
            directory / "movement.xml",
            "<vesk_movement><movement_config><behaviours><behaviour>IDLE</behaviour>"
            "<behaviour>FOLLOW_FORMATION</behaviour></behaviours><actuators>"
            "<actuator name=\"idle\"><type>MOVE_WITHOUT_INERTIA</type><entries><behaviour>IDLE</behaviour>"
            "</entries></actuator><actuator name=\"slot\"><type>INVERSE</type><entries>"
            "<behaviour>FOLLOW_FORMATION</behaviour></entries></actuator><actuator name=\"keep\">"
            "<type>MOVE_WITHOUT_INERTIA</type><entries><actuator>slot</actuator></entries></actuator>"
            "</actuators></movement_config><mappings><command_mappings><mapping><entity_type_id>0</entity_type_id>" +
                uses + "<mapping><entity_type_id>5</entity_type_id>" + uses +
                "</command_mappings><alternate_commands/></mappings><entity_types/><formations><formation>"
                "<name>block</name><type>FILLED_RECTANGLE</type><id>2</id><spacing>2/2</spacing></formation>"
                "</formations><commands><command_actuator_mapping name=\"idle\"><id>0</id><type>IDLE</type>"
                "<actuator>idle</actuator></command_actuator_mapping><command_actuator_mapping name=\"follow\">"
                "<id>0</id><type>FOLLOW</type><actuator>keep</actuator><parameters>"
                "<behaviour name=\"FOLLOW_FORMATION\"><reached_distance>0.3</reached_distance></behaviour>"
                "</parameters></command_actuator_mapping></commands></vesk_movement>");
        ASSERT_TRUE(MoveInterface::initMovement((directory / "movement.xml").c_str(), mesh.container));
        VESK::Common::Container::Vector<int> members(VESK::Common::Library::getTempAlloc());
        for (int id = 2; id <= 5; ++id) {
            Vec3<float> const slot = SLOTS[id - 2];
            callback->positions[id] = slot - Vec3<float>(1, 0, 0);
            MoveInterface::registerEntity(id, 0);
            members.push_back(id);
        }
        callback->positions[LEADER] = Vec3<float>(4, 5, 0);
        ASSERT_TRUE(MoveInterface::registerFormation(LEADER, 5, members, "block"));
        MoveInterface::update(mTime, 33, 1000);
    }
    void TearDown() override {
        MoveInterface::closeMovement();
        StartedMovementLibrary::TearDown();
    }

    // Frames of 33 ms for `seconds`; the reports of type `reportType` that each member sent.
    std::map<int, int> run(float seconds, MoveReport::ReportType reportType) {
        std::map<int, int> sent;
        for (int frame = 0; frame * 0.033f < seconds; ++frame) {
            callback->calls.clear();
            mTime += 33;
            MoveInterface::update(mTime, 33, 1000);
            for (std::string const& call : callback->calls) {
                for (int id = 2; id <= 5; ++id) {
                    sent[id] += call == "sendReport " + std::to_string(id) + " " + kind(reportType) ? 1 : 0;
                }
            }
        }
        return sent;
    }
    static std::string kind(MoveReport::ReportType reportType) {
        int const behaviour =
            reportType == MoveReport::REPORT_ACTIVE ? MoveBehaviourType::MBT_ACTIVE : MoveBehaviourType::MBT_INACTIVE;
        return std::to_string(behaviour) + " " + std::to_string(reportType);
    }

    static constexpr int LEADER = 10;
    static Vec3<float> const SLOTS[4];
    unsigned int mTime = 1000;
    VeskTest::TempDirectory directory;
    VeskTest::Courtyard mesh;
};

Vec3<float> const MovingGroup::SLOTS[4] = {Vec3<float>(5, 3, 0), Vec3<float>(5, 5, 0), Vec3<float>(5, 7, 0),
                                           Vec3<float>(3, 3, 0)};

}  // namespace

TEST_F(MovingGroup, AMemberListedTwiceJoinsOnce) {
    VESK::Common::Container::Vector<int> members(VESK::Common::Library::getTempAlloc());
    for (int id : {6, 6, 7, 6}) {
        callback->positions[id] = Vec3<float>(4, 8, 0);
        MoveInterface::registerEntity(id, 0);
        members.push_back(id);
    }
    callback->positions[11] = Vec3<float>(4, 8, 0);
    ASSERT_TRUE(MoveInterface::registerFormation(11, 5, members, "block"));
    run(0.5f, MoveReport::REPORT_INACTIVE);
    VESK::Common::Container::Vector<int> listed(VESK::Common::Library::getTempAlloc());
    MoveInterface::getFormationMembers(11, listed);
    EXPECT_EQ((std::vector<int>{6, 7}), std::vector<int>(listed.begin(), listed.end()));
    for (int id : {6, 7}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(11, MoveInterface::getFormationIDFromEntityID(id));
        EXPECT_EQ(MoveCommand::FOLLOW, MoveInterface::getCurrentCommand(id)->mType);
    }
}

TEST_F(MovingGroup, MembersDrawTheirSlotsGoThereAndReportArrivingAndLeavingOnce) {
    std::map<int, int> const once = {{2, 1}, {3, 1}, {4, 1}, {5, 1}};
    EXPECT_EQ(once, run(2.0f, MoveReport::REPORT_INACTIVE));
    for (int id = 2; id <= 5; ++id) {
        SCOPED_TRACE(id);
        Vec3<float> const slot = SLOTS[id - 2];
        EXPECT_EQ(slot, callback->drawnTo[id]);
        Vec3<float> const& at = callback->positions[id];
        EXPECT_LT(std::hypot(at.mX - slot.mX, at.mY - slot.mY), 0.3f);
    }

    // The leader moves 1 north: each member leaves its slot once and arrives again.
    callback->positions[LEADER] = Vec3<float>(4, 6, 0);
    EXPECT_EQ(once, run(0.1f, MoveReport::REPORT_ACTIVE));
    EXPECT_EQ(once, run(3.0f, MoveReport::REPORT_INACTIVE));
    EXPECT_EQ(Vec3<float>(5, 4, 0), callback->drawnTo[2]);
}

TEST_F(MovingGroup, RemovingTheGroupReleasesTheFollowers) {
    run(0.1f, MoveReport::REPORT_INACTIVE);
    MoveInterface::removeFormation(LEADER);
    EXPECT_EQ(4u, MoveInterface::getNumberOfEntities());
    for (int id = 2; id <= 5; ++id) {
        SCOPED_TRACE(id);
        EXPECT_EQ(-1, MoveInterface::getFormationIDFromEntityID(id));
        EXPECT_EQ(MoveCommand::IDLE, MoveInterface::getCurrentCommand(id)->mType);
    }
    callback->drawnTo.clear();
    run(0.1f, MoveReport::REPORT_INACTIVE);
    EXPECT_TRUE(callback->drawnTo.empty());
}

TEST_F(MovingGroup, AFollowOfTheLeaderOutsideTheGroupEndsAsALostTarget) {
    callback->positions[6] = Vec3<float>(2, 5, 0);
    MoveInterface::registerEntity(6, 0);
    ASSERT_TRUE(MoveInterface::setCommand(MoveCommandFollow(6, LEADER, -1.0f)));
    EXPECT_NO_THROW(run(0.2f, MoveReport::REPORT_INACTIVE));
    EXPECT_NE(MoveCommand::FOLLOW, MoveInterface::getCurrentCommand(6)->mType);
    EXPECT_EQ(callback->drawnTo.end(), callback->drawnTo.find(6));
}

TEST_F(Pursuit, CopiedParametersLeaveTheCommandsOwnValues) {
    stand(2, 3, 4, 5);
    auto configuredFlee = newBehaviour<MoveBehaviourInverseFlee>();
    configuredFlee->mEps = 5.0f;
    auto flee = newBehaviour<MoveBehaviourInverseFlee>();
    flee->init(MoveCommandPosition(Vec3<float>(4, 5, 0), 1, 2.0f));
    EXPECT_TRUE(flee->copyParameters(*configuredFlee));
    EXPECT_EQ(2.0f, flee->mEps);
    flee->mEpsFromCommand = false;
    EXPECT_TRUE(flee->copyParameters(*configuredFlee));
    EXPECT_EQ(5.0f, flee->mEps);

    auto configuredEvade = newBehaviour<MoveBehaviourInverseEvadeType>();
    configuredEvade->mConfiguredDistance = configuredEvade->mEvadeDistance = 7.0f;
    configuredEvade->mConfiguredType = configuredEvade->mEvadeType = 2;
    auto evade = newBehaviour<MoveBehaviourInverseEvadeType>();
    evade->init(MoveCommandEvade(1, 3, 4.0f));
    EXPECT_TRUE(evade->copyParameters(*configuredEvade));
    EXPECT_EQ(4.0f, evade->mEvadeDistance);
    EXPECT_EQ(3, evade->mEvadeType);
    EXPECT_EQ(7.0f, evade->mConfiguredDistance);
    callback->sensed = {2};
    EXPECT_TRUE(evade->rateSlice());  // still type 3 within 4: entity 2

    auto intercept = newBehaviour<MoveBehaviourInverseIntercept>();
    EXPECT_FALSE(intercept->copyParameters(*flee));
    EXPECT_EQ("source != nullptr\nError Message: copyParameters needs a behaviour of the same class",
              takeSingleAssertion());
}
