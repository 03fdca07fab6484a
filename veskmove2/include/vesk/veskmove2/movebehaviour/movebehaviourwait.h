#ifndef VESK_VESKMOVE2_MOVEBEHAVIOUR_MOVEBEHAVIOURWAIT_H
#define VESK_VESKMOVE2_MOVEBEHAVIOUR_MOVEBEHAVIOURWAIT_H

#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/movebehaviour/movebehaviour.h>

#include <cstdint>

namespace VESK {
namespace VeskMove2 {

/// Stands still for the time of a wait command (MoveCommandWait; configuration word
/// "WAIT", type MBT_WAIT), counted on the movement clock from the moment the command
/// starts, so a wait queued long before it runs still waits its whole time. Leaves the
/// heading alone. Reads only "report_wanted"; otherwise as MoveBehaviour.
class VESKMOVE2_API MoveBehaviourWait : public MoveBehaviour {
public:
    /// The longest wait, milliseconds: end and clock are compared through their difference,
    /// which tells "not yet" from "past" for up to 2^31 - 1 ms; longer waits are cut to it.
    static constexpr uint32_t MAX_WAIT_MS = 0x7fffffffu;

    /// No end time yet (-1).
    MoveBehaviourWait();
    ~MoveBehaviourWait() override;

    /// Binds the behaviour (MoveBehaviour::init) and sets the end time to the command's
    /// `mTime` (at most MAX_WAIT_MS) + the movement clock (Movement::getCurrentTime, the end
    /// of the last sub-step), in milliseconds, wrapping round the 32-bit clock. A command
    /// other than WAIT raises the assertion "unexpected command type " + type and ends the
    /// wait now.
    void init(MoveCommand const& command) override;
    /// Nothing to free.
    void release() override;
    /// `velocity` = (0, 0), `rotation` unchanged. MOVE_STATUS_CONTINUE while the end time
    /// lies after the movement clock, then MOVE_STATUS_DONE: a wait of 0 ms finishes in its
    /// first sub-step. Compared through the unsigned difference of the two, so a clock that
    /// crosses 2^31 or wraps past 2^32 ms during the wait changes nothing.
    MoveStatus computeMotion(Common::Math::Vec2<float>& velocity, float& rotation) override;
    MoveBehaviour* clone() const override;
    /// Nothing to copy: true.
    bool copyParameters(MoveBehaviour const& other) override;

    /// Writes this behaviour's settings, binding and end time into `target` (not null);
    /// `target`.
    virtual MoveBehaviourWait* copyTo(MoveBehaviourWait* target) const;

    /// The end of the wait on the movement clock, milliseconds, as the bits of the unsigned
    /// clock; -1 until init.
    int32_t mEndTime;

private:
    /// The movement clock, milliseconds (0 without a core).
    uint32_t now() const;
};

}  // namespace VeskMove2
}  // namespace VESK

#endif
