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
/// or cannot be found. That path's points on the way are passed within WAY_POINT_DISTANCE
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
    /// Outside path mode MOVE_STATUS_CONTINUE. In path mode: MOVE_STATUS_ENTITY_MISSING for
    /// a target that is not registered; a clear line to the target ends path mode;
    /// MOVE_STATUS_CONTINUE.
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
    /// When the entity stands in the way of the target coming toward it: `velocity` (full
    /// speed) and `rotation` out of that way through `slice`, and true. False, nothing
    /// changed, otherwise.
    bool makeWay(Common::Math::Vec2<float>& velocity, float& rotation, InverseMotionSlice* slice);
};

}  // namespace VeskMove2
}  // namespace VESK

#endif
