#ifndef VESK_VESKMOVE2_MOVEBEHAVIOUR_MOVEBEHAVIOURINVERSE_H
#define VESK_VESKMOVE2_MOVEBEHAVIOUR_MOVEBEHAVIOURINVERSE_H

#include <vesk/common/math/vec2.h>
#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/movebehaviour/movebehaviour.h>

namespace VESK {
namespace VeskMove2 {

class InverseMotionSlice;

/// A behaviour that steers through the entity's motion slice inside an INVERSE actuator
/// (ActuatorInverse): each sub-step every behaviour of the actuator rates the slice
/// (rateSlice: block cells, make them expensive) in list order, and the last one, the
/// driving behaviour, turns the rated slice into a velocity and a rotation
/// (computeDirection). Avoiding behaviours belong before the last entry.
///
/// Inverse behaviours never compute a plain motion: computeMotion raises an assertion.
/// Otherwise as MoveBehaviour.
class VESKMOVE2_API MoveBehaviourInverse : public MoveBehaviour {
public:
    /// An inverse behaviour of `type`, as MoveBehaviour's constructor.
    explicit MoveBehaviourInverse(MoveBehaviourType::MoveBehaviourType type);
    ~MoveBehaviourInverse() override;

    /// Misuse: the assertion "false" / "not use inverse behaviours for normal actuators";
    /// MOVE_STATUS_INVALID, `velocity` and `rotation` unchanged.
    MoveStatus computeMotion(Common::Math::Vec2<float>& velocity, float& rotation) override;
    /// Copies nothing: true.
    bool copyParameters(MoveBehaviour const& other) override;
    /// True.
    bool isInverse() const override;

    /// Rates the cells of the entity's motion slice (`mEntity->mMotionSlice`, already
    /// realigned to the heading) for this sub-step. Whether the behaviour has something to
    /// report: the actuator then sends createReport((0, 0)) when reports are wanted.
    virtual bool rateSlice() = 0;
    /// The driving behaviour's answer: `velocity`, out, the direction to move in as a
    /// fraction of the maximum speed (0 to 1); `rotation`, in the entity's rotation, out the
    /// wanted one; `slice` (not null) the rated slice. The status of the sub-step.
    virtual MoveStatus computeDirection(Common::Math::Vec2<float>& velocity, float& rotation,
                                        InverseMotionSlice* slice) = 0;
};

}  // namespace VeskMove2
}  // namespace VESK

#endif
