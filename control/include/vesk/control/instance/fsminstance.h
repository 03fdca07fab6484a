#ifndef VESK_CONTROL_INSTANCE_FSMINSTANCE_H
#define VESK_CONTROL_INSTANCE_FSMINSTANCE_H

#include <vesk/common/container/list.h>
#include <vesk/common/container/vector.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/platform/criticalsection.h>
#include <vesk/common/platform/time.h>
#include <vesk/common/reflection/function/functionregistrar.h>
#include <vesk/common/utility/basicstring.h>
#include <vesk/control/api.h>
#include <vesk/control/fsmids.h>
#include <vesk/control/memory/fsmmemory.h>
#include <vesk/control/memory/fsmvarid.h>

#include <atomic>
#include <cstdint>

namespace VESK {
namespace Common {
namespace Serialize {
class SerializeStorage;
}  // namespace Serialize
}  // namespace Common

namespace Control {

class Command;
class FSM;
class FSMInstanceSerializer;
class FSMManager;
class FSMTransitionCollection;
class FSMVariableAccessor;
struct TimeBasedTransitionEntry;

/// One running copy of a root FSM: its own variable values and host functions (copied from
/// the root FSM when made), the stack of FSMs it descended into through sub-FSM states, the
/// current FSM and state, the events deferred while it was busy or suspended and the timer
/// of the current state's time-based transitions.
///
///     FSMInstanceID id = manager->instantiateFSM(guard);
///     FSMInstance* instance = manager->getFSMInstance(id);
///     instance->getMemory().setValueByPtr(&health, instance->getVariableID("health"));
///     instance->startFSM();                      // enters the start state
///     instance->handleEvent(instance->getEventID("noise"));
///     manager->update(gameTime);                 // fires the due time-based transitions
///     manager->removeFSMInstance(id);
///
/// Made and destroyed by the FSMManager (instantiateFSM, removeFSMInstance) from its
/// allocator. Every step is reported to the library's debug callback, when it has one,
/// with the instance lock held.
///
/// Threads: startFSM, handleEvent, update, suspend and resume hold the instance, one call at
/// a time (a call of this thread nested in a host function goes in); a call of another
/// thread waits for the running one to end. The instance is let go only while a command
/// builds its arguments and calls its host function. While a call of the instance is at work
/// (also inside such a host function, and inside host or formula functions calling back),
/// events are queued and handled in arrival order when the running call ends, update only
/// records the game time, resume only clears the suspension and startFSM is refused. The
/// queries and restartInstance take no lock.
///
/// Two locks do this. The memory's lock (getMemory) is held while the call runs the kit's own
/// work, so that its variable reads and writes take no further lock; it is released around
/// every host function and callback (functions of formulas and commands, the debug and math
/// callbacks, the instance's assertion reports). Except around a command's, the instance
/// lock is held meanwhile, so that other threads' calls keep waiting. The memory's lock is
/// thus the inner one and never held while host code runs: a host thread or another
/// instance's host function writes this instance's variables by pointer, taking that lock
/// only, whenever the running call is in host code or between two calls.
///
/// Instances of one FSM share its conditions and commands but no lock: each evaluation works
/// in storage of its own, so instances on other threads never wait for this one's formulas,
/// and an instance that a host function reaches meanwhile cannot change this one's
/// arguments. The instance stays held while a formula (a condition, a setVar value, a
/// member-function command) calls a host function. Such a host function therefore must not
/// wait for an instance that another thread is running (startFSM, handleEvent, update,
/// suspend, resume): that thread may be waiting for this instance in turn (two instances
/// sending each other events from formula functions on two threads wait for ever). Reading
/// and writing another instance's variables is free of this rule, and so are the host
/// functions of a command and of its arguments, which run with the instance let go.
class VESKCONTROL_API FSMInstance : public Common::Memory::MemoryManaged {
public:
    /// One level of the FSM stack: the parent FSM and the index of the sub-FSM entered.
    struct FSMStackEntry {
        FSMID mFSMID;
        uint16_t mSubFSMIndex;
    };
    typedef Common::Container::Vector<FSMStackEntry> FSMStack;

    /// An instance of root FSM `root` (known to the manager) called `name`, standing in the
    /// root's start state, not started, without an instance ID. Made from `allocator`-backed
    /// memory (operator new with the allocator); its tables use the same allocator.
    FSMInstance(FSMID root, Common::BasicString<char> const& name);
    /// An empty instance called "invalid" without root FSM, ID or accessor, for a reader
    /// that fills it (initFromFSM once the root FSM is known).
    FSMInstance();
    ~FSMInstance() override;

    FSMInstance(FSMInstance const&) = delete;
    FSMInstance& operator=(FSMInstance const&) = delete;

    /// Enters the start state of the current FSM (the root's after construction), follows
    /// the direct transitions and handles the events queued meanwhile. Host functions that
    /// the FSM requires and the host did not register are listed in one assertion; the
    /// instance starts anyway. Called while the instance is at work it raises "startFSM is
    /// called while the instance executes a transition" and does nothing; on an instance
    /// without root FSM (a stored one whose FSM was not loaded) it raises "mRootFSMID !=
    /// FSMID()" with "startFSM is called on instance: <name> without a root fsm" and does
    /// nothing.
    void startFSM();
    /// Handles `event` (of the root FSM's set; the invalid ID tries only the FSM-wide direct
    /// transitions). Does nothing before the start; queued while the instance is busy or
    /// suspended.
    void handleEvent(FSMEventID event);
    /// The per-frame step (FSMManager::update calls it): handles queued events and fires at
    /// most one due time-based transition. `gameTime` in milliseconds becomes the
    /// library-wide game time.
    void update(Common::Platform::MilliSeconds gameTime);
    /// Stops the instance after the command that is running, if any; events wait.
    void suspend();
    /// Finishes an interrupted transition, catches up on an update missed while suspended,
    /// then handles the events that arrived meanwhile. Nothing when not suspended.
    void resume();
    /// Asks for a restart (back to the root's start state with its initial variable values,
    /// queues dropped), carried out at the next safe point of the running or next call.
    void restartInstance();
    /// Does nothing: a hook for a debugger.
    void holdOnNextBreakpoint() {}

    bool isStarted() const { return mStarted.load(); }
    bool isSuspended() const { return mSuspended.load(); }
    FSMInstanceID getInstanceID() const { return mInstanceID; }
    FSMID getRootFSM() const { return mRootFSMID; }
    FSMID getCurrentFSM() const { return mCurrentFSM; }
    FSMStateID getStateID() const { return mCurrentState; }
    Common::BasicString<char> const& getName() const { return mName; }
    /// The parent levels of the current FSM, outermost first.
    FSMStack const& getFSMStack() const { return mFSMStack; }
    FSMSetID getFSMSetID() const;
    /// The event `name` of the root FSM's set; invalid when none.
    FSMEventID getEventID(Common::BasicString<char> const& name) const;
    Common::BasicString<char> getEventName(FSMEventID event) const;
    /// The handle of variable `name` of the root FSM (for getMemory); all ones when none.
    FSMVarID getVariableID(Common::BasicString<char> const& name) const;
    Common::BasicString<char> getVariableName(FSMVarID const& id) const;
    Common::BasicString<char> getCurrentStateName() const;
    /// The name of `state` in the current FSM (not the root).
    Common::BasicString<char> getStateName(FSMStateID state) const;
    /// The instance's variables, to set before the start (handles from getVariableID).
    FSMMemory& getMemory() { return mMemory; }

    /// Copies the root FSM's functions and variables, stands in its start state and makes
    /// the accessor. Used by the constructor and by readers of stored instances.
    void initFromFSM();

    /// Version of the stored "fsminstance" object.
    static constexpr uint32_t SERIALIZE_VERSION = 26;

private:
    friend class FSMManager;
    friend class FSMInstanceSerializer;

    class WorkScope;
    class HostCall;
    class CommandCall;
    class InstanceAccessor;

    /// What the call at work does with the memory's lock (see the class comment).
    enum MemoryUse : uint8_t {
        MEMORY_HELD,             ///< held: the kit's own work runs
        MEMORY_LENT_TO_FORMULA,  ///< released to a formula that calls a function, mMutex held
        MEMORY_LENT_TO_COMMAND,  ///< released, and the instance let go, for a command's call
    };

    /// Takes the memory's lock and holds the instance for the calling thread, waiting while
    /// another thread's call holds it; answers whether this took the hold (false for a call
    /// nested in a host function of the call holding it).
    bool enterCall();
    /// Waits, the memory's lock held on entry and on return, until no call of another thread
    /// holds the instance.
    void waitForHolder();
    /// A formula about to call a function, which may be the host's: the memory's lock is
    /// released and mMutex held instead, once per evaluation. takeMemoryBack swaps them back
    /// when the evaluation has ended, or when the call ends after a host function threw.
    void lendMemoryToFormula();
    void takeMemoryBack();
    /// Marks the instance for destruction when a call is at work; true when none is, and the
    /// caller destroys it.
    bool retireWhenIdle();

    /// Writes the instance as one "fsminstance" object to `storage` (open for writing): the
    /// class entry named after the instance, its set, root FSM, stack, flags, transition
    /// position, timer, both event queues, current FSM and state (FSMs, states and events by
    /// name), its memory and the class exit. The ID, a pending restart, the registrar and the
    /// accessor are not stored. Takes no lock; the storage's exceptions pass.
    void writeToStream(Common::Serialize::SerializeStorage* storage) const;
    /// Reads what writeToStream wrote into an instance of the constructor without arguments,
    /// resolving its names in the loaded sets (outside input). Reports, each an assertion:
    /// - class not "fsminstance": "!strcmp(type,\"fsminstance\")" with "stream does not
    ///   contain lib serialization"; reading goes on;
    /// - version other than SERIALIZE_VERSION: "Serialization error: unknown serialize
    ///   version:<N> in object: FSMInstance";
    /// - an item of another name: "!strcmp(_name,\"<expected>\")" with "Serialization error:
    ///   attribute with type: \"<found>\"  found, but expected: <expected> in object:
    ///   FSMInstance" ("FSMInstance::mFSMStack" for the stack's "fsm"); reading goes on;
    /// - a set, FSM, event or state that is not loaded: "serialization error: unknown
    ///   fsmset: ...", "... unknown fsm: ...", "... unknown event: ...", "... unknown state:
    ///   ..." (the texts are in the source);
    /// - a stack, transition position or timer index that does not fit the loaded FSMs:
    ///   "serialization error: stored state of instance: <name> does not fit fsm: <root> -
    ///   the instance is reset".
    /// After a wrong version or an unknown set, root FSM or current FSM the rest of the
    /// object is passed over, so the items after it stay in step; the instance has no root
    /// FSM (the first three) or stands in its root's start state, not started. An unknown
    /// stack FSM or state and a state that does not fit also reset it so; an unknown event
    /// is queued as the invalid event. The storage's exceptions (an item of another kind, a
    /// damaged stream) pass, leaving the instance half read.
    void initFromStream(Common::Serialize::SerializeStorage* storage);
    /// Whether the stack, state, transition position and timer indexes read fit the loaded
    /// FSMs, so that running the instance indexes only what exists.
    bool storedStateFits() const;
    /// Reads up to the class exit of the object being read, passing over what is left.
    static void skipToClassExit(Common::Serialize::SerializeStorage* storage);

    /// Limit of one chase of direct transitions, against cycles whose conditions keep holding.
    static constexpr uint32_t MAX_DIRECT_CHAIN = 10000;

    FSM* fsmAtLevel(uint32_t upCount) const;
    /// The exit row of the current state in the parent's sub-FSM entry; -1 when none.
    int32_t exitRow() const;
    TimeBasedTransitionEntry const* getExitTimeList(uint32_t& size) const;

    void reset();
    /// Ends the accessor and returns its memory to the instance's allocator.
    void destroyAccessor();
    void performRestart();
    /// The work of startFSM, also the start after a restart.
    void startWork();
    void processEvent(FSMEventID event);
    void finishEvent(FSMEventID event);
    void processQueuedEvents();
    /// Handles the events of `queue` in arrival order for resume; false when resume ends
    /// there (restarted or suspended again).
    bool resumeQueue(Common::Container::List<FSMEventID>& queue);
    bool checkDirectTransitions();
    /// checkDirectTransitions until nothing fires (bounded by MAX_DIRECT_CHAIN).
    void chaseDirectTransitions();
    bool tryTransitions(uint16_t collection, uint32_t upCount);
    /// The transition of `collection` (not empty) that `draw` chooses among those whose
    /// condition holds, each weighted by its probability; its size when none.
    uint32_t chooseDrawn(FSMTransitionCollection const& collection, float probability, float draw);
    /// The one transition of a certain collection (one transition, probability 1) when its
    /// condition holds with a weight other than zero; 1 otherwise. A weight there scales to
    /// 1 or more, above any draw, so none is made.
    uint32_t chooseCertain(FSMTransitionCollection const& collection);
    void executeCommands(uint32_t first, Common::Container::Vector<Command*> const& commands);
    void enterState(uint32_t upCount, int32_t subFSMIndex, FSMStateID state);
    void armTimers();
    void processTimeBasedTransitions(Common::Platform::MilliSeconds gameTime);
    void computeNextTimerDeadline(uint32_t previousTime);
    void queueEvent(Common::Container::List<FSMEventID>& queue, FSMEventID event);

    // With many instances, each call's first touches of an instance miss the cache: the
    // fields every call reads come first, the small ones in the gaps the alignment of the
    // larger ones leaves, so that they share few cache lines and the block stays small.
    std::atomic<bool> mStarted;
    std::atomic<bool> mRestartRequested;
    /// A call holds the instance (under the memory's lock).
    bool mHeld;
    /// Changed only by the outermost call at work.
    MemoryUse mMemoryUse;
    FSMInstanceID mInstanceID;
    /// Every formula reads it: kept beside the fields each call touches first.
    FSMVariableAccessor* mVariableAccessor;
    Common::BasicString<char> mName;
    FSMStack mFSMStack;
    std::atomic<bool> mSuspended;
    bool mHandlingEvent;
    uint16_t mCurrentTransitionID;
    uint16_t mCurrentTransitionIndex;
    uint16_t mNextCommand;
    uint8_t mCurrentUpcount;
    /// Removed by the manager while at work: destroyed when the outermost call ends.
    bool mDestroyWhenIdle;
    /// processQueuedEvents is draining mCommandEventQueue further up the stack.
    bool mDraining;
    uint32_t mTimerFlags;
    Common::Platform::MilliSeconds mTimer;
    Common::Container::List<FSMEventID> mCommandEventQueue;
    Common::Container::List<FSMEventID> mEventQueue;
    FSMID mRootFSMID;
    FSMID mCurrentFSM;
    FSMStateID mCurrentState;
    /// Calls of this instance at work (under the memory's lock): nested or across a host call.
    uint32_t mWorkDepth;
    FSMMemory mMemory;
    Common::Reflection::Function::FunctionRegistrar mFunctionRegistrar;
    /// The instance lock: held by the call at work while it runs host code and keeps the
    /// instance, so that another thread's call waits on it. Taken before the memory's lock,
    /// never after. Recursive. Not robust: an instance never outlives a thread holding it.
    Common::Platform::CriticalSection mMutex;
};

}  // namespace Control
}  // namespace VESK

#endif
