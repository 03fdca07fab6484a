/*
 * Checks how the three kinds of actuator combine the behaviours they hold. Scripted behaviours
 * return fixed statuses, velocities and ratings and write calls to the fixture's log, so a test
 * can compare both the result and the order of calls. An actuator is filled with addBehaviour,
 * bound to entity 1 with init and then asked through step or computeMotion. The plain kinds take
 * the motion from the first behaviour, while the inverse kind rates with all of them and drives
 * with the last. The movement's reports and the callback's calls are compared in the same way.
 */
#include "support/kitexception.h"
#include "support/testsupport.h"
#include "veskmove2/support/movementtest.h"
#include "veskmove2/support/scriptedbehaviours.h"

#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/veskmove2/actuator/actuatorinverse.h>
#include <vesk/veskmove2/actuator/actuatormovewithinertia.h>
#include <vesk/veskmove2/actuator/actuatormovewithoutinertia.h>
#include <vesk/veskmove2/entityinfo.h>
#include <vesk/veskmove2/entitymanager.h>
#include <vesk/veskmove2/inversemotionslice.h>
#include <vesk/veskmove2/movecommandwait.h>
#include <vesk/veskmove2/movement.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using VESK::Common::Exceptions::ArgumentException;
using VESK::Common::Math::Vec2;
using namespace VESK::VeskMove2;
using VeskTest::BehaviourScript;
using VeskTest::takeSingleAssertion;
using VeskTest::thrownMessage;

namespace {

// Entity 1 (maximum speed 2, acceleration 1, break 4) in a sub-step of 0.1 s; the scripted
// behaviours record their calls in `log`.
struct ActuatorOnSmallMesh : VeskTest::MovementOnSmallMesh {
    void SetUp() override {
        MovementOnSmallMesh::SetUp();
        entity = VeskTest::registerEntity(1, 0);
        movement->setStepClock(1000, 0.1f);
        callback->calls.clear();
    }

    // The log belongs to the fixture and outlives the actuators local to a test, so behaviours can
    // still record their deletion in it.
    BehaviourScript script(char const* name) {
        BehaviourScript result;
        result.name = name;
        result.log = &log;
        return result;
    }

    template <class A, class... Arguments>
    std::unique_ptr<A> make(Arguments... arguments) {
        return std::unique_ptr<A>(new (ResourceInterface::getInstance()->getResourceAllocator()) A(arguments...));
    }

    std::vector<std::string> reports() { return callback->takeReports(1); }

    std::vector<std::string> takeLog() {
        std::vector<std::string> result;
        result.swap(log);
        return result;
    }

    EntityInfo* entity = nullptr;
    std::vector<std::string> log;
    MoveCommandWait const command{500, 1};
};

}  // namespace

TEST_F(ActuatorOnSmallMesh, StepAnswersTheSmallestStatusOfAllItsBehaviours) {
    auto actuator = make<ActuatorMoveWithoutInertia>(entities);
    // With no behaviours there is no status to take the smallest of, and the answer is CONTINUE.
    EXPECT_EQ(MOVE_STATUS_CONTINUE, actuator->step(0.1f));
    // The smallest status stands last, so an actuator that answered with the first or stopped at
    // DONE would fail here.
    MoveStatus const statuses[] = {MOVE_STATUS_CONTINUE, MOVE_STATUS_DONE, MOVE_STATUS_NO_PATH};
    char const* const names[] = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i) {
        BehaviourScript s = script(names[i]);
        s.step = statuses[i];
        actuator->addBehaviour(VeskTest::scriptedBehaviour(s));
    }
    EXPECT_EQ(MOVE_STATUS_NO_PATH, actuator->step(0.1f));
    EXPECT_EQ((std::vector<std::string>{"step a", "step b", "step c"}), takeLog());
}

TEST_F(ActuatorOnSmallMesh, ClonesKeepTheBehavioursInOrderAndInitBindsThemAll) {
    auto prototype = make<ActuatorMoveWithInertia>(entities);
    prototype->addBehaviour(VeskTest::scriptedBehaviour(script("a")));
    prototype->addBehaviour(VeskTest::scriptedBehaviour(script("b")));
    // A value that differs from the entity ID of the command shows first that clone copies the
    // field and then that init overwrites it with 1.
    prototype->mEntityID = 7;
    std::unique_ptr<Actuator> clone(prototype->clone());
    ASSERT_NE(nullptr, dynamic_cast<ActuatorMoveWithInertia*>(clone.get()));
    EXPECT_EQ(7, static_cast<ActuatorMoveWithInertia*>(clone.get())->mEntityID);
    ASSERT_EQ(2u, clone->mBehaviours.size());
    EXPECT_EQ("a", static_cast<VeskTest::ScriptedBehaviour*>(clone->mBehaviours[0])->mScript.name);
    EXPECT_EQ("b", static_cast<VeskTest::ScriptedBehaviour*>(clone->mBehaviours[1])->mScript.name);
    EXPECT_NE(prototype->mBehaviours[0], clone->mBehaviours[0]);

    clone->init(command);
    EXPECT_EQ(entity, clone->mEntity);
    EXPECT_EQ(1, static_cast<ActuatorMoveWithInertia*>(clone.get())->mEntityID);
    for (MoveBehaviour* behaviour : clone->mBehaviours) {
        EXPECT_EQ(entity, behaviour->mEntity);
    }
    EXPECT_EQ("entityID: Can't initialize behaviour since entity 42 could not be found.",
              thrownMessage<ArgumentException>([&] { clone->init(MoveCommandWait(500, 42)); }));

    clone->release();
    EXPECT_TRUE(clone->mBehaviours.empty());
    // The log has had no entries until here, so neither cloning nor init records a call, and the
    // two deletions are the clone's own behaviours.
    EXPECT_EQ((std::vector<std::string>{"delete a", "delete b"}), takeLog());
}

TEST_F(ActuatorOnSmallMesh, CopyParametersAsksEveryPairAndNeedsAsManyBehaviours) {
    BehaviourScript refusing = script("a");
    // The refusal comes from the first pair, yet the second pair must still be copied; the overall
    // answer is false.
    refusing.copyAnswer = false;
    auto plain = make<ActuatorMoveWithoutInertia>(entities);
    plain->addBehaviour(VeskTest::scriptedBehaviour(refusing));
    plain->addBehaviour(VeskTest::scriptedBehaviour(script("b")));
    auto longer = make<ActuatorMoveWithoutInertia>(entities);
    for (char const* name : {"x", "y", "z"}) {
        longer->addBehaviour(VeskTest::scriptedBehaviour(script(name)));
    }
    takeLog();
    // The receiver has two behaviours and the source three: a pairs with x, b with y, and z is
    // left out.
    EXPECT_FALSE(plain->copyParameters(*longer));
    EXPECT_EQ((std::vector<std::string>{"copy a from x", "copy b from y"}), takeLog());

    // Three from two cannot be paired, so the call asserts and returns false before it copies a
    // single pair.
    EXPECT_FALSE(longer->copyParameters(*plain));
    EXPECT_EQ(
        "otherHasEveryBehaviour\nError Message: copyParameters needs an actuator with at least as many behaviours",
        takeSingleAssertion());
    EXPECT_TRUE(takeLog().empty());
}

TEST_F(ActuatorOnSmallMesh, WithoutBehavioursEveryKindStandsStillAndGoesOn) {
    std::vector<std::unique_ptr<Actuator>> actuators;
    actuators.push_back(make<ActuatorMoveWithoutInertia>(entities));
    actuators.push_back(make<ActuatorMoveWithInertia>(entities));
    actuators.push_back(make<ActuatorInverse>());
    for (auto& actuator : actuators) {
        actuator->init(command);
        // Starts away from zero, so that the test sees the velocity being set to zero and the
        // rotation being left alone.
        Vec2<float> velocity(3.0f, 4.0f);
        float rotation = 1.0f;
        EXPECT_EQ(MOVE_STATUS_CONTINUE, actuator->computeMotion(velocity, rotation));
        EXPECT_EQ(Vec2<float>(0.0f, 0.0f), velocity);
        EXPECT_EQ(1.0f, rotation);
    }
    // Only the inverse actuator asserts without behaviours; a single assertion over the three
    // kinds proves the other two stay silent.
    EXPECT_EQ("numBeh > 0\nError Message: no behaviours defined for this inverse actuator", takeSingleAssertion());
}

TEST_F(ActuatorOnSmallMesh, WithoutInertiaTheFirstBehavioursVelocityIsScaledToTheMaximumSpeed) {
    auto actuator = make<ActuatorMoveWithoutInertia>(entities);
    BehaviourScript first = script("a");
    // Velocities of behaviours are fractions of the maximum speed: 0.5 times 2 gives 1 and -0.25
    // times 2 gives -0.5.
    first.velocity = Vec2<float>(0.5f, -0.25f);
    first.motion = MOVE_STATUS_DONE;
    actuator->addBehaviour(VeskTest::scriptedBehaviour(first));
    actuator->addBehaviour(VeskTest::scriptedBehaviour(script("b")));
    actuator->init(command);
    actuator->mBehaviours[0]->mReportWanted = true;

    Vec2<float> velocity;
    float rotation = 0.0f;
    EXPECT_EQ(MOVE_STATUS_DONE, actuator->computeMotion(velocity, rotation));
    EXPECT_EQ(Vec2<float>(1.0f, -0.5f), velocity);
    EXPECT_EQ((std::vector<std::string>{"motion a"}), takeLog());  // later entries only step
    EXPECT_EQ(std::vector<std::string>{"20 5"}, reports());
}

TEST_F(ActuatorOnSmallMesh, WithInertiaTheVelocityChangesWithinTheAccelerationAndBreakLimits) {
    struct Case {
        char const* name;
        Vec2<float> current;
        Vec2<float> wanted;  // as a fraction of the maximum speed 2
        float stepLength;
        Vec2<float> expected;
    };
    // The change is bounded by the limit times the step. From rest the wanted speed is 1 * 2 = 2,
    // but 1 * 0.1 allows 0.1. Braking may take off 4 * 0.1 = 0.4, so 2 becomes 1.6 while 0.25
    // drops to 0 at once. A wanted (0.5, 0.025) means (1, 0.05), a change of 0.05 that fits into
    // 0.1. A step of 0 allows no change.
    Case const cases[] = {
        {"from rest: acceleration 1 for 0.1 s", Vec2<float>(0, 0), Vec2<float>(1, 0), 0.1f, Vec2<float>(0.1f, 0)},
        {"at the wanted velocity", Vec2<float>(2, 0), Vec2<float>(1, 0), 0.1f, Vec2<float>(2, 0)},
        {"braking to rest: break 4 for 0.1 s", Vec2<float>(2, 0), Vec2<float>(0, 0), 0.1f, Vec2<float>(1.6f, 0)},
        {"braking within the limit", Vec2<float>(0, 0.25f), Vec2<float>(0, 0), 0.1f, Vec2<float>(0, 0)},
        {"a small change at once", Vec2<float>(1, 0), Vec2<float>(0.5f, 0.025f), 0.1f, Vec2<float>(1, 0.05f)},
        {"no time to change", Vec2<float>(1, 0), Vec2<float>(0, 0), 0.0f, Vec2<float>(1, 0)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto actuator = make<ActuatorMoveWithInertia>(entities);
        BehaviourScript first = script("a");
        first.velocity = c.wanted;
        actuator->addBehaviour(VeskTest::scriptedBehaviour(first));
        actuator->init(command);
        // The limits are measured from the entity's current velocity, so a case has to set it
        // before computeMotion.
        entity->mVelocity = c.current;
        movement->setStepClock(1000, c.stepLength);
        Vec2<float> velocity;
        float rotation = 0.0f;
        EXPECT_EQ(MOVE_STATUS_CONTINUE, actuator->computeMotion(velocity, rotation));
        EXPECT_NEAR(c.expected.mX, velocity.mX, 1e-6f);
        EXPECT_NEAR(c.expected.mY, velocity.mY, 1e-6f);
    }

    // Once the entity has left the registry, its command ends.
    auto actuator = make<ActuatorMoveWithInertia>(entities);
    actuator->addBehaviour(VeskTest::scriptedBehaviour(script("a")));
    actuator->init(command);
    // init has already bound the actuator, so it is computeMotion that must notice the entity has
    // gone.
    entities->removeEntity(1);
    Vec2<float> velocity;
    float rotation = 0.0f;
    EXPECT_EQ(MOVE_STATUS_ENTITY_MISSING, actuator->computeMotion(velocity, rotation));
}

TEST_F(ActuatorOnSmallMesh, InverseRatesWithEveryBehaviourAndDrivesWithTheLast) {
    auto actuator = make<ActuatorInverse>();
    BehaviourScript avoiding = script("a");
    avoiding.rateAnswer = true;
    // Answers false to its rating, so it must leave no report even when one is wanted.
    BehaviourScript quiet = script("b");
    BehaviourScript driving = script("c");
    driving.rateAnswer = true;
    driving.velocity = Vec2<float>(0.6f, 0.8f);
    driving.motion = MOVE_STATUS_DONE;
    for (BehaviourScript const& s : {avoiding, quiet, driving}) {
        actuator->addBehaviour(VeskTest::scriptedInverseBehaviour(s));
    }
    // Gives the first behaviour a type of its own, so that its report "4 5" stands apart from the
    // driver's "19 5".
    actuator->mBehaviours[0]->mType = MoveBehaviourType::MBT_AVOID_ENTITY;
    actuator->init(command);

    struct Case {
        char const* name;
        bool reportsWanted[3];
        Vec2<float> velocity;  // the driving behaviour's
        std::vector<std::string> reports;
    };
    // With all wanted, a reports its rating, b rates false and reports nothing, and c reports its
    // rating and then its velocity: three entries. With a zero velocity c's second report falls
    // away and two remain.
    Case const cases[] = {
        {"no reports wanted", {false, false, false}, Vec2<float>(0.6f, 0.8f), {}},
        // A rating that answers true is reported with (0, 0); the driving behaviour's
        // velocity is reported when it is not zero.
        {"all wanted", {true, true, true}, Vec2<float>(0.6f, 0.8f), {"4 5", "19 5", "19 5"}},
        {"standing driver", {true, true, true}, Vec2<float>(0, 0), {"4 5", "19 5"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 3; ++i) {
            actuator->mBehaviours[i]->mReportWanted = c.reportsWanted[i];
        }
        static_cast<VeskTest::ScriptedInverseBehaviour*>(actuator->mBehaviours[2])->mScript.velocity = c.velocity;
        Vec2<float> velocity;
        float rotation = 0.0f;
        EXPECT_EQ(MOVE_STATUS_DONE, actuator->computeMotion(velocity, rotation));
        // Unlike the actuator without inertia, the inverse one hands the driver's velocity on
        // without scaling by the maximum speed: (0.6, 0.8) stays as it is.
        EXPECT_EQ(c.velocity, velocity);
        EXPECT_EQ((std::vector<std::string>{"rate a", "rate b", "rate c", "direction c"}), takeLog());
        EXPECT_EQ(c.reports, reports());
    }
}

TEST_F(ActuatorOnSmallMesh, InverseAlignsTheSliceWithTheVelocityOrElseTheRotation) {
    auto actuator = make<ActuatorInverse>();
    actuator->addBehaviour(VeskTest::scriptedInverseBehaviour(script("a")));
    actuator->init(command);
    // A quarter turn in radians, whose direction (cos, sin) is (0, 1), the reference expected when
    // the rotation is used.
    callback->rotations[1] = 1.5707964f;
    struct Case {
        Vec2<float> velocity;
        Vec2<float> reference;
        bool asksRotation;
    };
    // (3, 0) has length 3 and normalizes to (1, 0). With 0.009 the length is under 0.01, so the
    // direction of the velocity is not used and the rotation decides, as for a velocity of zero.
    Case const cases[] = {
        {Vec2<float>(3, 0), Vec2<float>(1, 0), false},
        {Vec2<float>(0.009f, 0), Vec2<float>(0, 1), true},  // below 0.01 the entity stands
        {Vec2<float>(0, 0), Vec2<float>(0, 1), true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.velocity.mX);
        entity->mVelocity = c.velocity;
        callback->calls.clear();
        Vec2<float> velocity;
        float rotation = 0.0f;
        actuator->computeMotion(velocity, rotation);
        EXPECT_NEAR(c.reference.mX, entity->mMotionSlice->mReference.mX, 1e-6f);
        EXPECT_NEAR(c.reference.mY, entity->mMotionSlice->mReference.mY, 1e-6f);
        EXPECT_EQ(c.asksRotation ? std::vector<std::string>{"getEntityRotation 1"} : std::vector<std::string>{},
                  callback->calls);
    }
}

TEST_F(ActuatorOnSmallMesh, InverseTakesOnlyInverseBehaviours) {
    auto actuator = make<ActuatorInverse>();
    actuator->addBehaviour(VeskTest::scriptedBehaviour(script("plain")));
    EXPECT_EQ("behaviour->isInverse()\nError Message: actuator inverse can only use inverse move behaviours",
              takeSingleAssertion());
    // addBehaviour takes ownership even of what it refuses: the plain behaviour is deleted, so the
    // caller must not use or delete it afterwards.
    EXPECT_TRUE(actuator->mBehaviours.empty());
    EXPECT_EQ(std::vector<std::string>{"delete plain"}, takeLog());

    // An inverse behaviour asked for a plain motion answers INVALID.
    std::unique_ptr<MoveBehaviour> inverse(VeskTest::scriptedInverseBehaviour(script("inverse")));
    EXPECT_TRUE(inverse->isInverse());
    // Values other than zero show that the refused call leaves both outputs untouched.
    Vec2<float> velocity(1, 1);
    float rotation = 2.0f;
    EXPECT_EQ(MOVE_STATUS_INVALID, inverse->computeMotion(velocity, rotation));
    EXPECT_EQ("false\nError Message: not use inverse behaviours for normal actuators", takeSingleAssertion());
    EXPECT_EQ(Vec2<float>(1, 1), velocity);
    EXPECT_EQ(2.0f, rotation);
}
