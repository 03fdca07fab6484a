#ifndef VESK_VESKMOVE2_MOVEBEHAVIOUR_MOVEBEHAVIOURINVERSEAVOIDBLOCKEDLAND_H
#define VESK_VESKMOVE2_MOVEBEHAVIOUR_MOVEBEHAVIOURINVERSEAVOIDBLOCKEDLAND_H

#include <vesk/common/math/vec2.h>
#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourinversewhiskersensing.h>

namespace VESK {
namespace VeskMove2 {

/// Keeps an entity off the edges of the walkable mesh (configuration word
/// "AVOID_BLOCKED_LAND", type MBT_AVOID_BLOCKED_LAND). It never drives: placed before the
/// driving behaviour of an INVERSE actuator, it casts one whisker of length `mSensorSize`
/// ("wall_dist") along each cell of the entity's motion slice and rates the cells whose
/// whisker stops short at distance d:
/// - d below the hard radius of the entity's type (a whisker that cannot start, d = -1,
///   counts so): the cell is blocked;
/// - else d below the soft radius: the cell's cost rises by trunc(10 − 9 d / `mSensorSize`);
/// - the nearest such hit below the hard radius, unless it lies straight ahead (cell 0) or
///   behind (cell 8), blocks the whole side it lies on: cells 0 to 8 for cells 1 to 7, else
///   8 to 15 and 0;
/// - but where that nearest hit is the wall a side was closed for at the last cast (its
///   direction within about 80 degrees of `mHeldWall`), the entity keeps going round it the
///   same way (`mHeldSide`) instead: for a wall held on the left the cells from the hit's
///   cell on to the one half a turn counter-clockwise are blocked (every way that would pass
///   it on the right), for one held on the right those from half a turn clockwise to the
///   hit's cell. The wall is remembered, with the side it lay on, from a cast that closes a
///   side the plain way, follows the hit while it is held, and is forgotten by a cast
///   without such a hit, with hits that close on both sides, or with the nearest straight
///   ahead or behind and not held;
/// - except where every whisker of a full fan (one per cell) starts and stops below the hard
///   radius: the body touches the border all round (a pocket, a ledge narrower than the
///   body), and closing every way would hold it there for good. Then no cell is blocked and
///   each cell's cost rises by trunc(10 − 9 d / `mSensorSize`), so that the driving
///   behaviour leaves by the way with the most room.
/// Casts are saved as MoveBehaviourInverseWhiskerSensing says: the slice keeps the fading
/// costs of earlier sub-steps meanwhile. Every cast that hits something asks for a report
/// (rateSlice true).
///
/// Configuration, after "report_wanted": "wall_dist" (float; -1 unset).
///
/// The whisker record is made by init and rebuilt by copyParameters of a bound behaviour.
/// Host's thread only.
class VESKMOVE2_API MoveBehaviourInverseAvoidBlockedLand : public MoveBehaviourInverseWhiskerSensing {
public:
    /// Unbound, `mSensorSize` -1 (unset), no whiskers, a cast due; the core's registry.
    MoveBehaviourInverseAvoidBlockedLand();
    ~MoveBehaviourInverseAvoidBlockedLand() override;

    /// A new behaviour with this one's report flag, entity and `mSensorSize`, without
    /// whiskers until init.
    MoveBehaviour* clone() const override;
    /// Takes `mSensorSize` of `other` (of this class); a bound behaviour also takes its
    /// type's radii anew and rebuilds its whiskers. False, after an assertion, for another
    /// class.
    bool copyParameters(MoveBehaviour const& other) override;
    /// Casts and rates as the class comment says; whether the last cast hit something
    /// (false when the cast was skipped, or before init).
    bool rateSlice() override;
    /// Not a driving behaviour: the assertion "false" / "MoveBehaviourInverseAvoidBlockedLand
    /// is no driving behaviour!" and MOVE_STATUS_DONE, `velocity` and `rotation` unchanged.
    MoveStatus computeDirection(Common::Math::Vec2<float>& velocity, float& rotation,
                                InverseMotionSlice* slice) override;

    /// The radius of the soft size of the entity's type.
    float mSoftRadius;
    /// The radius of the hard size of the entity's type.
    float mHardRadius;
    /// The world direction of the cell of the nearest hit below the hard radius at the last
    /// cast, while a wall is held; (0, 0) when none is (and after init).
    Common::Math::Vec2<float> mHeldWall;
    /// The side that wall is kept on, as it lay of the heading when first closed: 1 the
    /// left (cells 1 to 7), -1 the right (cells 9 to 15); 0 after init.
    int mHeldSide;

protected:
    /// Takes the radii of the entity's type, forgets the held wall and builds whiskers of
    /// `mSensorSize`.
    void sense() override;
};

}  // namespace VeskMove2
}  // namespace VESK

#endif
