#ifndef VESK_VESKMOVE2_MOVEBEHAVIOUR_MOVEBEHAVIOURIDLE_H
#define VESK_VESKMOVE2_MOVEBEHAVIOUR_MOVEBEHAVIOURIDLE_H

#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/movebehaviour/movebehaviour.h>

namespace VESK {
namespace VeskMove2 {

/// Stands still for ever: the behaviour of every entity's idle actuator, which moves the
/// entity while no command runs (configuration word "IDLE", type MBT_WAIT). It never
/// finishes and leaves the heading alone. Reads only "report_wanted"; otherwise as
/// MoveBehaviour.
class VESKMOVE2_API MoveBehaviourIdle : public MoveBehaviour {
public:
    MoveBehaviourIdle();
    ~MoveBehaviourIdle() override;

    /// Nothing to free.
    void release() override;
    /// `velocity` = (0, 0), `rotation` unchanged; clears the entity's rotation smoothing so
    /// that the next heading is taken as it comes. MOVE_STATUS_CONTINUE.
    MoveStatus computeMotion(Common::Math::Vec2<float>& velocity, float& rotation) override;
    MoveBehaviour* clone() const override;
    /// Nothing to copy: true.
    bool copyParameters(MoveBehaviour const& other) override;

    /// Writes this behaviour's settings and binding into `target` (not null); `target`.
    virtual MoveBehaviourIdle* copyTo(MoveBehaviourIdle* target) const;
};

}  // namespace VeskMove2
}  // namespace VESK

#endif
