#ifndef VESK_VESKMOVE2_ENTITYINFO_H
#define VESK_VESKMOVE2_ENTITYINFO_H

#include <vesk/common/container/list.h>
#include <vesk/common/math/vec2.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/map/navmesh/globalnodeid.h>
#include <vesk/map/path/compiledsearchconfigptr.h>
#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/endreason.h>
#include <vesk/veskmove2/movebehaviour/movestatus.h>

#include <cstdint>

namespace VESK {
namespace VeskMove2 {

class Actuator;
class CommandManager;
class GameInterface;
class InverseMotionSlice;
class MoveCommand;
class MoveCommandIdle;
class TypeInfo;

/// The library's record of one registered entity (or, as a subclass, of a formation's
/// virtual leader): its commands and the actuators running them, its type, the mesh node it
/// was last seen on, its last velocity, its motion slice and its recent headings. The host
/// keeps the entity's position and rotation; the record never stores them.
///
/// Commands: the running command (`mCurrentCommand`) is executed by its own actuator
/// (`mCurrentActuator`), a clone that the command manager binds to the command when it
/// starts; the others wait in `mCommandQueue`. While no command runs the entity is idle and
/// its standing idle command's actuator (`mIdleActuator`) moves it. Starting a command while
/// idle sends the host a MoveActiveReport, running out of commands a MoveInactiveReport (both
/// on the stack, after the record has taken its new state).
///
///     entity->queueCommandBack(command.clone());   // starts at once when idle
///     entity->queueCommandFront(other.clone());    // runs now; the running one waits first in line
///     entity->finishCommand();                     // the next one starts, or the entity idles
///     entity->clearCommands(false);                // drops every command
///
/// Made by EntityManager::registerEntity from the registry's allocator, which then sets the
/// IDs and the type, clears the commands and calls init; owned by the EntityManager, which
/// finds it by ID. The record owns its commands, actuators and motion slice and deletes them
/// with itself; an actuator that a command operation lets go is deleted once the registry
/// no longer defers deletions (EntityManager::retireActuator). Fields are public: the
/// movement core, the actuators and the behaviours read and write them directly. Used on
/// the host's thread only.
///
/// The command operations hand on the exceptions of CommandManager::getActuator (no actuator
/// for the command, an entity the actuator's behaviours cannot bind): a command that cannot
/// start is deleted, and the entity is then left without a running command. The host may
/// change the entity's commands from inside a new actuator's init (through a callback that
/// init calls): the commands let go there are deleted once the registry no longer defers
/// deletions, and the commands the host started there run in place of the one that was
/// starting (its actuator is let go; a command the host queued stays queued).
class VESKMOVE2_API EntityInfo : public Common::Memory::MemoryManaged {
public:
    /// One sample of the heading history.
    struct RotationSample {
        float mCos;      ///< cosine of the heading
        float mSin;      ///< sine of the heading
        uint32_t mTime;  ///< movement time of the sample, milliseconds
    };

    /// The length of the heading history ring.
    static constexpr int ROTATION_HISTORY_SIZE = 20;

    /// The longest time, in milliseconds, that a heading stays in the smoothing (four
    /// buckets of 100 ms).
    static constexpr uint32_t SMOOTHING_SPAN_MS = 400;

    /// A record of no entity yet (`mEntityID` and `mTypeID` -1), under movement control,
    /// without commands, with a motion slice headed (1, 0) made from the record's allocator,
    /// the library's GameInterface and the movement core's CommandManager (null without a
    /// core). `isLeader`: the record is a formation's leader.
    /// Memory::OutOfMemoryException when the slice finds no room.
    explicit EntityInfo(bool isLeader);
    /// Drops the commands without a report (clearCommands(false)), deletes the idle command
    /// and actuator and the motion slice.
    ~EntityInfo() override;

    EntityInfo(EntityInfo const&) = delete;
    EntityInfo& operator=(EntityInfo const&) = delete;

    /// Readies the record once its IDs and type are set: makes the standing idle command (a
    /// MoveCommandIdle of the entity, from the resource allocator) and asks the command
    /// manager for its actuator (`mIdleActuator`; an earlier idle command and actuator are
    /// deleted first), then takes the search configuration of the entity's type, or the
    /// path manager's default when the type has none (Movement::getTypeSearchConfig). A type
    /// that maps no actuator to IDLE throws the command manager's ArgumentException ("No
    /// command 2 registered for entity " + ID): the record then has no idle actuator and no
    /// search configuration. Without a command manager: the assertion "mCommandManager !=
    /// NULL" / "no movement core to find the idle actuator" and nothing made.
    void init();
    /// Runs `command` (owned from now on; not null) at once: a running actuator is let go
    /// (retire), the running command waits at the front of the queue (it restarts from
    /// scratch when its turn comes), the new command gets its actuator and the heading
    /// smoothing starts again. When no command ran, a MoveActiveReport (REPORT_ACTIVE) goes
    /// to the host once the command has started. When its actuator cannot be made, the
    /// command is deleted, the exception passes on and no command runs.
    void queueCommandFront(MoveCommand* command);
    /// Queues `command` (owned from now on; not null) at the back. When the queue is empty
    /// and no command runs, it starts at once as queueCommandFront starts it (report and
    /// failure alike). An actuator running without a command raises the assertion
    /// "mCurrentCommand" / "internal error. CurrentActuator isn't NULL, but CurrentCommand is
    /// NULL", and the command is queued.
    void queueCommandBack(MoveCommand* command);
    /// Ends the running command: its actuator is let go (retire); the command goes to the back of
    /// the queue when it repeats (`mRepeat`), else it is deleted. Then the queue's front
    /// command starts with a new actuator (the heading smoothing goes on), or, with an empty
    /// queue, a MoveInactiveReport (REPORT_INACTIVE) goes to the host. Nothing happens while
    /// no command runs. When the next command's actuator cannot be made, that command is
    /// deleted, the exception passes on and no command runs.
    void finishCommand();
    /// Deletes every queued command and the running command and lets go of its actuator
    /// (retire); when an actuator
    /// ran and `sendReport` is true, a MoveInactiveReport (REPORT_INACTIVE) goes to the host.
    void clearCommands(bool sendReport);
    /// The heading to steer for, in radians, given the wanted `angle` (radians): the first
    /// call after the smoothing (re)started answers `angle` itself; later calls blend it
    /// with the headings of the last SMOOTHING_SPAN_MS on the movement clock (weights 1/2 for
    /// `angle`, then 1/4, 1/8, 1/16, 1/32 for the mean heading of each 100 ms of age) and
    /// record it. The answer lies in [-π, π]; `angle` itself when the blend cancels out.
    float smoothRotation(float angle);
    /// The running command, or the idle command while none runs (null only before init).
    MoveCommand const* getCurrentCommand() const;
    /// The motion of this sub-step from the running actuator, or the idle actuator while
    /// none runs (Actuator::computeMotion): `velocity`, out, as a fraction of the type's
    /// maximum speed; `rotation`, in the entity's rotation in radians, out the wanted one.
    /// The actuator's status. A record without an idle actuator raises the assertion
    /// "mIdleActuator != NULL" / "no idle actuator defined.\nProbably you forgot to call
    /// init() after registering the entity" and answers MOVE_STATUS_INVALID, `velocity`
    /// (0, 0) and `rotation` unchanged.
    MoveStatus computeMotion(Common::Math::Vec2<float>& velocity, float& rotation);

    /// The leader ID of the formation the entity is a member of, -1 when none (a leader: its
    /// own ID).
    int32_t mFormationID;
    /// The entity's type record, owned by the EntityManager; null until the type is given.
    TypeInfo* mTypeInfo;
    /// The velocity of the entity's last move, per second on the mesh's horizontal pair;
    /// (0, 0) at first.
    Common::Math::Vec2<float> mVelocity;
    /// The entity's current path in the path manager, -1 when none.
    int32_t mPathID;
    /// The actuator of the idle command, owned; null until the record is initialised.
    Actuator* mIdleActuator;
    /// The actuator of the running command, owned; null while no command runs.
    Actuator* mCurrentActuator;
    /// The running command (a clone), owned; null while none runs.
    MoveCommand* mCurrentCommand;
    /// The entity type ID as registered, -1 until set.
    int32_t mTypeID;
    /// The host's ID of the entity, -1 until set.
    int32_t mEntityID;
    /// The waiting commands, front first, owned.
    Common::Container::List<MoveCommand*> mCommandQueue;
    /// The command manager that finds each command's actuator; null until the movement core
    /// has one.
    CommandManager* mCommandManager;
    /// The standing idle command, owned; null until the record is initialised.
    MoveCommandIdle* mIdleCommand;
    /// The mesh node the entity was last found on; INVALID_NODEID at first.
    Map::GlobalNodeID mNodeID;
    /// Why the running command is ending with a status other than MOVE_STATUS_DONE, set by
    /// the behaviour that ends it; END_REASON_NONE while none said why (the core then takes
    /// the reason from the status). The core moves it into `mLastEndReason` as the command
    /// ends, and clears it.
    EndReason mEndReason;
    /// Why the entity's last command that ended with a status ended (what
    /// Interface::getCommandEndReason answers, inside Callback::commandEnded and until the
    /// next command ends or finishes); END_REASON_NONE when the last one finished, or none
    /// ended yet.
    EndReason mLastEndReason;
    /// The entity that last stood in this one's way (one it gave way to, or one it touched
    /// straight ahead), kept by entity avoidance while any entity is still close; -1 when
    /// none, and when a command starts. A walk that gives up then ends with END_BLOCKED_BY_ENTITY.
    int32_t mBlockedByEntityID;
    /// Seconds of game time this entity has given way to others (entity avoidance) on a walk
    /// to a position (GOTO_POSITION) since its command started, not counting sub-steps in which
    /// backing off gained it ground; 0 when a command starts, and it stays 0 under other commands. The longer it has waited, the higher it ranks where it
    /// meets others of its priority, so that at a busy crossing it gets its turn.
    float mGivenWaySeconds;
    /// The heading smoothing has its first sample; cleared when a command starts and by the
    /// behaviours that set the heading themselves.
    bool mSmoothingStarted;
    /// The record is a formation's leader.
    bool mIsLeader;
    /// The library moves the entity (true at first).
    bool mUnderControl;
    /// The 16 direction cells the inverse actuators steer with, owned; never null.
    InverseMotionSlice* mMotionSlice;
    /// The holder of the host's Callback.
    GameInterface* mGameInterface;
    /// The entity's compiled search configuration; empty at first.
    Map::Path::CompiledSearchConfigPtr mSearchConfig;
    /// Ring of recent headings, all {0, 0, 0} at first.
    RotationSample mRotationHistory[ROTATION_HISTORY_SIZE];
    /// The next slot of the ring.
    uint32_t mHistoryIndex;

private:
    /// Makes `mCurrentCommand` (set) run with a new actuator; when that fails, deletes the
    /// command, leaves no command running and passes the exception on. False when the host
    /// changed the commands from inside the actuator's init: the actuator is then let go and
    /// what the host started runs (and has reported).
    bool startCurrentCommand();
    /// Lets go of `actuator` (set to null): deleted at once, or later when the registry
    /// defers deletions (EntityManager::retireActuator), since the host may change the
    /// commands from inside that actuator's own step.
    void retire(Actuator*& actuator);
    /// Lets go of `command`: deleted at once, or later when the registry defers deletions
    /// (EntityManager::retireCommand), since the host may change the commands from inside
    /// the init of the actuator that is reading it.
    void retireCommand(MoveCommand* command);
    /// Hands a MoveActiveReport (`active`) or a MoveInactiveReport of the entity to the host.
    void report(bool active);
};

}  // namespace VeskMove2
}  // namespace VESK

#endif
