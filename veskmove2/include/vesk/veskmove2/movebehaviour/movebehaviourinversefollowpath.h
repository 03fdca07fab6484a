#ifndef VESK_VESKMOVE2_MOVEBEHAVIOUR_MOVEBEHAVIOURINVERSEFOLLOWPATH_H
#define VESK_VESKMOVE2_MOVEBEHAVIOUR_MOVEBEHAVIOURINVERSEFOLLOWPATH_H

#include <vesk/common/math/vec2.h>
#include <vesk/common/math/vec3.h>
#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourinverse.h>
#include <vesk/veskmove2/movebehaviour/progresswatch.h>
#include <vesk/veskmove2/movebehaviour/repathenabled.h>
#include <vesk/veskmove2/pathmanager/pathsegment.h>
#include <vesk/veskmove2/slicetodirectiondefault.h>

namespace VESK {
namespace VeskMove2 {

class EntityManager;
class PathInfo;
class PathManager;

/// Takes an entity to a position over the navigation mesh (a MoveCommandPosition;
/// configuration word "GOTO_POSITION", type MBT_FOLLOW_PATH): it asks the path manager for a
/// path, heads for the farthest path point it can reach in a straight line without paying
/// more than along the path (the look-ahead), steers through the entity's motion slice and
/// plans again from where it stands when its straight line to that point has been blocked
/// for more than REPATH_AFTER seconds. It is the driving (last) behaviour of an INVERSE
/// actuator; avoiding behaviours before it rate the slice.
///
/// Per command: init creates the path record (PATH_PENDING: the entity stands still) and
/// keeps its ID in the entity record (`mPathID`); once the path manager has answered, each
/// sub-step computes one status, from whichever of rateSlice and computeDirection comes
/// first:
/// - MOVE_STATUS_DONE within `mEps` (3D) of the last path point, with zero velocity, or
///   within that along the path while heading for an earlier point in straight reach (a
///   last point a step round a corner the line test cannot pass); `mEps` grows by how much
///   nearer than the hard radius the last point lies to ground the body cannot walk;
/// - MOVE_STATUS_NO_PATH when the search failed (the path is removed first; the entity's
///   end reason says why: PathInfo::describe);
/// - MOVE_STATUS_CONTINUE otherwise, heading for the look-ahead's point. A point within
///   the reached distance of the points on the way (wayPointEps, `mEps` unless set lower)
///   is passed for the next one when the squared distance is at most 0.1 × that distance
///   (the squared distance against the plain one) or the next point is in straight reach.
///   While the look-ahead's point is out of straight reach (a point passed before the
///   entity has come round a corner into a thin node, or a leg along the border of its
///   node with a wall beside it), the entity heads instead for the point that distance on
///   along the path's leg to it (alongLeg), which the search found walkable, kept a little
///   inside the node the leg runs through, and crosses into that node beside the point
///   passed first.
///
/// Line tests are EntityManager::traceLine with the entity's compiled search configuration
/// (`EntityInfo::mSearchConfig`); an entity without one raises the assertion
/// "searchConfig != NULL" / "the entity has no search configuration" in each status step,
/// and its line tests all fail.
///
/// Configuration, after "report_wanted": "point_reached_distance" (float, required: a
/// missing one raises the tree reader's assertion and initFromXML answers false).
///
/// The path is removed by release and by destruction, when the path manager still holds
/// it; nothing here throws except init (an unregistered entity) and clone (no memory).
/// Host's thread only.
class VESKMOVE2_API MoveBehaviourInverseFollowPath : public MoveBehaviourInverse,
                                                     public SliceToDirectionDefault,
                                                     public RepathEnabled {
public:
    /// Seconds of blocked straight line to the look-ahead's point after which the path is
    /// planned again.
    static constexpr float REPATH_AFTER = 1.0f;
    /// The cost added to each cell of the half of the slice facing away from the way.
    static constexpr uint32_t BACKWARD_COST = 10;
    /// The price (path cost, metres on plain ground) of a gap narrower than the body once
    /// another entity has held the walk up (see step): a way round up to this much
    /// longer is taken instead.
    static constexpr float NARROW_GAP_COST = 30.0f;
    /// Metres between the ground positions of two steps beyond which (plus twice what the
    /// entity may walk in the step) the host is taken to have set the entity elsewhere.
    static constexpr float TELEPORT_DISTANCE = 2.0f;

    /// Unbound, `mEps` -1 (unset), no path, no target; the core's path manager and registry.
    MoveBehaviourInverseFollowPath();
    /// Removes the path (release).
    ~MoveBehaviourInverseFollowPath() override;

    /// Binds the behaviour to the command's entity (MoveBehaviour::init) and requests a path
    /// from its ground position to the command's `mPosition`, which becomes `mGoal`. A
    /// command `mEps` of 0 or more overrides the configured one for this command. With `mEps`
    /// still -1: the assertion "mEps != -1.0f" / "reached_distance (mEps) not set. Set it
    /// either in the config file or directly in the command", and the behaviour goes on
    /// with -1 (so "reached" means a distance below 1). A path of an earlier init is removed
    /// first. A command other than GOTO_POSITION raises the assertion "unexpected command
    /// type " + type, requests nothing and ends with MOVE_STATUS_DONE in the first sub-step.
    void init(MoveCommand const& command) override;
    /// Removes the behaviour's path when the path manager still holds it; the entity
    /// record's `mPathID` becomes -1 when it named that path.
    void release() override;
    MoveBehaviour* clone() const override;
    /// Reads "report_wanted", then "point_reached_distance" into `mEps`; false when the
    /// latter is missing.
    bool initFromXML(Common::Parser::XML::XMLNodeElements* parameters) override;
    /// Takes the RepathEnabled fields of `other` (of this class), and its `mEps` unless the
    /// running command set this one's. False, after an assertion, for another class.
    bool copyParameters(MoveBehaviour const& other) override;
    /// The watches of the walk, `dt` seconds of game time. First the host's hand: a ground
    /// position more than TELEPORT_DISTANCE (plus twice what the entity may walk in `dt`)
    /// from the last step's starts the progress watch afresh and replaces the path, found or
    /// searched, by one from there. Then the progress watch (ProgressWatch): while the
    /// path's search is under way (PathManager::isSearching), or no search is (the host
    /// grants no budget), the time counts as time without progress, not while the request
    /// waits in the queue behind other searches; once the look-ahead has run over a
    /// found path, progress is coming nearer `mGoal` or having less of the path left (the
    /// cost of the straight line to the target plus its remaining cost). After
    /// ProgressWatch::STALL_SECONDS without progress the path is planned again from where
    /// the entity stands (repath; a search under way is kept as that new plan), whose
    /// values then count as the lowest; when another entity held the walk up then (it stands
    /// in the way, `EntityInfo::mBlockedByEntityID`, or gives way to this entity from within
    /// the two soft radii plus MoveBehaviourInverseAvoidEntity::GIVE_WAY_GAP) and the path
    /// manager pulls paths tight
    /// (PathManager::getStraightPaths), this and every later search of the command prices
    /// the gaps narrower than the body (twice the hard radius) at NARROW_GAP_COST, and the
    /// look-ahead goes no farther than the point after the target; after as long again without progress,
    /// MOVE_STATUS_NO_PATH, with the entity's end reason END_SEARCH_OVER_BUDGET when the
    /// search is still under way, else END_NO_PROGRESS, which ends the command. Last, once a
    /// target exists and the path is not pending, the repath watch: a blocked straight line
    /// to the target adds `dt` to the blocked time and a clear one resets it; more than
    /// REPATH_AFTER seconds blocked plans again to `mGoal` (repath), keeping to the gaps the
    /// body fits through from then on when another entity holds the walk up, as above.
    /// MOVE_STATUS_CONTINUE otherwise.
    MoveStatus step(float const& dt) override;
    /// Runs the status step if this sub-step has none; unless it is MOVE_STATUS_CONTINUE,
    /// false. Otherwise adds BACKWARD_COST to the 9 cells from the wanted direction's cell + 4
    /// to + 12 (the half facing away, the perpendicular cells included; cell 0's direction
    /// when the wanted direction is zero) and answers true.
    bool rateSlice() override;
    /// The sub-step's status (computed now if rateSlice has not): unless it is
    /// MOVE_STATUS_CONTINUE it is returned, `velocity` and `rotation` unchanged. While the
    /// path is pending: MOVE_STATUS_CONTINUE, nothing changed. Otherwise `velocity` is the
    /// free direction of `slice` nearest to the wanted one (getDirection), `rotation` its
    /// heading angle when it is not zero, and MOVE_STATUS_CONTINUE. The status is cleared
    /// for the next sub-step.
    MoveStatus computeDirection(Common::Math::Vec2<float>& velocity, float& rotation,
                                InverseMotionSlice* slice) override;

    /// Plans again from the entity's ground position to `goal`: the old path is removed and
    /// a new one requested (ID kept in the entity record), the blocked time and the current
    /// index start at 0; the old target stays until the new path arrives, and the entity
    /// stands still meanwhile. While the current path's search toward a goal within `mEps`
    /// of `goal` is still pending, it is kept and only the blocked time starts at 0: its
    /// work is not thrown away. Nothing happens while the entity record has no path (-1).
    void repath(Common::Math::Vec3<float> const& goal) override;

    /// Writes this behaviour's settings, binding and state into `target` (not null), all
    /// but the path: `target` gets none (`mPathID` -1), since a path record has one owner,
    /// which removes it. `target`.
    virtual MoveBehaviourInverseFollowPath* copyTo(MoveBehaviourInverseFollowPath* target) const;

    /// The reached distance of the path points; -1 while unset.
    float mEps;
    /// The reached distance of the points before the last, when it is 0 or more and below
    /// `mEps` (a follower that stops 2 m short of its target still has to come round every
    /// corner of the way as a walker does: passing those points 2 m early, it cuts across
    /// ledges and ramp ends whose only way down lies at the point); -1 (the default) or
    /// more than `mEps`: `mEps`. Kept by init; the follow behaviour sets it for its path mode.
    float mWayPointEps;
    /// The path record at the path manager; -1 when none.
    int mPathID;
    /// The index of the path segment the entity heads for.
    int mCurrentIndex;
    /// The status of this sub-step; MOVE_STATUS_INVALID (0) while not computed.
    MoveStatus mStatus;
    /// The movement core's path manager.
    PathManager* mPathManager;
    /// The movement core's registry.
    EntityManager* mEntityManager;
    /// The path point chosen by the look-ahead; position (FLT_MAX, FLT_MAX, FLT_MAX), node
    /// INVALID_NODEID and remaining cost FLT_MAX until a path arrives.
    PathSegment mTarget;
    /// The unit horizontal direction toward the target; (0, 0) while there is none.
    Common::Math::Vec2<float> mWantedDirection;
    /// The command's position; (FLT_MAX, FLT_MAX, FLT_MAX) before init.
    Common::Math::Vec3<float> mGoal;
    /// The running command set `mEps`.
    bool mEpsFromCommand;
protected:
    /// Computes the sub-step's status (see the class comment) into `mStatus`.
    void computeStatus();
    /// The look-ahead from ground position `position` over the `count` segments of the
    /// path: advances `mCurrentIndex` and sets `mTarget`.
    void lookAhead(Common::Math::Vec3<float> const& position, unsigned int count);
    /// Whether the entity walks in a straight line from `from` to `to`; `cost`, out, the
    /// line's cost. False, cost 0, without a search configuration.
    bool lineTest(Common::Math::Vec3<float> const& from, Common::Math::Vec3<float> const& to, float& cost);
    /// The entity's ground position.
    Common::Math::Vec3<float> groundPosition();
    /// Where a search for the entity starts: its ground position, or, when no node holds that
    /// point (others pushed it a hair off the mesh along a border, beyond the node search's
    /// tolerance, and it keeps the node it stood on), the nearest point of that node moved
    /// inside by a few point tolerances, at that node's ground. Without it every search would
    /// fail with "no node under the start" for as long as the entity stands there.
    Common::Math::Vec3<float> searchStart();
    /// Segment `index` of the path, or the start values of `mTarget` when the path has none.
    PathSegment segment(int index);
    /// The progress watch of step at the entity's ground position `position`: false when
    /// the walk is given up (the entity's end reason then says why).
    bool watchProgress(float dt, Common::Math::Vec3<float> const& position);
    /// Gives the entity's end reason for a path that failed (`path`) or is gone (null).
    void noteFailure(PathInfo const* path);
    /// The point to head for while the target is out of straight reach: on the path's leg
    /// from the segment before the target to the target, wayPointEps (1 m while unset)
    /// beyond `position`'s projection onto it, at least that from the leg's start, the
    /// target at most; moved by legInset. While the entity still stands in the node the
    /// leg's start leaves (that segment's `mNode`, when it differs from the target's), the
    /// leg's start moved by legInset; for an entity without a body, when that point lies in
    /// that node still (the leg starts round a corner of it), the leg's start itself, and
    /// from there a point 0.05 m on along the leg.
    Common::Math::Vec3<float> alongLeg(Common::Math::Vec3<float> const& position);
    /// The horizontal offset from the leg `leg` starting at `from` into the node it runs
    /// through (the target's `mNode`): across the leg toward that node's middle, 0.05 m or
    /// half the middle's distance from the leg's line, whichever is less; zero without a
    /// node (or with its sector not loaded), a mesh or a leg, or with the middle on the line.
    Common::Math::Vec3<float> legInset(Common::Math::Vec3<float> const& from,
                                       Common::Math::Vec3<float> const& leg) const;
    /// mEndSlack, measured around `end` (the path's last point) when not yet done for this
    /// path.
    float endSlack(Common::Math::Vec3<float> const& end);
    /// endSlack around the current target (the path's last point once the entity heads for
    /// it), as before the form that takes the point.
    float endSlack() { return endSlack(mTarget.mPosition); }
    /// Whether the entity at ground position `position`, heading for a point before the
    /// last of the `count` points of its path and with that point in straight reach, stands
    /// within the reached distance of the last point along the path: the straight line to
    /// the target plus the legs after it, against `mEps` plus endSlack. False while `mEps`
    /// is not above 0.
    bool endWithinReach(Common::Math::Vec3<float> const& position, unsigned int count);
    /// repath, but with `keepSearch` false also a search under way toward `goal` is
    /// replaced (the entity was set elsewhere).
    void planAgain(Common::Math::Vec3<float> const& goal, bool keepSearch);
    /// On a mesh whose paths are pulled tight, sets `mAvoidNarrow` for the rest of the command
    /// when another entity holds the walk up at ground `position`: it stands in the walker's
    /// way, or gives way to it from close by.
    void keepToWaysItFits(Common::Math::Vec3<float> const& position);
    /// The reached distance of the points before the last (see `mWayPointEps`).
    float wayPointEps() const;
    /// Whether goals `a` and `b` lie within `mEps` of each other (equal while `mEps` is
    /// unset).
    bool sameGoal(Common::Math::Vec3<float> const& a, Common::Math::Vec3<float> const& b) const;
    /// Game seconds the progress watch has counted without progress (see ProgressWatch).
    float getStalledSeconds() const { return mProgress.getStalledSeconds(); }

private:
    /// Whether the walk still gets anywhere (see step).
    ProgressWatch mProgress;
    /// The look-ahead has run over the current path: the progress watch looks from then on.
    bool mLookedAhead;
    /// What the last look-ahead found left of the walk: the cost of the straight line to the
    /// target plus the target's remaining cost; FLT_MAX before the first.
    float mPathLeft;
    /// The path the progress watch asked for is the current one: its first look-ahead's
    /// values become the watch's lowest (ProgressWatch::takePlan).
    bool mTakePlan;
    /// The last look-ahead found the target in straight reach.
    bool mTargetInReach;
    /// The ground position of the last step; (FLT_MAX, FLT_MAX, FLT_MAX) before init.
    Common::Math::Vec3<float> mLastPosition;
    /// The goal of the current path's request; (FLT_MAX, FLT_MAX, FLT_MAX) before init.
    Common::Math::Vec3<float> mRequestedGoal;
    /// How much nearer than the entity's hard radius the path's last point lies to ground the
    /// entity cannot walk: the body can come no nearer to the point than that, so the reached
    /// distance is that much longer there. -1 until measured for the current path.
    float mEndSlack;
    /// Another entity held the walk up when it planned again (keepToWaysItFits): from then
    /// on, this command's searches price up the gaps too narrow for the body (see
    /// planAgain).
    bool mAvoidNarrow;
};

}  // namespace VeskMove2
}  // namespace VESK

#endif
