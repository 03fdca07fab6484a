#ifndef VESK_VESKMOVE2_MOVEBEHAVIOUR_MOVEBEHAVIOURINVERSEFOLLOWPATHANDWAIT_H
#define VESK_VESKMOVE2_MOVEBEHAVIOUR_MOVEBEHAVIOURINVERSEFOLLOWPATHANDWAIT_H

#include <vesk/common/math/vec2.h>
#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourinversefollowpath.h>

namespace VESK {
namespace VeskMove2 {

class LeaderInfo;

/// Takes a group's virtual leader (LeaderInfo) to a position along a path, as
/// MoveBehaviourInverseFollowPath does (configuration word "GOTO_POSITION_FORMATION", type
/// MBT_FOLLOW_PATH), and lets the group keep up: when the command starts, every member gets
/// its slot anew (LeaderInfo::assignSlots); each sub-step the leader slows down while its
/// members lag behind their slots.
///
/// Slow-down: with t = `mTolerance`² and avg the mean over the members of the squared
/// horizontal distance between each member's ground position and its slot
/// (LeaderInfo::getMemberTarget), the velocity (first cut to length 1) is multiplied by
/// m = 1 + (`mSlowDownFactor` − 1) × x² / (4t²), x = min(avg, 2t), when avg exceeds t
/// (by `mSlowDownFactor` alone when t is 0); with the default 0.9 the leader runs at 0.975
/// of its speed when the members just exceed the tolerance and at 0.9 from twice the
/// tolerance on. Without members, or with avg within t, there is no slow-down. The
/// rotation is the velocity's heading angle in every sub-step that goes on, also for a zero
/// velocity (π/2).
///
/// Near its goal, within the formation radius + ARRIVAL_CLEARANCE (horizontal distance), the
/// leader clears the penalties of its motion slice before it picks its way, keeping only the
/// blocked cells: the penalties that keep the group's room in narrow passages
/// (AVOID_BLOCKED_LAND_FORMATION) would otherwise turn it away from a goal in a corner until
/// its walk is given up.
///
/// Configuration, after "report_wanted": "point_reached_distance" (float; a missing one
/// raises the tree reader's assertion but initFromXML still answers true), "tolerance"
/// (float, -1 = unset), "max_break" (float, the slow-down factor, 0.9).
///
/// Otherwise as MoveBehaviourInverseFollowPath.
class VESKMOVE2_API MoveBehaviourInverseFollowPathAndWait : public MoveBehaviourInverseFollowPath {
public:
    /// The slow-down factor unless configured.
    static constexpr float DEFAULT_SLOW_DOWN_FACTOR = 0.9f;
    /// Within the formation radius and this many metres more of its goal, the leader heeds
    /// only blocked cells, not penalties.
    static constexpr float ARRIVAL_CLEARANCE = 2.0f;
    /// Seconds of game time without progress (ProgressWatch) after which the leader heeds
    /// only blocked cells, not penalties, until it makes progress again.
    static constexpr float UNSTICK_SECONDS = 5.0f;

    /// As MoveBehaviourInverseFollowPath; tolerance -1 (unset), slow-down factor 0.9.
    MoveBehaviourInverseFollowPathAndWait();
    ~MoveBehaviourInverseFollowPathAndWait() override;

    /// MoveBehaviourInverseFollowPath::init, then: a negative `mTolerance` raises the
    /// assertion "mTolerance>= .0f" / "tolerance parameter not set in configuration file";
    /// an entity that is no virtual leader throws Exceptions::ArgumentException "Entity " +
    /// ID + " is no virtual leader", argument "entityID" (the path requested is removed
    /// with the behaviour); a leader's members take their slots anew.
    void init(MoveCommand const& command) override;
    MoveBehaviour* clone() const override;
    /// Reads "report_wanted", "point_reached_distance", "tolerance", "max_break"; true.
    bool initFromXML(Common::Parser::XML::XMLNodeElements* parameters) override;
    /// MoveBehaviourInverseFollowPath::copyParameters, and the tolerance and the slow-down
    /// factor of `other` (of this class).
    bool copyParameters(MoveBehaviour const& other) override;
    /// MoveBehaviourInverseFollowPath::computeDirection; when that goes on
    /// (MOVE_STATUS_CONTINUE): MOVE_STATUS_NOT_LEADER when the entity is no longer a virtual
    /// leader, else the slow-down of the class comment and MOVE_STATUS_CONTINUE.
    MoveStatus computeDirection(Common::Math::Vec2<float>& velocity, float& rotation,
                                InverseMotionSlice* slice) override;

    MoveBehaviourInverseFollowPath* copyTo(MoveBehaviourInverseFollowPath* target) const override;

    /// How far (horizontal distance) the members may lag behind their slots on average
    /// without slowing the leader; -1 while unset.
    float mTolerance;
    /// The factor of the full slow-down, key "max_break".
    float mSlowDownFactor;

private:
    /// Near its goal (within the formation radius + ARRIVAL_CLEARANCE), the penalties of
    /// `slice` go: the leader arrives in a corner too.
    void arriveThroughNarrows(LeaderInfo const& leader, InverseMotionSlice& slice);
};

}  // namespace VeskMove2
}  // namespace VESK

#endif
