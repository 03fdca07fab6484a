#ifndef VESK_VESKMOVE2_MOVEBEHAVIOUR_MOVEBEHAVIOURINVERSEFOLLOWFORMATION_H
#define VESK_VESKMOVE2_MOVEBEHAVIOUR_MOVEBEHAVIOURINVERSEFOLLOWFORMATION_H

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
class LeaderInfo;
class MoveBehaviourInverseFollowPath;

/// Keeps a group member in its slot of the group's formation (configuration word
/// "FOLLOW_FORMATION", type MBT_FOLLOW_FORMATION; the FOLLOW command of the leader that
/// EntityManager::registerFormation gives each member: MoveCommandFollow, `mTargetID` the
/// leader, `mEps` the reached distance or -1 for the configured one). It is the driving
/// (last) behaviour of an INVERSE actuator.
///
/// Each sub-step the host is asked to draw a red line from the entity's ground position to
/// its slot (Callback::drawLine, colour 1, 0, 0), and the entity heads for the slot at
/// full speed through the free cell of the motion slice nearest to that way. Within `mEps`
/// of the slot it stands ((0, 0)) and takes the leader's rotation. Arriving and leaving
/// are edges: one MoveInactiveReport (REPORT_INACTIVE) when it comes within `mEps`, one
/// MoveActiveReport (REPORT_ACTIVE) when it leaves again. While either straight line, to
/// the slot or to the leader, is blocked, the blocked time adds up the sub-step lengths;
/// after more than `mRepathTime` seconds it plans a path to the slot (path mode, an inner
/// MoveBehaviourInverseFollowPath), which ends when both lines are clear again or the
/// inner path is done or cannot be found. The command never finishes by itself; it ends
/// as for a lost target (MOVE_STATUS_ENTITY_MISSING) when the leader no longer lists the
/// entity as a member (a FOLLOW of a leader given to an entity outside its group), since
/// such an entity has no slot.
///
/// A member that stays farther than `mEps` + SLOT_AWAY_DISTANCE from its slot for
/// SLOT_AWAY_SECONDS of game time without coming SLOT_PROGRESS nearer to it than it has been
/// (pinned against an edge, going to and fro, or left behind) is told to the host in one
/// Warning record, "Entity <id> at (<x>, <y>, <z>): it could not reach its slot in the
/// formation of leader <leader id> for 10 s, and plans its way back", and plans a path to
/// its slot; that path runs to its end (or failure) even where both straight lines look
/// clear, and the watch starts
/// afresh, so a member that stays stuck is told again every SLOT_AWAY_SECONDS. On that way
/// back it presses on along its path whatever its slice rates (members jammed against a wall
/// block each other, edges on both sides of a sliver block it or leave open only cells that
/// lead nowhere), and turns its way by 45 degrees more each sub-step in which it did not move
/// at all.
///
/// Membership: release, and so the end of the command, takes the entity out of the group
/// (LeaderInfo::removeMember, LeaderInfo::updateSearchConfig) while the leader is still
/// registered and lists it.
///
/// Configuration, after "report_wanted": "reached_distance" (float, -1 = unset).
///
/// Failures in init: a command other than FOLLOW raises the assertion "command.mType ==
/// MoveCommand::FOLLOW" / "Command must be of type MoveCommand::FOLLOW but is" followed by
/// the type, reads nothing of it and ends in the first sub-step (MOVE_STATUS_DONE); a
/// target that is not a registered virtual leader throws Exceptions::ArgumentException
/// "Can't initialize behaviour FollowFormation since entity " + ID + " got no leader.",
/// argument "entityID"; a reached distance still below 0 raises the assertion "mEps >=
/// .0f" / "epsilon not set" and the behaviour goes on with it. Host's thread only.
class VESKMOVE2_API MoveBehaviourInverseFollowFormation : public MoveBehaviourInverse,
                                                          public SliceToDirectionDefault,
                                                          public RepathEnabled {
public:
    /// Seconds of game time a member may stay away from its slot without coming nearer
    /// before it is told to the host and plans its way back.
    static constexpr float SLOT_AWAY_SECONDS = 10.0f;
    /// Metres beyond `mEps` from its slot that count as away.
    static constexpr float SLOT_AWAY_DISTANCE = 2.0f;
    /// Metres by which a member away from its slot must come nearer to it to count as coming
    /// nearer.
    static constexpr float SLOT_PROGRESS = 1.0f;
    /// Unbound, no leader, not in position, `mEps` -1, with its own inner path behaviour;
    /// the core's registry. Memory::OutOfMemoryException when the inner behaviour finds no
    /// room.
    MoveBehaviourInverseFollowFormation();
    /// Leaves the group (release) and deletes the inner path behaviour.
    ~MoveBehaviourInverseFollowFormation() override;

    /// Binds the behaviour to the command's entity and leader (see the class comment for
    /// its failures); the command's `mEps` when it is 0 or more, else the configured one.
    void init(MoveCommand const& command) override;
    /// Leaves the group (see the class comment) and forgets the leader; in path mode the
    /// inner path goes.
    void release() override;
    /// A new unbound behaviour with this one's settings and state, but without a leader
    /// and going straight: a membership and a path have one owner each.
    MoveBehaviour* clone() const override;
    /// Reads "report_wanted", then "reached_distance"; true.
    bool initFromXML(Common::Parser::XML::XMLNodeElements* parameters) override;
    /// Takes the RepathEnabled fields of `other` (of this class), and its `mEps` unless the
    /// running command set this one's. False, after an assertion, for another class.
    bool copyParameters(MoveBehaviour const& other) override;
    /// The blocked-line watch of the class comment; MOVE_STATUS_CONTINUE (MOVE_STATUS_DONE
    /// after a command of another type). Without a leader: MOVE_STATUS_CONTINUE, nothing
    /// done.
    MoveStatus step(float const& dt) override;
    /// Rates nothing: false.
    bool rateSlice() override;
    /// The steering of the class comment; MOVE_STATUS_CONTINUE. Without a leader: nothing
    /// changed.
    MoveStatus computeDirection(Common::Math::Vec2<float>& velocity, float& rotation,
                                InverseMotionSlice* slice) override;
    /// Path mode toward `goal`, reached within `mEps`; toward the leader's ground position
    /// instead when no node of the mesh lies under `goal` (a slot beside a hole, or at the
    /// leader's height over a slope), since no path leads there.
    void repath(Common::Math::Vec3<float> const& goal) override;

    /// Writes this behaviour's settings and state into `target` (not null), all but the
    /// leader and path mode. `target`.
    virtual MoveBehaviourInverseFollowFormation* copyTo(MoveBehaviourInverseFollowFormation* target) const;

    /// The group's leader; null before init and after release.
    LeaderInfo* mLeader;
    /// The running command set `mEps`.
    bool mEpsFromCommand;
    /// The entity stands within `mEps` of its slot.
    bool mInPosition;
    /// The path behaviour of path mode, owned; never null.
    MoveBehaviourInverseFollowPath* mInnerPath;
    /// The movement core's registry.
    EntityManager* mEntityManager;
    /// The reached distance of the slot; -1 while unset.
    float mEps;

private:
    /// The leader's entity ID while `mLeader` is set: whether the leader is still the
    /// registry's is asked by ID, never through a pointer that may have gone.
    int32_t mLeaderID;
    /// A command of another type was given: the first sub-step ends it.
    bool mWrongCommand;
    /// How long the entity has been away from its slot without moving on (see watchSlot),
    /// seconds; 0 while the watch rests.
    float mAwaySeconds;
    /// The entity's least horizontal distance from its slot since the watch (re)started.
    float mLeastToSlot;
    /// Path mode was started by watchSlot and runs until its path is done or fails.
    bool mPathBackToSlot;
    /// Sub-steps pressed on with every cell blocked (see pressOn); 0 while not pressing.
    int mPressTurns;
    /// The ground position of the last sub-step pressed on.
    Common::Math::Vec3<float> mPressedFrom;
    /// The velocity of a member on its way back: `wanted` (the steered one, or the path's
    /// way when every cell of the slice is blocked), or, while the member has not moved at
    /// all since the last sub-step, that one turned by the next of 0, +45, -45, +90, -90,
    /// ... degrees.
    Common::Math::Vec2<float> pressOn(Common::Math::Vec2<float> const& wanted);
    /// The slot watch of the class comment, one sub-step of `dt` seconds with the slot and
    /// the entity's ground position: true when it has just planned the way back.
    bool watchSlot(float dt, Common::Math::Vec3<float> const& slot, Common::Math::Vec3<float> const& position);

    /// `mLeader` when the registry still holds it under its ID, else null.
    LeaderInfo* registeredLeader() const;
    /// Whether the registered leader still lists this entity as a member.
    bool isListedMember() const;
    /// The ground position of the entity's slot.
    Common::Math::Vec3<float> slotPosition();
};

}  // namespace VeskMove2
}  // namespace VESK

#endif
