#ifndef VESK_VESKMOVE2_MOVEBEHAVIOUR_MOVEBEHAVIOURINVERSEAVOIDBLOCKEDLANDFORMATION_H
#define VESK_VESKMOVE2_MOVEBEHAVIOUR_MOVEBEHAVIOURINVERSEAVOIDBLOCKEDLANDFORMATION_H

#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourinversewhiskersensing.h>

#include <cstdint>

namespace VESK {
namespace VeskMove2 {

/// Keeps a group's virtual leader (LeaderInfo) away from walls as wide as its formation
/// (configuration word "AVOID_BLOCKED_LAND_FORMATION", type MBT_AVOID_BLOCKED_LAND_FORMATION).
/// As MoveBehaviourInverseAvoidBlockedLand it only rates the slice, before the driving
/// behaviour, but its whiskers are the formation radius (LeaderInfo::mFormationRadius)
/// longer than `mSensorSize` ("wall_dist"), and it never blocks: a whisker i that hits below
/// the formation radius adds PENALTY to cells i − 3 … i + 3 and once more to i itself; when
/// the opposite whisker (i + 8) hits below the radius too, the group is squeezed: that side
/// is penalised as well and, with "compression_report_wanted", the host gets a plain
/// MoveReport (the entity, MBT_AVOID_BLOCKED_LAND_FORMATION, REPORT_PLAIN) in that sub-step.
/// Casts are saved as MoveBehaviourInverseWhiskerSensing says, but a change of the
/// formation radius always casts. On an entity that is no virtual leader it works with
/// formation radius 0.
///
/// Configuration, after "report_wanted": "wall_dist" (float; -1 unset),
/// "compression_report_wanted" (bool, false).
///
/// Otherwise as MoveBehaviourInverseAvoidBlockedLand.
class VESKMOVE2_API MoveBehaviourInverseAvoidBlockedLandFormation : public MoveBehaviourInverseWhiskerSensing {
public:
    /// The cost a close wall adds to each cell around its whisker.
    static constexpr uint32_t PENALTY = 3;
    /// The cells on each side of a whisker that a close wall makes expensive.
    static constexpr int PENALISED_NEIGHBOURS = 3;

    /// Unbound, `mSensorSize` -1 (unset), formation radius 0, no reports, no whiskers, a
    /// cast due; the core's registry.
    MoveBehaviourInverseAvoidBlockedLandFormation();
    ~MoveBehaviourInverseAvoidBlockedLandFormation() override;

    /// A new behaviour with this one's report flag, entity, `mSensorSize` and compression
    /// report flag, without whiskers until init.
    MoveBehaviour* clone() const override;
    /// Reads "report_wanted", "wall_dist", "compression_report_wanted"; true.
    bool initFromXML(Common::Parser::XML::XMLNodeElements* parameters) override;
    /// Takes `mSensorSize` of `other` (of this class); a bound behaviour also takes the
    /// formation radius anew and rebuilds its whiskers. False, after an assertion, for
    /// another class.
    bool copyParameters(MoveBehaviour const& other) override;
    /// Casts and rates as the class comment says; whether the last cast hit something.
    bool rateSlice() override;
    /// Not a driving behaviour: the assertion "false" /
    /// "MoveBehaviourInverseAvoidBlockedLandFormation is no driving behaviour!" and
    /// MOVE_STATUS_DONE, `velocity` and `rotation` unchanged.
    MoveStatus computeDirection(Common::Math::Vec2<float>& velocity, float& rotation,
                                InverseMotionSlice* slice) override;

    /// The leader's formation radius the whiskers were made for.
    float mFormationRadius;
    /// Whether a squeezed group is reported to the host.
    bool mCompressionReportWanted;

protected:
    /// Takes the leader's formation radius and builds whiskers of that radius +
    /// `mSensorSize`.
    void sense() override;

private:
    /// The formation radius of the bound leader; 0 for an entity that is no leader.
    float leaderRadius() const;
    /// Adds PENALTY to cells `whisker` − 3 … `whisker` + 3 of `slice`, twice to `whisker`.
    static void penalise(InverseMotionSlice& slice, int whisker);
};

}  // namespace VeskMove2
}  // namespace VESK

#endif
