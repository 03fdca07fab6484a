/*
 * Chooses a direction by letting inverse behaviours rate one motion slice that belongs to the
 * entity. Each computeMotion first turns the slice to the entity's heading, then lets the
 * behaviours rate it in list order, and last asks the final behaviour for the velocity and
 * rotation. That makes the order of addBehaviour calls matter: the behaviour added last drives.
 * The casts to the inverse class rely on addBehaviour refusing other classes.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/veskmove2/actuator/actuatorinverse.h>
#include <vesk/veskmove2/callback.h>
#include <vesk/veskmove2/entityinfo.h>
#include <vesk/veskmove2/gameinterface.h>
#include <vesk/veskmove2/inversemotionslice.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourinverse.h>

#include <cmath>

#include "libraryresources.h"

namespace VESK {
namespace VeskMove2 {

using Common::Math::Vec2;

namespace {

// Below this squared speed the entity counts as standing, and its heading is its rotation.
constexpr float STANDING_SPEED_SQUARED = 0.0001f;

}  // namespace

ActuatorInverse::ActuatorInverse() = default;

ActuatorInverse::~ActuatorInverse() = default;

void ActuatorInverse::init(MoveCommand const& command) {
    std::size_t const numBeh = mBehaviours.size();
    VESK_ASSERT(numBeh > 0, "no behaviours defined for this inverse actuator");
    Actuator::init(command);
}

MoveStatus ActuatorInverse::computeMotion(Vec2<float>& velocity, float& rotation) {
    if (!canComputeMotion(velocity)) {
        return MOVE_STATUS_CONTINUE;
    }
    Vec2<float> heading = mEntity->mVelocity;
    // A speed of 0.005 squares to 0.000025 and counts as standing, so the host's rotation, in
    // radians, gives the heading; 0.02 squares to 0.0004 and keeps the velocity's direction.
    if (heading.lengthSquared() < STANDING_SPEED_SQUARED) {
        float const current = mGameInterface->getCallback()->getEntityRotation(mEntity->mEntityID);
        heading = Vec2<float>(std::cos(current), std::sin(current));
    }
    heading.normalize();
    InverseMotionSlice* slice = mEntity->mMotionSlice;
    slice->realign(heading);

    // Only inverse behaviours are ever added.
    for (MoveBehaviour* behaviour : mBehaviours) {
        // The driving behaviour rates here too, so it can send two reports in one call: this one
        // with zero velocity and a second with the chosen velocity.
        if (static_cast<MoveBehaviourInverse*>(behaviour)->rateSlice() && behaviour->mReportWanted) {
            sendReport(behaviour->createReport(Vec2<float>(0.0f, 0.0f)));
        }
    }
    MoveBehaviourInverse* driving = static_cast<MoveBehaviourInverse*>(mBehaviours.back());
    MoveStatus const status = driving->computeDirection(velocity, rotation, slice);
    if (velocity != Vec2<float>(0.0f, 0.0f) && driving->mReportWanted) {
        sendReport(driving->createReport(velocity));
    }
    return status;
}

Actuator* ActuatorInverse::clone() const {
    ActuatorInverse* copy = newFromResources<ActuatorInverse>();
    return copy == nullptr ? nullptr : withClonedBehaviours(copy);
}

void ActuatorInverse::addBehaviour(MoveBehaviour* behaviour) {
    // Null goes to the base method for its assertion, since the check below would dereference it.
    if (behaviour == nullptr) {
        Actuator::addBehaviour(behaviour);
        return;
    }
    // The actuator calls the inverse operations of its entries, so it checks the class too.
    bool const isInverse = behaviour->isInverse() && dynamic_cast<MoveBehaviourInverse*>(behaviour) != nullptr;
    VESK_ASSERT_COND(isInverse, "behaviour->isInverse()", "actuator inverse can only use inverse move behaviours");
    if (!isInverse) {
        // The caller has handed the behaviour over, so a refused one is deleted here and its
        // pointer is invalid afterwards.
        delete behaviour;
        return;
    }
    Actuator::addBehaviour(behaviour);
}

}  // namespace VeskMove2
}  // namespace VESK
