/*
 * Turns an entity on the spot until it faces a point. init stores the point from the command, and
 * computeMotion keeps the velocity at zero, outputs the heading to that point and reports DONE
 * once the current rotation is within TOLERANCE of it. Without a target it is done at once.
 */
#include <vesk/common/math/angle.h>
#include <vesk/veskmove2/callback.h>
#include <vesk/veskmove2/entityinfo.h>
#include <vesk/veskmove2/entitymanager.h>
#include <vesk/veskmove2/gameinterface.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourturn.h>
#include <vesk/veskmove2/movecommandturn.h>
#include <vesk/veskmove2/movement.h>
#include <vesk/veskmove2/upaxis.h>

#include <cfloat>

#include "movebehaviour/behaviourclone.h"

namespace VESK {
namespace VeskMove2 {

using Common::Math::Vec2;
using Common::Math::Vec3;

namespace {

// Marks "no target"; computeMotion compares against it exactly, so it has to be assigned
// unchanged.
Vec3<float> const NO_TARGET(FLT_MAX, FLT_MAX, FLT_MAX);

}  // namespace

MoveBehaviourTurn::MoveBehaviourTurn()
    : MoveBehaviour(MoveBehaviourType::MBT_TURN),
      mTargetPoint(NO_TARGET),
      mEntityManager(mMovement == nullptr ? nullptr : mMovement->getEntityManager()) {}

MoveBehaviourTurn::~MoveBehaviourTurn() = default;

void MoveBehaviourTurn::init(MoveCommand const& command) {
    MoveBehaviour::init(command);
    if (mEntityManager == nullptr) {
        mEntityManager = mMovement->getEntityManager();
    }
    // Reset first, so that a command of another type ends the behaviour instead of turning towards
    // an earlier point.
    mTargetPoint = NO_TARGET;
    if (acceptsCommand(command, {MoveCommand::TURN})) {
        // The height of 0 does not matter, because computeMotion drops the up axis again.
        mTargetPoint = liftToUpAxis(static_cast<MoveCommandTurn const&>(command).mTargetPosition,
                                    mMovement->getMainUpAxis(), 0.0f);
    }
}

void MoveBehaviourTurn::release() {}

MoveStatus MoveBehaviourTurn::computeMotion(Vec2<float>& velocity, float& rotation) {
    velocity = Vec2<float>(0.0f, 0.0f);
    if (mTargetPoint == NO_TARGET) {
        return MOVE_STATUS_DONE;
    }
    int const entityID = mEntity->mEntityID;
    Vec3<float> const position = mEntityManager->getEntityGroundPosition(entityID);
    float const current = mEntity->mGameInterface->getCallback()->getEntityRotation(entityID);
    float heading = getPlaneAngle(EntityManager::dropUpAxis(mTargetPoint - position, mMovement->getMainUpAxis()));
    mEntity->mSmoothingStarted = false;
    // Brings a negative angle into the range from 0 to 2π: -1.571 becomes 4.712. The comparison
    // below needs the shifted value.
    if (heading < 0.0f) {
        heading += Common::Math::TWO_PI;
    }
    // Set on DONE too, so the last call still hands out the exact heading.
    rotation = heading;
    return current - TOLERANCE <= heading && heading <= current + TOLERANCE ? MOVE_STATUS_DONE
                                                                           : MOVE_STATUS_CONTINUE;
}

MoveBehaviour* MoveBehaviourTurn::clone() const { return cloneByCopyTo(*this); }

// There are no configured parameters; the target comes with the command.
bool MoveBehaviourTurn::copyParameters(MoveBehaviour const&) { return true; }

MoveBehaviourTurn* MoveBehaviourTurn::copyTo(MoveBehaviourTurn* target) const {
    copyBaseTo(*target);
    target->mTargetPoint = mTargetPoint;
    target->mEntityManager = mEntityManager;
    return target;
}

}  // namespace VeskMove2
}  // namespace VESK
