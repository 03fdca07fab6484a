/*
 * Limits how fast an entity's velocity may change towards what the first behaviour wants. The
 * behaviour's result is scaled by the type's maximum speed, and the step towards it is capped by
 * an acceleration or braking limit. The entity is looked up by the ID stored in init on every
 * call, so one that has gone ends in MOVE_STATUS_ENTITY_MISSING.
 */
#include <vesk/veskmove2/actuator/actuatormovewithinertia.h>
#include <vesk/veskmove2/entityinfo.h>
#include <vesk/veskmove2/entitymanager.h>
#include <vesk/veskmove2/movement.h>
#include <vesk/veskmove2/typeinfo.h>

#include <algorithm>

#include "libraryresources.h"

namespace VESK {
namespace VeskMove2 {

using Common::Math::Vec2;

ActuatorMoveWithInertia::ActuatorMoveWithInertia(EntityManager* entityManager)
    : mEntityID(-1), mEntityManager(entityManager) {}

ActuatorMoveWithInertia::~ActuatorMoveWithInertia() = default;

void ActuatorMoveWithInertia::init(MoveCommand const& command) {
    Actuator::init(command);
    mEntityID = command.mEntityID;
}

MoveStatus ActuatorMoveWithInertia::computeMotion(Vec2<float>& velocity, float& rotation) {
    if (!canComputeMotion(velocity)) {
        return MOVE_STATUS_CONTINUE;
    }
    MoveStatus const status = firstBehaviourMotion(velocity, rotation);
    EntityInfo* entity = mEntityManager == nullptr ? nullptr : mEntityManager->getEntity(mEntityID);
    if (entity == nullptr) {
        return MOVE_STATUS_ENTITY_MISSING;
    }
    TypeInfo const& type = *entity->mTypeInfo;
    Vec2<float> const wanted = velocity * type.mMaxSpeed;
    Vec2<float> const current = entity->mVelocity;
    float const dt = mMovement->getStepLength();
    // Without a positive step length the divisions below have no usable result, so the entity
    // keeps its current velocity; the negated test also catches NaN.
    if (!(dt > 0.0f)) {
        velocity = current;
        return status;
    }
    Vec2<float> change((wanted.mX - current.mX) / dt, (wanted.mY - current.mY) / dt);
    // Turning at equal speed counts as accelerating; only a lower wanted speed uses mMaxBreak.
    float const limit =
        current.lengthSquared() <= wanted.lengthSquared() ? type.mMaxAcceleration : type.mMaxBreak;
    float const length = change.normalize();
    // From rest with 10 wanted, dt 0.1 and limit 5, the change of 100 is cut to 5 and the new
    // speed is 0.5. A change within the limit reaches the wanted velocity in this step.
    change *= std::min(length, limit);
    velocity = current + change * dt;
    return status;
}

Actuator* ActuatorMoveWithInertia::clone() const {
    ActuatorMoveWithInertia* copy = newFromResources<ActuatorMoveWithInertia>(mEntityManager);
    if (copy == nullptr) {
        return nullptr;
    }
    copy->mEntityID = mEntityID;
    return withClonedBehaviours(copy);
}

}  // namespace VeskMove2
}  // namespace VESK
