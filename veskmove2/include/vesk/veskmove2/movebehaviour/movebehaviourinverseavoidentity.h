#ifndef VESK_VESKMOVE2_MOVEBEHAVIOUR_MOVEBEHAVIOURINVERSEAVOIDENTITY_H
#define VESK_VESKMOVE2_MOVEBEHAVIOUR_MOVEBEHAVIOURINVERSEAVOIDENTITY_H

#include <vesk/common/container/vector.h>
#include <vesk/common/math/vec2.h>
#include <vesk/common/math/vec3.h>
#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourinverse.h>

#include <cstdint>

namespace VESK {
namespace VeskMove2 {

class EntityManager;
template <class T>
class GeomDataCircle;

/// Keeps an entity out of other entities' way (configuration word "AVOID_ENTITIES", type
/// MBT_AVOID_ENTITY). Each sub-step it asks the host for the entities within
/// `mSensorRadius` ("sensor_radius") of its ground position (Callback::getEntitiesInGeom
/// fills a circle sensor) and rates the slice for each registered entity other than itself
/// and other than a virtual leader.
///
/// The two sizes of the entity types: the hard size is the body, which others never enter;
/// the soft size is the room around it that this behaviour keeps clear, so that it steers
/// before the bodies touch. An entity at horizontal distance d, with velocities u (own) and
/// w (its), relative velocity r = w − u, and `near` = own soft radius + its soft radius:
/// - it is rated only while d < near + ANTICIPATION_SECONDS × |r|; beyond `near`, only when
///   at the closest approach (t = −(r·d) / |r|², between 0 and MAX_APPROACH_SECONDS) the
///   two would come within `near`;
/// - touching (d ≤ own hard radius + its hard radius + CONTACT_MARGIN): the cells toward it
///   (±atan(its soft radius / d)) and every cell slanting toward it (cosine above
///   CLOSING_COSINE) are closed, or, when both move the same way (cosine of the velocities
///   at least 0.99) and it lies to the side (cell 4 or 12 among the cells toward it), the 9
///   cells facing it; a closed cell is blocked unless that would leave no cell of the slice
///   open: then, rather than stand in the press for good, each cell costs OVERLAP_COST per
///   unit it closes in on the entities it touches (the sum of its positive cosines toward
///   them);
/// - otherwise (and not with closest approach in the past or beyond MAX_APPROACH_SECONDS)
///   the cells that would take the own body into its soft size (±atan((its soft radius +
///   own hard radius) / d)) cost trunc(10 − 9 d / `mSensorRadius`) more;
/// - an entity within a quarter turn of the heading whose velocity w points clockwise of
///   the direction toward it (d.y × w.x − d.x × w.y > 0) makes the 8 cells from that
///   direction clockwise cost CROSSING_COST more.
///
/// Giving way: an entity gives way to every entity closer than `near` + GIVE_WAY_GAP that
/// outranks it (givesWayTo in movebehaviour/giveway.h: a higher type priority; of equal ones
/// more whole turns of TURN_SECONDS spent giving way on its walk since its command started;
/// of equal turns the lower entity ID) and comes at it
/// (its velocity within 45 degrees of the line between them, whatever the own motion), or
/// that it meets head-on: every cell leading toward each of them costs GIVE_WAY_COST more,
/// so that it steps aside where there is room and backs off where there is none. The rank
/// being one order over all entities, where several meet the one no other outranks goes on
/// and the others make room, the same way for every one of them rather than pair by pair.
/// The nearest of them (`mGiveWayID`) is given way to until it has passed (moves away), is
/// farther than `near` + GIVE_WAY_GAP + GIVE_WAY_CLEARANCE, or no longer outranks it. One
/// given way to for more than a sub-step that still finds it in its way
/// (EntityInfo::mBlockedByEntityID) and has not given way itself since has not passed,
/// whichever way it moves. Each sub-step spent giving way adds its length to
/// EntityInfo::mGivenWaySeconds, except one in which it gains ground backing off from
/// `mGiveWayID` (the distance it has moved away from it along the line between them, summed
/// over this give-way, passes the most so far): that one makes room rather than waits. Such
/// sub-steps are held apart (`mRoomMadeSeconds`, for `mRoomMadeForID`) and added to
/// EntityInfo::mGivenWaySeconds once it makes room for another: making room for one does not
/// raise its rank while it backs off from that one, but it is waiting all the same for those
/// that come after. The entity it gives way to, or
/// else one it touches within 45 degrees of its heading, is left in the entity record
/// (EntityInfo::mBlockedByEntityID) until a sub-step finds no entity that close (-1), so that a walk that gives up then ends
/// with END_BLOCKED_BY_ENTITY.
///
/// It never drives: computeDirection leaves the motion as it is.
///
/// Reports: rateSlice answers true while anyone other than itself and leaders is sensed,
/// the nearest one's ID going into the MoveIDReport (createReport), and once more with -1
/// in the sub-step after the last one left.
///
/// Configuration, after "report_wanted": "sensor_radius" (float, DEFAULT_SENSOR_RADIUS).
///
/// The sensor is made by init, rebuilt by copyParameters and freed by release and
/// destruction. rateSlice throws Exceptions::ArgumentException "trying to access a non
/// registered entity (id: " + ID + ")", argument "entityID", for a sensed ID that the
/// registry does not hold. Host's thread only.
class VESKMOVE2_API MoveBehaviourInverseAvoidEntity : public MoveBehaviourInverse {
public:
    /// The sensor radius unless configured.
    static constexpr float DEFAULT_SENSOR_RADIUS = 10.0f;
    /// Closest approaches later than this (seconds) are not rated.
    static constexpr float MAX_APPROACH_SECONDS = 100.0f;
    /// The cosine of the angle between two velocities above which they count as one way.
    static constexpr float SAME_WAY_COSINE = 0.99f;
    /// The cost an entity moving across the way adds to each cell it moves toward.
    static constexpr uint32_t CROSSING_COST = 10;
    /// Within this distance (metres) beyond the touching of the hard sizes an entity counts as
    /// touching: the way toward it is closed before the bodies meet.
    static constexpr float CONTACT_MARGIN = 0.15f;
    /// A cell whose direction has more than this part (cosine) toward an entity it touches
    /// is closed.
    static constexpr float CLOSING_COSINE = 0.2f;
    /// How far ahead (seconds, at the relative velocity) an entity is rated before the two
    /// soft sizes meet.
    static constexpr float ANTICIPATION_SECONDS = 1.0f;
    /// Two entities heading for each other closer than this (metres) beyond the sum of their
    /// soft radii: one of them starts giving way.
    static constexpr float GIVE_WAY_GAP = 1.0f;
    /// The cost giving way adds to each cell leading toward the other: above the cost the
    /// driving behaviours add to the half facing away from their goal.
    static constexpr uint32_t GIVE_WAY_COST = 40;
    /// The one giving way goes on until the other has passed or is this much (metres)
    /// farther than where giving way starts.
    static constexpr float GIVE_WAY_CLEARANCE = 1.5f;

    /// Unbound, sensor radius 10, no sensor, no nearest entity; the core's registry.
    MoveBehaviourInverseAvoidEntity();
    /// Frees the sensor.
    ~MoveBehaviourInverseAvoidEntity() override;

    /// Binds the behaviour (MoveBehaviour::init), takes the radii of the entity's type and
    /// builds the sensor around the entity's ground position.
    void init(MoveCommand const& command) override;
    /// Frees the sensor.
    void release() override;
    /// A new behaviour with this one's report flag, entity and sensor radius, without a
    /// sensor until init.
    MoveBehaviour* clone() const override;
    /// Reads "report_wanted", then "sensor_radius"; true.
    bool initFromXML(Common::Parser::XML::XMLNodeElements* parameters) override;
    /// Takes the sensor radius of `other` (of this class); a bound behaviour also takes its
    /// type's radii anew and rebuilds its sensor at the origin. False, after an assertion,
    /// for another class.
    bool copyParameters(MoveBehaviour const& other) override;
    /// Senses and rates as the class comment says; whether there is something to report.
    /// False before init.
    bool rateSlice() override;
    /// MOVE_STATUS_CONTINUE, `velocity` and `rotation` unchanged.
    MoveStatus computeDirection(Common::Math::Vec2<float>& velocity, float& rotation,
                                InverseMotionSlice* slice) override;
    /// A MoveIDReport (REPORT_ID) of `vec` naming the last nearest entity (-1 for none), from
    /// the resource allocator; null after the assertion "mEntity != NULL" / "entity not
    /// set" before init, or when the allocator has no room.
    MoveReport* createReport(Common::Math::Vec2<float> const& vec) override;

    /// The movement core's registry.
    EntityManager* mEntityManager;
    /// The entities sensed in the last sub-step, owned; null before init.
    GeomDataCircle<int>* mSensor;
    /// The radius of the sensor.
    float mSensorRadius;
    /// The radius of the soft size of the entity's type.
    float mSoftRadius;
    /// The radius of the hard size of the entity's type.
    float mHardRadius;
    /// The nearest entity sensed in the last sub-step that sensed one; -1 for none.
    int32_t mLastNearestID;
    /// The entity this one gives way to, the nearest of those it gives way to; -1 for none.
    /// Cleared by init.
    int32_t mGiveWayID;
    /// The EntityInfo::mGivenWaySeconds of `mGiveWayID` in the last sub-step, when it was given
    /// way to then as well; -1 otherwise.
    float mGiveWayWaitedSeconds;
    /// Metres moved away from `mGiveWayID` along the line between them since this give-way
    /// began (by the velocity of each sub-step), and the most it has been; 0 when not giving way.
    float mGiveWayRetreat;
    float mGiveWayRetreatBest;
    /// The entity it last made room for (gained ground backing off from) on this command, and
    /// the seconds of it not yet added to EntityInfo::mGivenWaySeconds; -1 and 0 when none.
    /// Cleared by init.
    int32_t mRoomMadeForID;
    float mRoomMadeSeconds;

private:
    /// Takes the radii of the entity's type and builds the sensor anew around `center`.
    void sense(Common::Math::Vec3<float> const& center);
    /// Blocks the cells closed toward the entities it touches (mClosed), unless that leaves no
    /// cell open; then each cell costs OVERLAP_COST per unit of its closing on them (mClosing).
    void closeTowardOverlaps(InverseMotionSlice& slice) const;

    /// The cost of a cell heading straight at an entity it touches, when nothing is open.
    static constexpr float OVERLAP_COST = 100.0f;
    /// The cells closed toward entities it touches, in the sub-step being rated.
    bool mClosed[16];
    /// Per cell, how much its direction closes in on the entities it touches (the sum of the
    /// cosines toward them that are above 0).
    float mClosing[16];

    /// The cells toward the entity rated at the moment; kept so that rating allocates nothing.
    Common::Container::Vector<int> mRange;
};

}  // namespace VeskMove2
}  // namespace VESK

#endif
