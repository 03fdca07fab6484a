/*
 * Steers an entity towards a point ahead of a moving target, so that it cuts the target off
 * instead of trailing it. rateSlice works out the wanted direction and a status, and
 * computeDirection turns these into a velocity that fits the free cells of the slice. The two
 * share mStatus and mWantedDirection, so rateSlice has to run before computeDirection in a step. A
 * command of the wrong type is remembered in init and ends the behaviour through step.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/veskmove2/entityinfo.h>
#include <vesk/veskmove2/entitymanager.h>
#include <vesk/veskmove2/inversemotionslice.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourinverseintercept.h>
#include <vesk/veskmove2/movecommandintercept.h>
#include <vesk/veskmove2/movement.h>
#include <vesk/veskmove2/upaxis.h>

#include <cfloat>
#include <cmath>

#include "libraryresources.h"
#include "movebehaviour/behaviourparameters.h"
#include "movebehaviour/steeringhelpers.h"

namespace VESK {
namespace VeskMove2 {

using Common::Math::Vec2;
using Common::Math::Vec3;

MoveBehaviourInverseIntercept::MoveBehaviourInverseIntercept()
    : MoveBehaviourInverse(MoveBehaviourType::MBT_INTERCEPT),
      mEps(-1.0f),
      mTargetID(-1),
      mLookAhead(-1.0f),
      mLastDirection(0.0f, 0.0f),
      mWantedDirection(0.0f, 0.0f),
      mStatus(MOVE_STATUS_CONTINUE),
      mWrongCommand(false),
      mRange(getAllocatorOrTemp()) {
    // Room for a full circle of cells is set aside once, so that filling the range in each step
    // need not allocate.
    mRange.reserve(InverseMotionSlice::NUM_SLICES);
}

MoveBehaviourInverseIntercept::~MoveBehaviourInverseIntercept() = default;

void MoveBehaviourInverseIntercept::init(MoveCommand const& command) {
    MoveBehaviour::init(command);
    mWrongCommand = !acceptsCommand(command, {MoveCommand::INTERCEPT});
    // Leaves before the cast below, which would be invalid for another command type; step then
    // reports DONE.
    if (mWrongCommand) {
        return;
    }
    MoveCommandIntercept const& intercept = static_cast<MoveCommandIntercept const&>(command);
    VESK_ASSERT_COND(mLookAhead > 0.0f, "mLookAhead>.0f",
                     "maximal look-ahead must be greater than zero. Maybe it's not set");
    VESK_ASSERT_COND(intercept.mEps != FLT_MAX, "cmd->mEps != V_POS_INFINITY_F32",
                     "Reached distance not set. Command terminated");
    mTargetID = intercept.mTargetID;
    mEps = intercept.mEps;
    mStatus = MOVE_STATUS_CONTINUE;
}

void MoveBehaviourInverseIntercept::release() {}

MoveBehaviour* MoveBehaviourInverseIntercept::clone() const {
    MoveBehaviourInverseIntercept* copy = newFromResources<MoveBehaviourInverseIntercept>();
    // The copy carries over the running command and its progress. mRange is left out because
    // cellsAround refills it before each use.
    if (copy != nullptr) {
        copyBaseTo(*copy);
        copy->mEps = mEps;
        copy->mTargetID = mTargetID;
        copy->mLookAhead = mLookAhead;
        copy->mLastDirection = mLastDirection;
        copy->mWantedDirection = mWantedDirection;
        copy->mStatus = mStatus;
        copy->mWrongCommand = mWrongCommand;
    }
    return copy;
}

bool MoveBehaviourInverseIntercept::initFromXML(Common::Parser::XML::XMLNodeElements* parameters) {
    MoveBehaviour::initFromXML(parameters);
    return readRequiredParameter(parameters, "maxLookAhead", mLookAhead);
}

bool MoveBehaviourInverseIntercept::copyParameters(MoveBehaviour const& other) {
    MoveBehaviourInverseIntercept const* source = parametersSource<MoveBehaviourInverseIntercept>(other);
    if (source == nullptr) {
        return false;
    }
    // Just the configured value is taken; target and reached distance come from the command in
    // init.
    mLookAhead = source->mLookAhead;
    return true;
}

MoveStatus MoveBehaviourInverseIntercept::step(float const&) {
    return mWrongCommand ? MOVE_STATUS_DONE : MOVE_STATUS_CONTINUE;
}

// Reports through mStatus and mWantedDirection; the return value is false on each path, whether or
// not the target was found.
bool MoveBehaviourInverseIntercept::rateSlice() {
    EntityManager& entities = *mMovement->getEntityManager();
    EntityInfo const* target = entities.getEntity(mTargetID);
    if (target == nullptr) {
        mStatus = MOVE_STATUS_ENTITY_MISSING;
        return false;
    }
    Vec2<float> const targetVelocity = target->mVelocity;
    Vec3<float> const position = entities.getEntityGroundPosition(mEntity->mEntityID);
    float const speed = mEntity->mVelocity.length();
    Vec3<float> const targetPosition = entities.getEntityGroundPosition(mTargetID);
    // First the direction to the target itself, whose length is the distance. If that is within
    // mEps, this direction stays in place and computeDirection uses it to face the target.
    mWantedDirection = horizontalDifference(*mMovement, targetPosition, position);
    float const distance = mWantedDirection.normalize();
    if (mEps >= distance) {
        mStatus = MOVE_STATUS_DONE;
        return false;
    }
    // Gives the smaller of mLookAhead and distance / speed. With distance 10 and mLookAhead 2, a
    // speed of 4 gives 2 (5 >= 4), while a speed of 8 gives 10 / 8 = 1.25. Comparing this way
    // round means a standing entity gets mLookAhead and no division by its zero speed.
    float ahead = distance / mLookAhead >= speed ? mLookAhead : distance / speed;
    // An unset look-ahead (asserted in init) would make the time negative or infinite, and
    // the aim NaN: the entity then aims at the target itself.
    if (!(ahead >= 0.0f) || std::isinf(ahead)) {
        ahead = 0.0f;
    }
    Vec2<float> heading = targetVelocity;
    heading.normalize();
    Vec3<float> const aim = targetPosition + liftToUpAxis(heading * ahead, mMovement->getMainUpAxis(), 0.0f);
    mWantedDirection = horizontalDifference(*mMovement, aim, position);
    mWantedDirection.normalize();
    mStatus = MOVE_STATUS_CONTINUE;
    return false;
}

MoveStatus MoveBehaviourInverseIntercept::computeDirection(Vec2<float>& velocity, float& rotation,
                                                           InverseMotionSlice* slice) {
    if (mStatus == MOVE_STATUS_DONE) {
        rotation = getPlaneAngle(mWantedDirection);
        return MOVE_STATUS_DONE;
    }
    // A missing target is passed on to the caller with velocity and rotation untouched.
    if (mStatus != MOVE_STATUS_CONTINUE) {
        return mStatus;
    }
    velocity = mWantedDirection;
    // A zero last direction means no course has been chosen yet. Otherwise, a single blocked cell
    // near the wanted direction is enough to go on from the last course, which keeps the entity
    // from swapping sides while it rounds an obstacle.
    if (mLastDirection != Vec2<float>(0.0f, 0.0f)) {
        cellsAround(*slice, velocity, KEEP_WAY_HALF_ANGLE);
        for (int cell : mRange) {
            if (slice->mSlices[cell].blocked) {
                velocity = mLastDirection;
                break;
            }
        }
    }
    // The cells behind the chosen course are blocked so that getDirection cannot send the entity
    // back. This has to follow the choice above, since the rear is measured from the final
    // velocity, and it changes the caller's slice.
    cellsAround(*slice, -velocity, NO_TURNING_BACK);
    for (int cell : mRange) {
        slice->mSlices[cell].blocked = true;
    }
    getDirection(velocity, slice, mEntity);
    rotation = getPlaneAngle(velocity);
    // Stores the direction after avoidance, not the wanted one, as the course to hold on to next
    // time.
    mLastDirection = velocity;
    return MOVE_STATUS_CONTINUE;
}

void MoveBehaviourInverseIntercept::cellsAround(InverseMotionSlice const& slice, Vec2<float> const& direction,
                                                float halfAngle) {
    // The range is shared by both searches in computeDirection, so cells of the previous one must
    // go first.
    mRange.clear();
    slice.getSliceRange(direction, mRange, halfAngle);
}

}  // namespace VeskMove2
}  // namespace VESK
