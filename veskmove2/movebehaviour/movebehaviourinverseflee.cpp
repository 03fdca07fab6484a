/*
 * Drives an entity away from a fixed point until it is farther off than mEps. init() takes the
 * point from a GOTO_POSITION command; computeDirection() works out the way from it and decides
 * when the entity is far enough, while rateSlice() makes the cells leading back costlier. The two
 * share mFleeDirection, which computeDirection() alone renews, so rateSlice() rates by the
 * direction of its latest run.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/parser/xml/xmlnodeelements.h>
#include <vesk/veskmove2/callback.h>
#include <vesk/veskmove2/entityinfo.h>
#include <vesk/veskmove2/entitymanager.h>
#include <vesk/veskmove2/gameinterface.h>
#include <vesk/veskmove2/inversemotionslice.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourinverseflee.h>
#include <vesk/veskmove2/movecommandposition.h>
#include <vesk/veskmove2/movement.h>
#include <vesk/veskmove2/upaxis.h>

#include <cmath>

#include "movebehaviour/behaviourclone.h"
#include "movebehaviour/behaviourparameters.h"
#include "movebehaviour/steeringhelpers.h"

namespace VESK {
namespace VeskMove2 {

using Common::Math::Vec2;
using Common::Math::Vec3;

MoveBehaviourInverseFlee::MoveBehaviourInverseFlee()
    : MoveBehaviourInverse(MoveBehaviourType::MBT_FLEE),
      mEps(-1.0f),
      mEntityManager(mMovement == nullptr ? nullptr : mMovement->getEntityManager()),
      mEpsFromCommand(false),
      mFleeDirection(0.0f, 0.0f),
      mWrongCommand(false) {}

MoveBehaviourInverseFlee::~MoveBehaviourInverseFlee() = default;

void MoveBehaviourInverseFlee::init(MoveCommand const& command) {
    MoveBehaviour::init(command);
    mEntityManager = mMovement->getEntityManager();
    // Any other command sets mWrongCommand, and step() then answers with MOVE_STATUS_DONE. The
    // return below also keeps the cast from being applied to a command of another type.
    mWrongCommand = !acceptsCommand(command, {MoveCommand::GOTO_POSITION});
    if (mWrongCommand) {
        return;
    }
    MoveCommandPosition const& flee = static_cast<MoveCommandPosition const&>(command);
    mFleePoint = flee.mPosition;
    // A negative mEps in the command means it sets none, and the value already held stays. With 10
    // from reached_distance, a command with -1 leaves 10 and one with 3 makes it 3. The assertion
    // catches the case where neither gave one.
    mEpsFromCommand = flee.mEps >= 0.0f;
    if (mEpsFromCommand) {
        mEps = flee.mEps;
    }
    VESK_ASSERT_COND(mEps != -1.0f, "mEps != -1.0f",
                     "reached_distance (mEps) not set. Set it either in the config file or directly in the command");
}

void MoveBehaviourInverseFlee::release() {}

MoveBehaviour* MoveBehaviourInverseFlee::clone() const { return cloneByCopyTo(*this); }

bool MoveBehaviourInverseFlee::initFromXML(Common::Parser::XML::XMLNodeElements* parameters) {
    MoveBehaviour::initFromXML(parameters);
    if (parameters != nullptr) {
        parameters->getNextFloat32(mEps, "reached_distance");
    }
    return true;
}

bool MoveBehaviourInverseFlee::copyParameters(MoveBehaviour const& other) {
    MoveBehaviourInverseFlee const* source = parametersSource<MoveBehaviourInverseFlee>(other);
    if (source == nullptr) {
        return false;
    }
    // A distance that came with the command is kept over the one from the parameters.
    if (!mEpsFromCommand) {
        mEps = source->mEps;
    }
    return true;
}

MoveStatus MoveBehaviourInverseFlee::step(float const&) {
    return mWrongCommand ? MOVE_STATUS_DONE : MOVE_STATUS_CONTINUE;
}

bool MoveBehaviourInverseFlee::rateSlice() {
    // Exactly on the point there is no direction to flee in, so no cell is rated.
    if (lookAround() == mFleePoint) {
        return false;
    }
    InverseMotionSlice& slice = *mEntity->mMotionSlice;
    int const k = slice.getSliceIndex(mFleeDirection);
    // Starting from the cell of the flee direction, offsets 4 to 12 cover the sides and everything
    // behind, nine cells in all. The modulo wraps indices past the last cell to the start of the
    // ring.
    for (int i = 4; i <= 12; ++i) {
        slice.mSlices[(k + i) % InverseMotionSlice::NUM_SLICES].cost += BACKWARD_COST;
    }
    return true;
}

MoveStatus MoveBehaviourInverseFlee::computeDirection(Vec2<float>& velocity, float& rotation,
                                                      InverseMotionSlice* slice) {
    Vec3<float> const& position = lookAround();
    if (position == mFleePoint) {
        // Standing on the point itself, the difference would be a zero vector, so the entity sets
        // off along its present heading instead.
        float const heading = mEntity->mGameInterface->getCallback()->getEntityRotation(mEntity->mEntityID);
        velocity = Vec2<float>(std::cos(heading), std::sin(heading));
        return MOVE_STATUS_CONTINUE;
    }
    mFleeDirection = horizontalDifference(*mMovement, position, mFleePoint);
    // normalize() returns the length from before, which is the horizontal distance to the point.
    // With mEps 10, a distance of 10 still continues and 10.5 is done.
    float const distance = mFleeDirection.normalize();
    velocity = mFleeDirection;
    getDirection(velocity, slice, mEntity);
    rotation = getPlaneAngle(velocity);
    return distance > mEps ? MOVE_STATUS_DONE : MOVE_STATUS_CONTINUE;
}

// Copies the running state as well as the parameters, for clone(). The entity manager is merely
// pointed to, not owned.
MoveBehaviourInverseFlee* MoveBehaviourInverseFlee::copyTo(MoveBehaviourInverseFlee* target) const {
    copyBaseTo(*target);
    target->mFleePoint = mFleePoint;
    target->mLastPosition = mLastPosition;
    target->mEps = mEps;
    target->mEntityManager = mEntityManager;
    target->mEpsFromCommand = mEpsFromCommand;
    target->mFleeDirection = mFleeDirection;
    target->mWrongCommand = mWrongCommand;
    return target;
}

// The reference is to mLastPosition, so the next call overwrites what an earlier caller still
// holds.
Vec3<float> const& MoveBehaviourInverseFlee::lookAround() {
    mLastPosition = mEntityManager->getEntityGroundPosition(mEntity->mEntityID);
    return mLastPosition;
}

}  // namespace VeskMove2
}  // namespace VESK
