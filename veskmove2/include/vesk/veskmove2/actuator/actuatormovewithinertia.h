#ifndef VESK_VESKMOVE2_ACTUATOR_ACTUATORMOVEWITHINERTIA_H
#define VESK_VESKMOVE2_ACTUATOR_ACTUATORMOVEWITHINERTIA_H

#include <vesk/veskmove2/actuator/actuator.h>
#include <vesk/veskmove2/api.h>

#include <cstdint>

namespace VESK {
namespace VeskMove2 {

class EntityManager;

/// Moves toward the speed its first behaviour asks for within the acceleration and braking
/// limits of the entity's type ("MOVE_WITH_INERTIA"). Its memory of the current velocity is
/// the entity record's last velocity (EntityInfo::mVelocity), which the movement core
/// stores after every move; a sub-step without a move leaves it as it was. Its first
/// behaviour is a plain behaviour or an inverse actuator; later entries only take part in
/// step. Otherwise as Actuator.
class VESKMOVE2_API ActuatorMoveWithInertia : public Actuator {
public:
    /// An actuator for the entities of `entityManager` (the core's registry), no entity yet.
    explicit ActuatorMoveWithInertia(EntityManager* entityManager);
    ~ActuatorMoveWithInertia() override;

    /// As Actuator::init, and keeps the command's entity ID.
    void init(MoveCommand const& command) override;
    /// One sub-step of dt seconds (the core's sub-step length), with the type's maximum
    /// speed, maximum acceleration and maximum break:
    /// 1. the first behaviour's computeMotion (its velocity reported when it wants reports);
    /// 2. the entity's record, looked up by the kept ID; when it has left the registry,
    ///    MOVE_STATUS_ENTITY_MISSING with `velocity` as the behaviour left it;
    /// 3. wanted w = `velocity` × maximum speed, current c = the record's last velocity;
    /// 4. a = (w − c) / dt, its length limited to the maximum acceleration when |c| ≤ |w|,
    ///    else to the maximum break;
    /// 5. `velocity` = c + a × dt (c itself when dt is not above 0: no time to change speed).
    /// The first behaviour's status. Without behaviours: `velocity` (0, 0),
    /// MOVE_STATUS_CONTINUE.
    MoveStatus computeMotion(Common::Math::Vec2<float>& velocity, float& rotation) override;
    /// As Actuator::clone; the clone keeps the entity ID.
    Actuator* clone() const override;

    /// The entity of the current command; -1 until init.
    int32_t mEntityID;
    /// The registry in which the entity is looked up.
    EntityManager* mEntityManager;
};

}  // namespace VeskMove2
}  // namespace VESK

#endif
