#include "support/kitexception.h"
#include "support/testsupport.h"
#include "veskmove2/support/courtyard.h"
#include "veskmove2/support/xmldocument.h"

#include <vesk/common/container/vector.h>
#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/common/library.h>
#include <vesk/veskmove2/entityinfo.h>
#include <vesk/veskmove2/entitymanager.h>
#include <vesk/veskmove2/formation/formationcircle.h>
#include <vesk/veskmove2/inversemotionslice.h>
#include <vesk/veskmove2/leaderinfo.h>
#include <vesk/veskmove2/movebehaviour/movebehaviouridle.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourinversefollowpath.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourinversefollowpathandwait.h>
#include <vesk/veskmove2/movebehaviour/progresswatch.h>
#include <vesk/veskmove2/movecommandfollow.h>
#include <vesk/veskmove2/movecommandposition.h>
#include <vesk/veskmove2/movement.h>
#include <vesk/veskmove2/pathmanager/pathmanager.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using VESK::Common::Exceptions::ArgumentException;
using VESK::Common::Math::Vec2;
using VESK::Common::Math::Vec3;
using namespace VESK::VeskMove2;
using VeskTest::newBehaviour;
using VeskTest::takeSingleAssertion;
using VeskTest::thrownMessage;

namespace {

float const PI = 3.1415927f;
Vec3<float> const EAST_GOAL(18, 5, 0);

// Entity 1 stands in W_MID at (2, 5) facing +x; its paths are searched on the courtyard
// with the path manager's default configuration, reached distance 2.
struct FollowPath : VeskTest::MovementOnCourtyard {
    void SetUp() override {
        MovementOnCourtyard::SetUp();
        paths = movement->getPathManager();
        entity = VeskTest::registerEntity(1, 0);
        place(1, 2, 5);
        follow = newBehaviour<MoveBehaviourInverseFollowPath>();
        follow->mEps = 2.0f;
    }

    int state() { return paths->getPathInfo(follow->mPathID)->mState; }

    // Replaces the answer to the behaviour's request by a found path through `points`, each
    // with its remaining cost.
    void answer(std::vector<std::pair<Vec3<float>, float>> const& points) {
        PathInfo* path = paths->getPathInfo(follow->mPathID);
        path->mSegments.clear();
        for (auto const& point : points) {
            path->mSegments.push_back(PathSegment{point.first, VESK::Map::GlobalNodeID::INVALID_NODEID, point.second});
        }
        path->mNumSegments = static_cast<uint32_t>(points.size());
        path->mState = PATH_FOUND;
    }

    void TearDown() override {
        follow.reset();  // before the path manager goes
        MovementOnCourtyard::TearDown();
    }

    PathManager* paths = nullptr;
    EntityInfo* entity = nullptr;
    std::unique_ptr<MoveBehaviourInverseFollowPath> follow;
};

// Leader 10 (type 5) at (4, 5) facing +x leads members 2 and 3 (type 0, FOLLOW mapped to
// idle) in a circle of radius 3: their slots lie at (4, 8) and (4, 2), where they stand.
// The leader's behaviour has reached distance 2 and tolerance 1.
struct FollowPathAndWait : VeskTest::MovementOnCourtyard {
    void SetUp() override {
        MovementOnCourtyard::SetUp();
        circle.mRadius = 3.0f;
        VeskTest::mapCommand<MoveBehaviourIdle>(0, MoveCommand::FOLLOW);
        VeskTest::mapCommand(5, MoveCommand::IDLE, VeskTest::newIdleActuator());
        VeskTest::registerEntity(2, 0);
        VeskTest::registerEntity(3, 0);
        VESK::Common::Container::Vector<int> members(VESK::Common::Library::getTempAlloc());
        members.push_back(2);
        members.push_back(3);
        ASSERT_TRUE(entities->registerFormation(10, 5, &circle, members));
        leader = static_cast<LeaderInfo*>(entities->getEntity(10));
        place(10, 4, 5);
        place(2, 4, 8);
        place(3, 4, 2);
        wait = newBehaviour<MoveBehaviourInverseFollowPathAndWait>();
        wait->mEps = 2.0f;
        wait->mTolerance = 1.0f;
    }

    void TearDown() override {
        wait.reset();
        MovementOnCourtyard::TearDown();
    }

    // The length of the velocity of one sub-step once the path is there.
    float speed() {
        Vec2<float> velocity(0, 0);
        float rotation = 0.0f;
        EXPECT_EQ(MOVE_STATUS_CONTINUE, wait->computeDirection(velocity, rotation, leader->mMotionSlice));
        return velocity.length();
    }

    VESK::VeskMove2::FormationCircle circle;
    LeaderInfo* leader = nullptr;
    std::unique_ptr<MoveBehaviourInverseFollowPathAndWait> wait;
};

}  // namespace

TEST_F(FollowPath, StandsStillUntilThePathArrivesThenHeadsForTheFarthestPointInReach) {
    EXPECT_EQ(MoveBehaviourType::MBT_FOLLOW_PATH, follow->mType);
    follow->init(MoveCommandPosition(EAST_GOAL, 1, -1.0f));
    EXPECT_EQ(follow->mPathID, entity->mPathID);
    EXPECT_EQ(PATH_PENDING, state());
    EXPECT_EQ(EAST_GOAL, follow->mGoal);

    // No target yet: nothing is blocked, nothing moves.
    EXPECT_EQ(MOVE_STATUS_CONTINUE, follow->step(2.0f));
    EXPECT_EQ(0.0f, follow->mBlockedTime);
    EXPECT_TRUE(follow->rateSlice());
    Vec2<float> velocity(0, 0);
    float rotation = 0.3f;
    EXPECT_EQ(MOVE_STATUS_CONTINUE, follow->computeDirection(velocity, rotation, entity->mMotionSlice));
    EXPECT_EQ(Vec2<float>(0, 0), velocity);
    EXPECT_EQ(0.3f, rotation);

    // The path goes north of the hole: (2, 5) (4, 7) (8, 8.5) (12, 8.5) (16, 7) (18, 5). From
    // (2, 5) the line to (12, 8.5) passes above the hole's corner; the one to (16, 7) does not.
    paths->update(1000);
    ASSERT_EQ(PATH_FOUND, state());
    VeskTest::clearSlice(*entity->mMotionSlice);
    EXPECT_EQ(MOVE_STATUS_CONTINUE, follow->computeDirection(velocity, rotation, entity->mMotionSlice));
    EXPECT_EQ(3, follow->mCurrentIndex);
    EXPECT_EQ(Vec3<float>(12, 8.5f, 0), follow->mTarget.mPosition);
    Vec2<float> way(10, 3.5f);
    way.normalize();
    EXPECT_NEAR(way.mX, velocity.mX, 1e-6f);
    EXPECT_NEAR(way.mY, velocity.mY, 1e-6f);
    EXPECT_NEAR(std::atan2(3.5f, 10.0f), rotation, 1e-6f);
}

TEST_F(FollowPath, RatesTheHalfOfTheSliceThatFacesAwayFromItsWay) {
    follow->init(MoveCommandPosition(Vec3<float>(2, 9, 0), 1, -1.0f));  // straight up
    paths->update(1000);
    VeskTest::clearSlice(*entity->mMotionSlice);
    EXPECT_TRUE(follow->rateSlice());
    // The way is cell 4: cells 8 to 15 and 0 cost 10 more.
    EXPECT_EQ("10 0 0 0 0 0 0 0 10 10 10 10 10 10 10 10", VeskTest::sliceCells(*entity->mMotionSlice));
    // The status of the sub-step is computed once: moving the entity now changes nothing.
    place(1, 2, 8);
    Vec2<float> velocity(0, 0);
    float rotation = 0.0f;
    EXPECT_EQ(MOVE_STATUS_CONTINUE, follow->computeDirection(velocity, rotation, entity->mMotionSlice));
    EXPECT_EQ(Vec2<float>(0, 1), velocity);
    EXPECT_NEAR(PI / 2, rotation, 1e-6f);
    // The next sub-step sees it within reach of the goal.
    EXPECT_FALSE(follow->rateSlice());
    EXPECT_EQ(MOVE_STATUS_DONE, follow->computeDirection(velocity, rotation, entity->mMotionSlice));
}

TEST_F(FollowPath, FinishesOnlyWithinReachOfTheLastPointOfAStraightPath) {
    place(1, 1, 1);
    follow->init(MoveCommandPosition(Vec3<float>(7, 9, 0), 1, -1.0f));
    paths->update(1000);
    ASSERT_EQ(4u, paths->getPathInfo(follow->mPathID)->mNumSegments);
    Vec2<float> velocity(0, 0);
    float rotation = 0.0f;
    // Every point of the path lies in straight reach inside the west part: the last at once.
    EXPECT_EQ(MOVE_STATUS_CONTINUE, follow->computeDirection(velocity, rotation, entity->mMotionSlice));
    EXPECT_EQ(3, follow->mCurrentIndex);
    EXPECT_NE(Vec2<float>(0, 0), velocity);

    place(1, 6.5f, 8);  // 1.12 from (7, 9)
    velocity = Vec2<float>(0, 0);
    EXPECT_FALSE(follow->rateSlice());
    EXPECT_EQ(MOVE_STATUS_DONE, follow->computeDirection(velocity, rotation, entity->mMotionSlice));
    EXPECT_EQ(Vec2<float>(0, 0), velocity);
    EXPECT_EQ(Vec2<float>(0, 0), follow->mWantedDirection);
}

TEST_F(FollowPath, PassesAPointWithinReachWhenVeryCloseOrWhenTheNextOneIsInSight) {
    struct Case {
        char const* name;
        float x;
        Vec3<float> next;
        float nextRemaining;
        int index;
    };
    // From (6.6, 5) the point (7, 5) is 0.4 away (0.16 <= 0.1 x 2); from (6, 5) it is 1 away.
    // (13, 5) lies behind the hole; (7, 8) is in sight, but too dear for the look-ahead.
    for (Case const& c : {Case{"0.4, next hidden", 6.6f, Vec3<float>(13, 5, 0), 6.0f, 1},
                          Case{"1.0, next hidden", 6.0f, Vec3<float>(13, 5, 0), 6.0f, 0},
                          Case{"1.0, next in sight", 6.0f, Vec3<float>(7, 8, 0), 100.0f, 1}}) {
        SCOPED_TRACE(c.name);
        place(1, c.x, 5);
        follow->init(MoveCommandPosition(EAST_GOAL, 1, -1.0f));
        answer({{Vec3<float>(7, 5, 0), 11.0f}, {c.next, c.nextRemaining}, {EAST_GOAL, 0.0f}});
        follow->mBlockedTime = 0.7f;
        EXPECT_TRUE(follow->rateSlice());
        EXPECT_EQ(c.index, follow->mCurrentIndex);
        EXPECT_EQ(c.index == 1 ? 0.0f : 0.7f, follow->mBlockedTime);
        // Still heading for the point it has just passed.
        EXPECT_EQ(Vec2<float>(1, 0), follow->mWantedDirection);
        Vec2<float> velocity;
        float rotation = 0.0f;
        follow->computeDirection(velocity, rotation, entity->mMotionSlice);
    }
}

TEST_F(FollowPath, EndsWithNoPathWhenTheGoalCannotBeReached) {
    for (Vec3<float> goal : {Vec3<float>(26, 4, 0), Vec3<float>(10, 5, 0)}) {  // the island, the hole
        SCOPED_TRACE(goal.mX);
        follow->init(MoveCommandPosition(goal, 1, -1.0f));
        int const pathID = follow->mPathID;
        paths->update(100000);
        EXPECT_FALSE(follow->rateSlice());
        EXPECT_EQ(nullptr, paths->getPathInfo(pathID));  // removed when the failure was seen
        EXPECT_EQ(-1, entity->mPathID);
        Vec2<float> velocity(0, 0);
        float rotation = 0.0f;
        EXPECT_EQ(MOVE_STATUS_NO_PATH, follow->computeDirection(velocity, rotation, entity->mMotionSlice));
        EXPECT_EQ(Vec2<float>(0, 0), velocity);
    }
}

TEST_F(FollowPath, PlansAgainAfterItsLineHasBeenBlockedForMoreThanASecond) {
    follow->init(MoveCommandPosition(EAST_GOAL, 1, -1.0f));
    paths->update(1000);
    Vec2<float> velocity;
    float rotation = 0.0f;
    follow->computeDirection(velocity, rotation, entity->mMotionSlice);
    ASSERT_EQ(Vec3<float>(12, 8.5f, 0), follow->mTarget.mPosition);

    place(1, 6, 5);  // the hole lies between the entity and (12, 8.5)
    EXPECT_EQ(MOVE_STATUS_CONTINUE, follow->step(0.5f));
    EXPECT_EQ(MOVE_STATUS_CONTINUE, follow->step(0.5f));  // 1.0 s: not yet
    EXPECT_EQ(1.0f, follow->mBlockedTime);
    EXPECT_EQ(PATH_FOUND, state());
    follow->mCurrentIndex = 2;
    EXPECT_EQ(MOVE_STATUS_CONTINUE, follow->step(0.25f));
    EXPECT_EQ(PATH_PENDING, state());
    EXPECT_EQ(follow->mPathID, entity->mPathID);
    EXPECT_EQ(0.0f, follow->mBlockedTime);
    EXPECT_EQ(0, follow->mCurrentIndex);
    EXPECT_EQ(Vec3<float>(12, 8.5f, 0), follow->mTarget.mPosition);  // until the new path arrives

    // While the new path is pending the line is not watched.
    follow->mBlockedTime = 0.9f;
    place(1, 6, 7.5f);  // in the clear, a step away: no jump of the host's hand
    follow->step(0.5f);
    EXPECT_EQ(0.0f, follow->mBlockedTime);
    // The new path starts where the entity stood.
    paths->update(1000);
    PathSegment first;
    ASSERT_TRUE(paths->getPathSegment(follow->mPathID, 0, first));
    EXPECT_EQ(Vec3<float>(6, 5, 0), first.mPosition);
}

TEST_F(FollowPath, KeepsTheSearchUnderWayTowardTheSameGoalWhenItWouldPlanAgain) {
    // A search that needs more than one update's budget must not be started again each time
    // the line stays blocked: it would never finish.
    follow->init(MoveCommandPosition(EAST_GOAL, 1, -1.0f));
    paths->update(1000);
    Vec2<float> velocity;
    float rotation = 0.0f;
    follow->computeDirection(velocity, rotation, entity->mMotionSlice);
    ASSERT_EQ(Vec3<float>(12, 8.5f, 0), follow->mTarget.mPosition);
    place(1, 4, 5);
    follow->step(0.5f);
    place(1, 6, 5);  // the hole lies between the entity and (12, 8.5)
    for (int k = 0; k < 3; ++k) {
        follow->step(0.5f);
    }
    ASSERT_EQ(PATH_PENDING, state());  // planned again from (6, 5)
    int const pathID = follow->mPathID;
    place(1, 6, 4);  // still blocked, a step away
    for (int k = 0; k < 3; ++k) {
        follow->step(0.5f);
    }
    follow->repath(EAST_GOAL + Vec3<float>(0, 1, 0));  // within the reached distance: the same goal
    EXPECT_EQ(pathID, follow->mPathID);
    paths->update(1000);
    PathSegment first;
    ASSERT_TRUE(paths->getPathSegment(follow->mPathID, 0, first));
    EXPECT_EQ(Vec3<float>(6, 5, 0), first.mPosition);  // the search asked for first

    // Another goal is another plan: from where the entity stands now.
    follow->repath(EAST_GOAL);
    follow->repath(Vec3<float>(18, 9, 0));
    paths->update(1000);
    ASSERT_TRUE(paths->getPathSegment(follow->mPathID, 0, first));
    EXPECT_EQ(Vec3<float>(6, 4, 0), first.mPosition);
    PathSegment last;
    ASSERT_TRUE(paths->getPathSegment(follow->mPathID, paths->getPathInfo(follow->mPathID)->mNumSegments - 1, last));
    EXPECT_EQ(Vec3<float>(18, 9, 0), last.mPosition);
}

TEST_F(FollowPath, FollowsThePathsLegWhenThePointPassedLeavesTheNextOutOfStraightReach) {
    // The point (7.9, 7.2) is passed from (7.9, 6.8) without a line test (0.16 <= 0.1 x 2),
    // though the entity has not yet come round the hole's corner (8, 7): the straight line to
    // (12.5, 7.3) runs into the hole, the path's leg above it does not.
    follow->init(MoveCommandPosition(Vec3<float>(12.5f, 7.3f, 0), 1, -1.0f));
    paths->update(1000);
    place(1, 7.9f, 6.8f);
    answer({{Vec3<float>(7.9f, 6.8f, 0), 15.0f}, {Vec3<float>(7.9f, 7.2f, 0), 14.6f}, {Vec3<float>(12.5f, 7.3f, 0), 10.0f}});
    Vec2<float> velocity;
    float rotation = 0.0f;
    follow->computeDirection(velocity, rotation, entity->mMotionSlice);
    ASSERT_EQ(2, follow->mCurrentIndex);
    follow->computeDirection(velocity, rotation, entity->mMotionSlice);
    EXPECT_EQ(Vec3<float>(12.5f, 7.3f, 0), follow->mTarget.mPosition);
    // Toward the leg's point 2 m on from the point passed, (9.9, 7.24), not the target.
    Vec2<float> aim(9.9f - 7.9f, 7.2435f - 6.8f);
    aim.normalize();
    EXPECT_NEAR(aim.mX, follow->mWantedDirection.mX, 0.01f);
    EXPECT_NEAR(aim.mY, follow->mWantedDirection.mY, 0.01f);
}

TEST_F(FollowPath, PlansAgainOnceWhenItGetsNowhereAndThenGivesUpSayingWhy) {
    follow->init(MoveCommandPosition(EAST_GOAL, 1, -1.0f));
    paths->update(1000);
    // One sub-step as the actuator runs it; the entity stays at (2, 5), its line clear.
    auto subStep = [&](float dt) {
        MoveStatus const status = follow->step(dt);
        Vec2<float> velocity(0, 0);
        float rotation = 0.0f;
        follow->computeDirection(velocity, rotation, entity->mMotionSlice);
        return status;
    };
    float const dt = 0.5f;
    int const stall = static_cast<int>(ProgressWatch::STALL_SECONDS / dt);
    EXPECT_EQ(MOVE_STATUS_CONTINUE, subStep(dt));  // finds its target: the watch looks from the next
    EXPECT_EQ(MOVE_STATUS_CONTINUE, subStep(dt));  // the first look takes the measures
    for (int k = 0; k < stall - 1; ++k) {
        ASSERT_EQ(MOVE_STATUS_CONTINUE, subStep(dt)) << k;
        ASSERT_EQ(PATH_FOUND, state()) << k;
    }
    // STALL_SECONDS without progress: a new path from where it stands.
    EXPECT_EQ(MOVE_STATUS_CONTINUE, subStep(dt));
    EXPECT_EQ(PATH_PENDING, state());
    EXPECT_EQ(VESK::VeskMove2::END_REASON_NONE, entity->mEndReason);
    paths->update(1000);
    PathSegment first;
    ASSERT_TRUE(paths->getPathSegment(follow->mPathID, 0, first));
    EXPECT_EQ(Vec3<float>(2, 5, 0), first.mPosition);
    // As long again on the new path, still without progress: the walk is given up.
    EXPECT_EQ(MOVE_STATUS_CONTINUE, subStep(dt));  // finds its target on the new path
    for (int k = 0; k < stall - 1; ++k) {
        ASSERT_EQ(MOVE_STATUS_CONTINUE, subStep(dt)) << k;
    }
    EXPECT_EQ(MOVE_STATUS_NO_PATH, subStep(dt));
    EXPECT_EQ(VESK::VeskMove2::END_NO_PROGRESS, entity->mEndReason);

    // Walking along the path, however slowly, is progress: the walk goes on.
    follow->init(MoveCommandPosition(EAST_GOAL, 1, -1.0f));
    paths->update(1000);
    for (int k = 0; k < 4 * stall; ++k) {
        float const walked = 0.025f * static_cast<float>(k);  // 0.05 m/s toward (4, 7)
        place(1, 2 + walked, 5 + walked);
        ASSERT_EQ(MOVE_STATUS_CONTINUE, subStep(dt)) << k;
    }
    EXPECT_EQ(PATH_FOUND, state());
}

TEST_F(FollowPath, TakesTheReachedDistanceOfTheCommandOverTheConfiguredOne) {
    auto configured = newBehaviour<MoveBehaviourInverseFollowPath>();
    configured->mEps = 3.0f;
    configured->mRepathTime = 0.8f;
    follow->init(MoveCommandPosition(EAST_GOAL, 1, 0.5f));
    EXPECT_TRUE(follow->copyParameters(*configured));
    EXPECT_EQ(0.5f, follow->mEps);
    EXPECT_EQ(0.8f, follow->mRepathTime);
    follow->init(MoveCommandPosition(EAST_GOAL, 1, -1.0f));
    EXPECT_TRUE(follow->copyParameters(*configured));
    EXPECT_EQ(3.0f, follow->mEps);

    std::unique_ptr<MoveBehaviour> copy(follow->clone());
    auto const& cloned = static_cast<MoveBehaviourInverseFollowPath const&>(*copy);
    EXPECT_EQ(3.0f, cloned.mEps);
    EXPECT_EQ(-1, cloned.mPathID);  // the path stays with its owner
    EXPECT_EQ(entity, cloned.mEntity);

    auto unset = newBehaviour<MoveBehaviourInverseFollowPath>();
    unset->init(MoveCommandPosition(EAST_GOAL, 1, -1.0f));
    EXPECT_EQ(
        "mEps != -1.0f\nError Message: reached_distance (mEps) not set. Set it either in the config file or directly "
        "in "
        "the command",
        takeSingleAssertion());
}

TEST_F(FollowPath, RemovesItsPathOnReleaseAndDestructionOnlyWhileThePathManagerHoldsIt) {
    follow->init(MoveCommandPosition(EAST_GOAL, 1, -1.0f));
    int const pathID = follow->mPathID;
    follow->release();
    EXPECT_EQ(nullptr, paths->getPathInfo(pathID));
    EXPECT_EQ(-1, entity->mPathID);

    follow->init(MoveCommandPosition(EAST_GOAL, 1, -1.0f));
    paths->removePath(follow->mPathID);
    follow.reset();  // nothing to remove, nothing thrown
    EXPECT_EQ(-1, entity->mPathID);
}

TEST_F(FollowPath, ACommandOfAnotherTypeFinishesInTheFirstSubStep) {
    follow->init(MoveCommandFollow(1, 2, 1.0f));
    EXPECT_EQ("commandTypeExpected\nError Message: unexpected command type 3", takeSingleAssertion());
    EXPECT_EQ(-1, follow->mPathID);
    EXPECT_EQ(MOVE_STATUS_CONTINUE, follow->step(0.1f));
    EXPECT_FALSE(follow->rateSlice());
    Vec2<float> velocity(0, 0);
    float rotation = 0.0f;
    EXPECT_EQ(MOVE_STATUS_DONE, follow->computeDirection(velocity, rotation, entity->mMotionSlice));
}

TEST_F(FollowPath, WithoutASearchConfigurationEveryLineIsBlocked) {
    place(1, 1, 1);
    follow->init(MoveCommandPosition(Vec3<float>(7, 9, 0), 1, -1.0f));
    paths->update(1000);
    entity->mSearchConfig = VESK::Map::Path::CompiledSearchConfigPtr();
    EXPECT_TRUE(follow->rateSlice());
    EXPECT_EQ("searchConfig != NULL\nError Message: the entity has no search configuration", takeSingleAssertion());
    // No jump to the end: only the start point, passed for standing on it.
    EXPECT_EQ(1, follow->mCurrentIndex);
}

TEST_F(FollowPath, ReadsItsKeysInOrder) {
    struct Case {
        char const* keys;
        bool wait;
        bool result;
        float eps;
        float tolerance;
        float slowDown;
        char const* assertion;
    };
    Case const cases[] = {
        {"<report_wanted>1</report_wanted><point_reached_distance>2.5</point_reached_distance>", false, true, 2.5f, 0,
         0, nullptr},
        {"<report_wanted>1</report_wanted>", false, false, -1.0f, 0, 0,
         "In 'parameters' the tag 'point_reached_distance' is required !"},
        {"<point_reached_distance>1</point_reached_distance><tolerance>0.5</tolerance><max_break>0.7</max_break>", true,
         true, 1.0f, 0.5f, 0.7f, nullptr},
        {"<tolerance>0.5</tolerance><max_break>0.7</max_break>", true, true, -1.0f, 0.5f, 0.7f,
         "In 'parameters' the tag 'point_reached_distance' is required !"},
        {"<point_reached_distance>1</point_reached_distance><max_break>0.7</max_break><tolerance>0.5</tolerance>", true,
         true, 1.0f, -1.0f, 0.7f, nullptr},  // a key out of order is not seen
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.keys);
        VeskTest::XMLDocument document(std::string("<parameters>") + c.keys + "</parameters>");
        auto waiting = newBehaviour<MoveBehaviourInverseFollowPathAndWait>();
        auto plain = newBehaviour<MoveBehaviourInverseFollowPath>();
        MoveBehaviourInverseFollowPath& read = c.wait ? *waiting : *plain;
        EXPECT_EQ(c.result, read.initFromXML(document.root()));
        EXPECT_EQ(c.eps, read.mEps);
        if (c.wait) {
            EXPECT_EQ(c.tolerance, waiting->mTolerance);
            EXPECT_EQ(c.slowDown, waiting->mSlowDownFactor);
        }
        EXPECT_EQ(c.assertion == nullptr ? "" : std::string("\nError Message: ") + c.assertion,
                  c.assertion == nullptr ? "" : takeSingleAssertion());
    }
}

TEST_F(FollowPathAndWait, SlowsTheLeaderWhileItsMembersLagBehindTheirSlots) {
    wait->init(MoveCommandPosition(EAST_GOAL, 10, -1.0f));
    // Before the path arrives the leader stands, facing π/2.
    Vec2<float> velocity(0, 0);
    float rotation = 0.0f;
    EXPECT_EQ(MOVE_STATUS_CONTINUE, wait->computeDirection(velocity, rotation, leader->mMotionSlice));
    EXPECT_EQ(Vec2<float>(0, 0), velocity);
    EXPECT_NEAR(PI / 2, rotation, 1e-6f);
    movement->getPathManager()->update(1000);

    struct Case {
        float lagSquared;  // member 2's squared distance from its slot; member 3 stands in its own
        float speed;
    };
    for (Case const& c : {Case{0.0f, 1.0f}, Case{2.0002f, 0.975f}, Case{4.0f, 0.9f}, Case{50.0f, 0.9f}}) {
        SCOPED_TRACE(c.lagSquared);
        place(2, 4 + std::sqrt(c.lagSquared), 8);
        EXPECT_NEAR(c.speed, speed(), 1e-4f);
    }
    // A tolerance of 0 slows down fully at any lag.
    wait->mTolerance = 0.0f;
    place(2, 4.1f, 8);
    EXPECT_NEAR(0.9f, speed(), 1e-6f);
    // Without members there is nothing to wait for.
    leader->removeMember(2);
    leader->removeMember(3);
    EXPECT_NEAR(1.0f, speed(), 1e-6f);
}

TEST_F(FollowPathAndWait, StartsOnlyOnALeaderWhoseMembersTakeTheirSlotsAnew) {
    leader->mSlots[0].mMemberID = 99;
    wait->init(MoveCommandPosition(EAST_GOAL, 10, -1.0f));
    EXPECT_EQ(2, leader->mSlots[0].mMemberID);

    auto unset = newBehaviour<MoveBehaviourInverseFollowPathAndWait>();
    unset->mEps = 2.0f;
    unset->init(MoveCommandPosition(EAST_GOAL, 10, -1.0f));
    EXPECT_EQ("mTolerance>= .0f\nError Message: tolerance parameter not set in configuration file",
              takeSingleAssertion());

    EXPECT_EQ("entityID: Entity 2 is no virtual leader",
              thrownMessage<ArgumentException>([&] { wait->init(MoveCommandPosition(EAST_GOAL, 2, -1.0f)); }));

    // A record that is no longer a leader ends the command.
    wait->init(MoveCommandPosition(EAST_GOAL, 10, -1.0f));
    movement->getPathManager()->update(1000);
    leader->mIsLeader = false;
    Vec2<float> velocity;
    float rotation = 0.0f;
    EXPECT_EQ(MOVE_STATUS_NOT_LEADER, wait->computeDirection(velocity, rotation, leader->mMotionSlice));
    leader->mIsLeader = true;
}
