/*
 * Scales the motion that firstBehaviourMotion() yields by the type's maximum speed and passes its
 * status on unchanged. The result is not limited against the former velocity.
 */
#include <vesk/veskmove2/actuator/actuatormovewithoutinertia.h>
#include <vesk/veskmove2/entityinfo.h>
#include <vesk/veskmove2/typeinfo.h>

#include "libraryresources.h"

namespace VESK {
namespace VeskMove2 {

ActuatorMoveWithoutInertia::ActuatorMoveWithoutInertia(EntityManager* entityManager)
    : mEntityManager(entityManager) {}

ActuatorMoveWithoutInertia::~ActuatorMoveWithoutInertia() = default;

MoveStatus ActuatorMoveWithoutInertia::computeMotion(Common::Math::Vec2<float>& velocity, float& rotation) {
    // On this way out the rotation is left as the caller passed it.
    if (!canComputeMotion(velocity)) {
        return MOVE_STATUS_CONTINUE;
    }
    MoveStatus const status = firstBehaviourMotion(velocity, rotation);
    // A velocity of (0.5, 0) with a maximum speed of 4 becomes (2, 0), whatever the status.
    velocity *= mEntity->mTypeInfo->mMaxSpeed;
    return status;
}

Actuator* ActuatorMoveWithoutInertia::clone() const {
    ActuatorMoveWithoutInertia* copy = newFromResources<ActuatorMoveWithoutInertia>(mEntityManager);
    return copy == nullptr ? nullptr : withClonedBehaviours(copy);
}

}  // namespace VeskMove2
}  // namespace VESK
