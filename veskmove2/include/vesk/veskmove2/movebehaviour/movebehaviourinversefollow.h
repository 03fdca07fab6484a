#ifndef VESK_VESKMOVE2_MOVEBEHAVIOUR_MOVEBEHAVIOURINVERSEFOLLOW_H
#define VESK_VESKMOVE2_MOVEBEHAVIOUR_MOVEBEHAVIOURINVERSEFOLLOW_H

#include <vesk/common/math/vec2.h>
#include <vesk/common/math/vec3.h>
#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourinverse.h>
#include <vesk/veskmove2/movebehaviour/repathenabled.h>
#include <vesk/veskmove2/slicetodirectiondefault.h>

#include <cstdint>

namespace VESK {
namespace VeskMove2 {

class EntityManager;
class MoveBehaviourInverseFollowPath;

/// Follows another entity at a distance (configuration word "FOLLOW_ENTITY", type
/// MBT_FOLLOW; a FOLLOW command, MoveCommandFollow: `mTargetID` the entity followed, `mEps`
/// the follow distance). It is the driving (last) behaviour of an INVERSE actuator.
///
/// While the straight line from the entity's ground position to the target's is clear it
/// heads for the target, through the free cell of the motion slice nearest to that way,
/// with a velocity of length L − follow distance (L the horizontal distance): the farther
/// behind, the faster, within the limits that the actuator and the movement core set. At
/// the follow distance or nearer it stands ((0, 0)) and keeps its rotation. When the line
/// has been blocked for more than `mRepathTime` seconds (the blocked time adds up the
/// sub-step lengths), it plans a path to where the target stands then and follows that
/// path (path mode, an inner MoveBehaviourInverseFollowPath), standing still in that
/// sub-step; path mode ends when the line is clear again (step) or the inner path is done
/// or cannot be found. In path mode step runs the inner path's own step, as a walk's: it
/// plans again toward the same point when the line to the path's next point stays blocked
/// or the follower comes no nearer, and when its watch gives up path mode ends (without a
/// command ending), so that the follower heads for the target again or plans anew. That path's points on the way are passed within WAY_POINT_DISTANCE
/// (the follow distance when smaller), as a walker passes them, only its last within the
/// follow distance.
///
/// It never stands in the target's way: while the target comes toward it (its velocity, or
/// its heading while it stands with a command running) and the entity lies ahead of it,
/// within the follow distance + both hard radii + 1 m and less than both soft radii (at
/// least both hard radii + 0.3 m) beside its way, the entity steps aside at full speed, a
/// little ahead along the target's way, through the free cell nearest to that, before
/// anything else in the sub-step; in a passage too narrow to step aside it so walks on
/// ahead of the target until it can. Pressed against a target that stands with a command
/// running (nearer than both hard radii + 0.3 m), it steps straight away from it, even when
/// every cell of the slice is blocked (a wall on that side, the target on the other).
///
/// A follower that stays farther than the follow distance + AWAY_DISTANCE from the target
/// for AWAY_SECONDS of game time without coming PROGRESS_DISTANCE nearer to it than it has
/// been (held against an edge by a leg of its path it cannot walk, going to and fro, or left
/// behind) is told to the host in one Warning record, "Entity <id> at (<x>, <y>, <z>): it
/// could not come nearer to entity <target id>, which it follows, for 10 s, and plans its
/// way back", and plans a path to where the target stands then; that path runs to its end
/// (or failure) even where the straight line looks clear, and the watch starts afresh, so a
/// follower that stays stuck is told again every AWAY_SECONDS. On that way back it presses
/// on along its path whatever its slice rates, and turns its way by 45 degrees more each
/// sub-step in which it did not move at all, as a formation member on its way back to its
/// slot does.
///
/// The command never finishes by itself: it ends with MOVE_STATUS_ENTITY_MISSING when the
/// target is not registered. Reports (when wanted) are MoveIDReports naming the target.
/// Configuration: "report_wanted" only. A command other than FOLLOW raises the assertion
/// "unexpected command type " + type and ends in the first sub-step (MOVE_STATUS_DONE).
/// Host's thread only.
class VESKMOVE2_API MoveBehaviourInverseFollow : public MoveBehaviourInverse,
                                                 public SliceToDirectionDefault,
                                                 public RepathEnabled {
public:
    /// The reached distance, metres, of the points before the last of a path in path mode
    /// (MoveBehaviourInverseFollowPath::mWayPointEps); the last is reached within the follow
    /// distance.
    static constexpr float WAY_POINT_DISTANCE = 0.5f;
    /// Seconds of game time a follower may stay away from its target without coming nearer
    /// before it is told to the host and plans its way back.
    static constexpr float AWAY_SECONDS = 10.0f;
    /// Metres beyond the follow distance from the target that count as away.
    static constexpr float AWAY_DISTANCE = 2.0f;
    /// Metres by which a follower away from its target must come nearer to it to count as
    /// coming nearer.
    static constexpr float PROGRESS_DISTANCE = 1.0f;

    /// Unbound, follow distance -1, target -1, with its own inner path behaviour; the
    /// core's registry. Memory::OutOfMemoryException when the inner behaviour finds no room.
    MoveBehaviourInverseFollow();
    /// Deletes the inner path behaviour (which lets its path go).
    ~MoveBehaviourInverseFollow() override;

    /// Binds the behaviour (MoveBehaviour::init; throws for an unregistered entity), leaves
    /// path mode and takes the target and the follow distance of the command.
    void init(MoveCommand const& command) override;
    /// In path mode: leaves it (the inner path goes).
    void release() override;
    /// A new unbound behaviour with this one's report flag, entity, repath time, target
    /// and follow distance; going straight.
    MoveBehaviour* clone() const override;
    /// Reads "report_wanted"; true.
    bool initFromXML(Common::Parser::XML::XMLNodeElements* parameters) override;
    /// Takes the RepathEnabled fields of `other` (of this class). False, after an
    /// assertion, for another class.
    bool copyParameters(MoveBehaviour const& other) override;
    /// MOVE_STATUS_ENTITY_MISSING for a target that is not registered. Otherwise the watch
    /// of the class comment runs (its way back planned, MOVE_STATUS_CONTINUE); in path mode,
    /// but not on a way back, a clear line to the target ends path mode; in path mode the
    /// inner path's step runs, and path mode ends when it gives up; MOVE_STATUS_CONTINUE.
    MoveStatus step(float const& dt) override;
    /// Rates nothing: false.
    bool rateSlice() override;
    /// The steering of the class comment; MOVE_STATUS_CONTINUE, or MOVE_STATUS_ENTITY_MISSING
    /// (`velocity` and `rotation` unchanged) for a target that is not registered outside
    /// path mode.
    MoveStatus computeDirection(Common::Math::Vec2<float>& velocity, float& rotation,
                                InverseMotionSlice* slice) override;
    /// A MoveIDReport of `vec` naming the target; null as MoveBehaviour::createReport's.
    MoveReport* createReport(Common::Math::Vec2<float> const& vec) override;
    /// Path mode toward `goal`: the inner behaviour lets its old path go and plans one to
    /// `goal`, reached within the follow distance.
    void repath(Common::Math::Vec3<float> const& goal) override;

    /// The path behaviour of path mode, owned; never null.
    MoveBehaviourInverseFollowPath* mInnerPath;
    /// The movement core's registry.
    EntityManager* mEntityManager;
    /// The distance kept to the target (the command's `mEps`); -1 before init.
    float mFollowDistance;
    /// The entity followed; -1 before init.
    int32_t mTargetID;

private:
    /// A command of another type was given: the first sub-step ends it.
    bool mWrongCommand;
    /// The entity stepped out of the target's way in the last sub-step.
    bool mMakingWay;
    /// How long the entity has been away from its target without coming nearer (see
    /// watchTarget), seconds; 0 while the watch rests.
    float mAwaySeconds;
    /// The entity's least horizontal distance from its target since the watch (re)started.
    float mLeastToTarget;
    /// Path mode was started by watchTarget and runs until its path is done or fails.
    bool mPathBack;
    /// Sub-steps the way back pressed on (see pressOnAlong); 0 while not pressing.
    int mPressTurns;
    /// The ground position of the last sub-step the way back pressed on.
    Common::Math::Vec3<float> mPressedFrom;
    /// The watch of the class comment, one sub-step of `dt` seconds with the target's and
    /// the entity's ground positions: true when it has just planned the way back.
    bool watchTarget(float dt, Common::Math::Vec3<float> const& target, Common::Math::Vec3<float> const& position);
    /// When the entity stands in the way of the target coming toward it: `velocity` (full
    /// speed) and `rotation` out of that way through `slice`, and true. False, nothing
    /// changed, otherwise.
    bool makeWay(Common::Math::Vec2<float>& velocity, float& rotation, InverseMotionSlice* slice);
};

}  // namespace VeskMove2
}  // namespace VESK

#endif
