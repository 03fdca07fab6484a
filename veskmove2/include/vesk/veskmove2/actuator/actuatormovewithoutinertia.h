#ifndef VESK_VESKMOVE2_ACTUATOR_ACTUATORMOVEWITHOUTINERTIA_H
#define VESK_VESKMOVE2_ACTUATOR_ACTUATORMOVEWITHOUTINERTIA_H

#include <vesk/veskmove2/actuator/actuator.h>
#include <vesk/veskmove2/api.h>

namespace VESK {
namespace VeskMove2 {

class EntityManager;

/// Moves at once at the speed its first behaviour asks for ("MOVE_WITHOUT_INERTIA"): the
/// first behaviour's velocity, a fraction of the maximum speed, times the maximum speed of
/// the entity's type. Its first behaviour is a plain behaviour (idle, wait, turn) or an
/// inverse actuator; later entries only take part in step. Otherwise as Actuator.
class VESKMOVE2_API ActuatorMoveWithoutInertia : public Actuator {
public:
    /// An actuator for the entities of `entityManager` (the core's registry).
    explicit ActuatorMoveWithoutInertia(EntityManager* entityManager);
    ~ActuatorMoveWithoutInertia() override;

    /// The first behaviour's computeMotion (its velocity reported when it wants reports),
    /// then `velocity` × the type's maximum speed; the first behaviour's status. Without
    /// behaviours: `velocity` (0, 0), MOVE_STATUS_CONTINUE.
    MoveStatus computeMotion(Common::Math::Vec2<float>& velocity, float& rotation) override;
    Actuator* clone() const override;

    /// The registry given at construction (kept for the clones).
    EntityManager* mEntityManager;
};

}  // namespace VeskMove2
}  // namespace VESK

#endif
