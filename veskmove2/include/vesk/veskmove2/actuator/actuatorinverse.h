#ifndef VESK_VESKMOVE2_ACTUATOR_ACTUATORINVERSE_H
#define VESK_VESKMOVE2_ACTUATOR_ACTUATORINVERSE_H

#include <vesk/veskmove2/actuator/actuator.h>
#include <vesk/veskmove2/api.h>

namespace VESK {
namespace VeskMove2 {

/// Steers with the entity's motion slice of 16 direction cells ("INVERSE"): its behaviours,
/// all inverse ones (MoveBehaviourInverse), rate the slice in list order, and the last one,
/// the driving behaviour, picks the direction. Avoiding behaviours therefore come first.
/// The velocity it answers is a fraction of the maximum speed (normally of length 1 or
/// less); an enclosing inertia actuator scales it to the type's speed.
///
/// Since actuators are not inverse behaviours, an inverse actuator cannot hold another one.
/// Otherwise as Actuator.
class VESKMOVE2_API ActuatorInverse : public Actuator {
public:
    ActuatorInverse();
    ~ActuatorInverse() override;

    /// Raises the assertion "numBeh > 0" / "no behaviours defined for this inverse actuator"
    /// when the list is empty, and binds the actuator as Actuator::init in every case.
    void init(MoveCommand const& command) override;
    /// One sub-step of slice steering:
    /// 1. heading h = the entity's last velocity, or (cos r, sin r) of the host's rotation r
    ///    when its squared length is below 0.0001; normalised;
    /// 2. the entity's slice is realigned to h;
    /// 3. every behaviour in order rates the slice; one that answers true and wants reports
    ///    sends createReport((0, 0));
    /// 4. the last behaviour's computeDirection gives `velocity`, `rotation` and the status;
    /// 5. a velocity other than (0, 0) is reported (createReport(velocity)) when the last
    ///    behaviour wants reports.
    /// Without behaviours: `velocity` (0, 0), MOVE_STATUS_CONTINUE.
    MoveStatus computeMotion(Common::Math::Vec2<float>& velocity, float& rotation) override;
    Actuator* clone() const override;

    /// Appends `behaviour` when it is an inverse behaviour (MoveBehaviourInverse). Any other
    /// raises the assertion "behaviour->isInverse()" / "actuator inverse can only use inverse
    /// move behaviours" and is deleted, not added.
    void addBehaviour(MoveBehaviour* behaviour) override;
};

}  // namespace VeskMove2
}  // namespace VESK

#endif
