#ifndef VESK_VESKMOVE2_MOVEBEHAVIOUR_MOVEBEHAVIOURINVERSEINTERCEPT_H
#define VESK_VESKMOVE2_MOVEBEHAVIOUR_MOVEBEHAVIOURINVERSEINTERCEPT_H

#include <vesk/common/container/vector.h>
#include <vesk/common/math/vec2.h>
#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourinverse.h>
#include <vesk/veskmove2/slicetodirectiondefault.h>

#include <cstdint>

namespace VESK {
namespace VeskMove2 {

/// Cuts off a moving entity (configuration word "INTERCEPT_ENTITY", type MBT_INTERCEPT; an
/// INTERCEPT command, MoveCommandIntercept: `mTargetID` the entity, `mEps` the distance at
/// which it counts as reached). It is the driving (last) behaviour of an INVERSE actuator.
///
/// Aim (in rateSlice): with L the horizontal distance to the target and v the entity's own
/// speed (its stored velocity), the time to reach it is T = L / v, at most `mLookAhead`
/// seconds (a standing entity takes `mLookAhead`); the entity heads for the point T units
/// ahead of the target along the target's heading (its stored velocity, normalised: the
/// offset does not grow with the target's speed; a standing target is aimed at itself).
///
/// Steering (computeDirection): while any cell within a quarter turn of the wanted way is
/// blocked, the entity keeps the direction it last took; the cells within π/8 of the way
/// back are blocked, so it never turns round; then the free cell nearest to that way. The
/// command finishes (MOVE_STATUS_DONE, turned toward the target) within `mEps`, and ends
/// with MOVE_STATUS_ENTITY_MISSING when the target is not registered.
///
/// Configuration, after "report_wanted": "maxLookAhead" (float, required: a missing one
/// raises the tree reader's assertion and initFromXML answers false).
///
/// Failures in init: `mLookAhead` not above 0 raises the assertion "mLookAhead>.0f" /
/// "maximal look-ahead must be greater than zero. Maybe it's not set"; a command `mEps` of
/// FLT_MAX (its default) raises "cmd->mEps != V_POS_INFINITY_F32" / "Reached distance not
/// set. Command terminated", and the first sub-step then finishes the command; without a
/// look-ahead above 0 the entity aims at the target itself. A command
/// other than INTERCEPT raises the assertion "unexpected command type " + type, reads
/// nothing of it and ends in the first sub-step (MOVE_STATUS_DONE). Host's thread only.
class VESKMOVE2_API MoveBehaviourInverseIntercept : public MoveBehaviourInverse, public SliceToDirectionDefault {
public:
    /// Half the width of the cells kept shut behind the way: one cell to each side.
    static constexpr float NO_TURNING_BACK = 0.3926991f;
    /// Half the width of the cells ahead whose blocking keeps the last direction.
    static constexpr float KEEP_WAY_HALF_ANGLE = 1.5707964f;

    /// Unbound, `mEps` -1, target -1, look-ahead -1 (unset), no last direction.
    MoveBehaviourInverseIntercept();
    ~MoveBehaviourInverseIntercept() override;

    /// Binds the behaviour (MoveBehaviour::init; throws for an unregistered entity) and
    /// takes the target and `mEps` of the command; see the class comment for the checks.
    void init(MoveCommand const& command) override;
    /// Nothing to free.
    void release() override;
    /// A new unbound behaviour with all of this one's fields.
    MoveBehaviour* clone() const override;
    /// Reads "report_wanted", then the required "maxLookAhead"; false when it is missing.
    bool initFromXML(Common::Parser::XML::XMLNodeElements* parameters) override;
    /// Takes `mLookAhead` of `other` (of this class). False, after an assertion, for
    /// another class.
    bool copyParameters(MoveBehaviour const& other) override;
    /// MOVE_STATUS_CONTINUE (MOVE_STATUS_DONE after a command of another type).
    MoveStatus step(float const& dt) override;
    /// Computes the aim of the class comment for this sub-step; rates nothing: false.
    bool rateSlice() override;
    /// The steering of the class comment. MOVE_STATUS_DONE: `rotation` the heading toward
    /// the target, `velocity` unchanged; MOVE_STATUS_ENTITY_MISSING: both unchanged.
    MoveStatus computeDirection(Common::Math::Vec2<float>& velocity, float& rotation,
                                InverseMotionSlice* slice) override;

    /// The reached distance; -1 before init.
    float mEps;
    /// The entity intercepted; -1 before init.
    int32_t mTargetID;
    /// The longest time ahead, in seconds, for which the target's way is foreseen; -1
    /// while unset.
    float mLookAhead;
    /// The direction taken in the last sub-step that moved; (0, 0) at first.
    Common::Math::Vec2<float> mLastDirection;
    /// The unit direction toward the aim (toward the target once it is reached).
    Common::Math::Vec2<float> mWantedDirection;
    /// The status of this sub-step, set by the aim.
    MoveStatus mStatus;

private:
    /// A command of another type was given: the first sub-step ends it.
    bool mWrongCommand;
    /// The cells looked at at the moment; kept so that steering allocates nothing.
    Common::Container::Vector<int> mRange;

    /// `mRange` = the cells of `slice` within `halfAngle` of `direction`.
    void cellsAround(InverseMotionSlice const& slice, Common::Math::Vec2<float> const& direction, float halfAngle);
};

}  // namespace VeskMove2
}  // namespace VESK

#endif
