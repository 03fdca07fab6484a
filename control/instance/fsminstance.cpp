/*
 * Runs one instance of a hierarchical state machine. The calls that drive it take a WorkScope; an
 * event, a due timer or a direct transition then goes through tryTransitions, which chooses a
 * transition, runs its commands and calls enterState, after which chaseDirectTransitions follows
 * on. Events arriving during that work wait in mCommandEventQueue, those arriving at an idle
 * suspended instance in mEventQueue. mSuspended and mRestartRequested are requests, tested again
 * after steps that may run host code. The memory's lock guards the state, mHeld keeps the instance
 * taken while that lock is lent, and mMutex lets the holder's own thread back in.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/memory/checkednew.h>
#include <vesk/common/reflection/function/functionargumentlist.h>
#include <vesk/common/parser/formula/mathvalue.h>
#include <vesk/control/callback/debugcallback.h>
#include <vesk/control/fsmmanager.h>
#include <vesk/control/instance/fsminstance.h>

#include "formula/fsmmemorynodeaccess.h"
#include "formula/fsmvariableaccessor.h"
#include "fsm/fsm.h"
#include "gametime.h"
#include "instance/instancetables.h"
#include "systeminterface.h"

#include <limits>
#include <optional>

namespace VESK {
namespace Control {

using Common::BasicString;
using Common::Platform::MilliSeconds;
using namespace InstanceTables;

namespace {

constexpr uint32_t INITIAL_TIMER_FLAGS = 0x3FFFFFFF;
// Timers are due once mTimer > gameTime no longer holds, so this value is not due at any lower
// game time and needs no test of its own in update().
constexpr MilliSeconds NO_TIMER = 0xFFFFFFFFu;
/// Deadlines stop below NO_TIMER so that a far entry still falls due.
constexpr MilliSeconds LATEST_DEADLINE = 0xFFFFFFFEu;
/// Collections up to this size choose without allocating.
constexpr uint32_t INLINE_PARTIAL_SUMS = 16;

// Adds in 64 bits so that the sum cannot wrap. A base of 0xFFFFFFF0 with an offset of 0x20 gives
// 0x100000010, which is cut to 0xFFFFFFFE; in 32 bits it would become 0x10, a deadline long past
// that would fire at once.
MilliSeconds deadline(MilliSeconds base, uint32_t offset) {
    uint64_t const sum = uint64_t(base) + offset;
    return sum > LATEST_DEADLINE ? LATEST_DEADLINE : MilliSeconds(sum);
}

// Callers test the result for null before they build a HostCall, so without a callback no lock is
// released and retaken.
Callback::DebugCallback* debugCallback() {
    return SystemInterface::mDebugCallback.get();
}

// Replaces one index field and keeps the bits outside it. INDEX_NONE is both the field's mask and
// its "no entry" value, so an index must not go beyond it: the mask would cut off the excess.
uint32_t withIndex(uint32_t flags, uint32_t shift, uint32_t index) {
    return (flags & ~(INDEX_NONE << shift)) | ((index & INDEX_NONE) << shift);
}

// Runs `call` out of line. The kit's own work calls the host's callbacks and reports this
// way: their release and retaking of the memory's lock stays out of the hot functions,
// which keep their inlining when no debug callback is installed.
template <class F>
__attribute__((noinline)) void outOfLine(F const& call) {
    call();
}

}  // namespace

// Inline: every update takes this way, which without a holder is the memory lock's one
// atomic step.
inline bool FSMInstance::enterCall() {
    mMemory.mLock.lock();
    if (mHeld) {
        waitForHolder();
    }
    // mHeld can still be set here, when host code called by the holder comes back in on the
    // holder's own thread. Such a nested call did not take the hold and must not give it up.
    // Either way the method returns with the memory's lock taken.
    bool const took = !mHeld;
    mHeld = true;
    return took;
}

/// One public call's hold on the instance: takes the memory's lock and the instance and
/// counts the call as at work; on leaving, destroys an instance the manager removed meanwhile
/// once no call is at work.
class FSMInstance::WorkScope {
public:
    explicit WorkScope(FSMInstance& instance) : mInstance(instance), mTookHold(instance.enterCall()) {
        // Read under the lock and before this call counts itself, or each call would find itself
        // busy. The count can be above zero while mHeld is false: a command lets go of the hold
        // but stays counted, and that is how other threads' calls learn that they have to queue.
        mWasBusy = mInstance.mWorkDepth > 0;
        ++mInstance.mWorkDepth;
    }
    ~WorkScope() {
        // A nested call leaves the hold, and whatever a formula has lent, to the outer call that
        // owns it.
        if (mTookHold) {
            // What a formula lent is back already, unless its host function threw.
            mInstance.takeMemoryBack();
            mInstance.mHeld = false;
        }
        // Decided under the lock that retireWhenIdle also takes, so the count and the flag fit
        // together. With two calls at work, the first to leave brings the count to 1 and destroys
        // nothing; the second brings it to 0 and destroys.
        bool const destroy = --mInstance.mWorkDepth == 0 && mInstance.mDestroyWhenIdle;
        mInstance.mMemory.mLock.unlock();
        // The lock is a member of the instance's memory, so it has to be released before the
        // instance goes. Once a WorkScope has ended, its method must not touch the instance again.
        if (destroy) {
            delete &mInstance;
        }
    }
    WorkScope(WorkScope const&) = delete;
    WorkScope& operator=(WorkScope const&) = delete;

    /// Another call of this instance was at work when this one began.
    bool wasBusy() const { return mWasBusy; }

private:
    FSMInstance& mInstance;
    bool const mTookHold;
    bool mWasBusy;
};

/// A callback or assertion report that the kit's own work makes while it keeps the instance:
/// runs with the instance lock held and the memory's lock released.
class FSMInstance::HostCall {
public:
    explicit HostCall(FSMInstance& instance) : mInstance(instance) {
        // ~HostCall takes the memory's lock while it still owns mMutex. Nothing may therefore
        // enter mMutex with the memory's lock taken, or two threads could each wait for the other.
        // Between these two steps mHeld still keeps other calls out.
        mInstance.mMemory.mLock.unlock();
        mInstance.mMutex.enter();
    }
    ~HostCall() {
        // The lock is retaken before mMutex is left, so a thread woken by leave() cannot look at
        // the state until this call releases the lock again.
        mInstance.mMemory.mLock.lock();
        mInstance.mMutex.leave();
    }
    HostCall(HostCall const&) = delete;
    HostCall& operator=(HostCall const&) = delete;

private:
    FSMInstance& mInstance;
};

/// A command's argument evaluation and host function call: the instance is let go, so that
/// other threads' calls queue their work instead of waiting, and taken back afterwards.
class FSMInstance::CommandCall {
public:
    explicit CommandCall(FSMInstance& instance) : mInstance(instance) {
        // Tells lendMemoryToFormula that the lock is already released, so that the argument
        // formulas do not unlock it a second time. It also makes takeMemoryBack do nothing for
        // other threads' calls that come and go during the command.
        mInstance.mMemoryUse = MEMORY_LENT_TO_COMMAND;
        mInstance.mHeld = false;
        mInstance.mMemory.mLock.unlock();
    }
    ~CommandCall() {
        // Another thread's call may have the instance at this moment, so this can wait. The result
        // is not needed: the WorkScope of the running call gives the hold up at its end.
        // mMemoryUse changes only after the lock is back.
        mInstance.enterCall();
        mInstance.mMemoryUse = MEMORY_HELD;
    }
    CommandCall(CommandCall const&) = delete;
    CommandCall& operator=(CommandCall const&) = delete;

private:
    FSMInstance& mInstance;
};

/// The accessor the instance hands its formulas. A formula asks it for the registrar just
/// before it calls a function, which may be the host's: the memory's lock is lent then, and
/// the instance takes it back when the evaluation has ended (takeMemoryBack after each
/// evaluation; WorkScope when a host function threw).
class FSMInstance::InstanceAccessor : public FSMVariableAccessor {
public:
    explicit InstanceAccessor(FSMInstance& instance)
        : FSMVariableAccessor(&instance.mMemory, &instance.mFunctionRegistrar), mInstance(instance) {}

    // Asking for the registrar has a side effect: from here until takeMemoryBack the memory's lock
    // is released and mMutex is owned by this thread.
    Common::Reflection::Function::FunctionRegistrar* getFunctionRegistrar() const override {
        mInstance.lendMemoryToFormula();
        return FSMVariableAccessor::getFunctionRegistrar();
    }

private:
    FSMInstance& mInstance;
};

FSMInstance::FSMInstance(FSMID root, BasicString<char> const& name)
    : mStarted(false),
      mRestartRequested(false),
      mHeld(false),
      mMemoryUse(MEMORY_HELD),
      mInstanceID(),
      mVariableAccessor(nullptr),
      mName(name),
      mFSMStack(getAllocatorOrTemp()),
      mSuspended(false),
      mHandlingEvent(false),
      mCurrentTransitionID(NONE16),
      mCurrentTransitionIndex(NONE16),
      mNextCommand(NONE16),
      mCurrentUpcount(0),
      mDestroyWhenIdle(false),
      mDraining(false),
      mTimerFlags(INITIAL_TIMER_FLAGS),
      mTimer(NO_TIMER),
      mCommandEventQueue(getAllocatorOrTemp()),
      mEventQueue(getAllocatorOrTemp()),
      mRootFSMID(root),
      mCurrentFSM(root),
      mCurrentState(),
      mWorkDepth(0),
      mMemory(getAllocatorOrTemp()),
      mFunctionRegistrar(getAllocatorOrTemp()),
      mMutex(4000) {
    // If the root FSM is not found this does nothing: the memory stays empty, mVariableAccessor
    // stays null, and startFSM reports the missing root instead of running.
    initFromFSM();
}

FSMInstance::FSMInstance() : FSMInstance(FSMID(), "invalid") {}

FSMInstance::~FSMInstance() {
    destroyAccessor();
}

// The accessor is built by placement new in a block from getAllocatorOrTemp(), so its destructor
// is called by hand and the block goes back to that allocator. Clearing the pointer lets both
// initFromFSM and the destructor call this, in any order and with no accessor present.
void FSMInstance::destroyAccessor() {
    if (mVariableAccessor != nullptr) {
        mVariableAccessor->~FSMVariableAccessor();
        getAllocatorOrTemp()->free(mVariableAccessor);
        mVariableAccessor = nullptr;
    }
}

// Takes the root FSM's function registrar, start state and variables as this instance's starting
// point, then builds the accessor that formulas use to reach them.
void FSMInstance::initFromFSM() {
    FSM* root = fsmOf(mRootFSMID);
    if (root == nullptr) {
        return;
    }
    mFunctionRegistrar = root->mFunctionRegistrar;
    mCurrentState = root->mStartState;
    mCurrentFSM = mRootFSMID;
    mMemory = root->mMemory;
    mMemory.setFSMOwner(mRootFSMID);
    // Frees the accessor of an earlier run of this method, which would leak once the pointer below
    // is overwritten.
    destroyAccessor();
    // Sized for the derived class, which adds a reference to what FSMVariableAccessor holds.
    void* block = Common::Memory::checkedAlloc(getAllocatorOrTemp(), sizeof(InstanceAccessor));
    mVariableAccessor = new (block) InstanceAccessor(*this);
}

void FSMInstance::waitForHolder() {
    // Held while this thread has the memory's lock: the holder runs host code with mMutex
    // held. A call of that host code, on the holder's thread, goes in; any other waits on
    // mMutex for the holding call to end.
    while (mHeld && !mMutex.isOwnedByCaller()) {
        // The holder needs the memory's lock to come back from host code, so it must be free while
        // this thread waits. Entering and leaving mMutex is only a way to wait. The loop tests
        // mHeld again because the holder may go into further host code, or another call may take
        // the instance first.
        mMemory.mLock.unlock();
        mMutex.enter();
        mMutex.leave();
        mMemory.mLock.lock();
    }
}

// An evaluation may call several functions. The first finds MEMORY_HELD and lends the lock; later
// ones return at the test, so one unlock and one enter() match the single takeMemoryBack that
// follows the evaluation.
void FSMInstance::lendMemoryToFormula() {
    if (mMemoryUse != MEMORY_HELD) {
        return;  // lent already, or the instance is let go for a command
    }
    mMemoryUse = MEMORY_LENT_TO_FORMULA;
    mMemory.mLock.unlock();
    mMutex.enter();
}

// Undoes lendMemoryToFormula in the order ~HostCall uses, lock first and mMutex second. Formulas
// that called no function lent nothing, so callers may run this after each evaluation without
// asking.
void FSMInstance::takeMemoryBack() {
    if (mMemoryUse == MEMORY_LENT_TO_FORMULA) {
        mMemory.mLock.lock();
        mMutex.leave();
        mMemoryUse = MEMORY_HELD;
    }
}

// Returns true if no call is at work, in which case the caller has to destroy the instance.
// Otherwise it sets mDestroyWhenIdle and returns false, and the last WorkScope to end deletes the
// instance.
bool FSMInstance::retireWhenIdle() {
    Common::Threading::SpinLockGuard guard(mMemory.mLock);
    mDestroyWhenIdle = mWorkDepth > 0;
    return !mDestroyWhenIdle;
}

// ---- lifecycle ---------------------------------------------------------------------------

void FSMInstance::startFSM() {
    WorkScope scope(*this);
    // Reached when a host function or callback of a running transition calls startFSM, or another
    // thread does so during a command. Starting here would change the state under that transition.
    if (scope.wasBusy()) {
        HostCall report(*this);
        VESK_ASSERT_ALWAYS("startFSM is called while the instance executes a transition");
        return;
    }
    if (fsmOf(mRootFSMID) == nullptr) {
        HostCall report(*this);
        VESK_ASSERT_COND(false, "mRootFSMID != FSMID()",
                         "startFSM is called on instance: " << mName << " without a root fsm");
        return;
    }
    startWork();
}

// Starts from the root's start state. A restart asked for while starting goes round the loop
// instead of calling performRestart, so repeated restarts do not deepen the stack.
void FSMInstance::startWork() {
    for (;;) {
        mHandlingEvent = true;
        {
            HostCall report(*this);  // the missing functions' assertion
            mFunctionRegistrar.checkRegisteredFunctions();
        }
        // Set only after the function check. An event that host code sends during that check is
        // dropped, since handleEvent returns while mStarted is false.
        mStarted = true;
        FSM* current = fsmOf(mCurrentFSM);
        if (current == nullptr) {
            mHandlingEvent = false;
            return;
        }
        // Leaves no level (0) and enters no sub-FSM (-1), so this only sets the state, arms its
        // timers and reports the change.
        enterState(0, -1, current->mStartState);
        if (!mRestartRequested) {
            chaseDirectTransitions();
        }
        if (mRestartRequested) {
            mRestartRequested = false;
            reset();
            continue;
        }
        // Events sent while the start state was being entered waited until the direct transitions
        // had settled.
        processQueuedEvents();
        return;
    }
}

void FSMInstance::suspend() {
    WorkScope scope(*this);
    // Only sets the flag. A transition at work sees it after a host call, or at the latest once
    // its commands have run, and leaves the entry into the new state to resume().
    mSuspended = true;
}

void FSMInstance::resume() {
    WorkScope scope(*this);
    if (!mSuspended) {
        return;
    }
    mSuspended = false;
    if (scope.wasBusy()) {
        return;  // the call at work carries on
    }
    mHandlingEvent = true;
    // enterState clears this ID when a transition is complete, so a value left here means that a
    // suspension came between the choice of a transition and its new state. The stack has not
    // changed since, so mCurrentUpcount still leads to the FSM that owns the collection.
    if (mCurrentTransitionID != NONE16) {
        FSM* owner = fsmAtLevel(mCurrentUpcount);
        FSMTransition const* transition = nullptr;
        if (owner != nullptr && mCurrentTransitionID < owner->mCollections.size()) {
            auto const& transitions = owner->mCollections[mCurrentTransitionID].mTransitions;
            if (mCurrentTransitionIndex < transitions.size()) {
                transition = &transitions[mCurrentTransitionIndex];
            }
        }
        if (transition != nullptr) {
            executeCommands(mNextCommand, transition->mCommands);
            if (mSuspended) {
                mHandlingEvent = false;
                return;
            }
            if (mRestartRequested) {
                performRestart();
                return;
            }
            enterState(mCurrentUpcount, transition->mDestinationSubFSM, transition->mDestinationState);
            if (!mRestartRequested) {
                chaseDirectTransitions();
            }
            if (mRestartRequested) {
                performRestart();
                return;
            }
        }
        mHandlingEvent = false;
        if (mSuspended) {
            return;
        }
        // Events that arrived during the interrupted transition come before the timers and before
        // those in mEventQueue, which arrived later, while the instance was idle and suspended.
        if (!resumeQueue(mCommandEventQueue)) {
            return;
        }
    }
    // update() sets this flag when time passes during a suspension. The timers are checked against
    // the last stored time only: with a timer due at 500 and suspended updates at 400, 600 and
    // 700, there is one pass, at 700.
    if ((mTimerFlags & SUSPENDED_UPDATE) != 0) {
        mTimerFlags &= ~SUSPENDED_UPDATE;
        mHandlingEvent = false;
        processTimeBasedTransitions(gGameTime.load());
        if (mRestartRequested) {
            performRestart();
            return;
        }
        if (mSuspended) {
            mHandlingEvent = false;
            return;
        }
    }
    if (!resumeQueue(mEventQueue)) {
        return;
    }
    if (!mSuspended) {
        mCurrentTransitionID = NONE16;
        mCurrentTransitionIndex = NONE16;
        mCurrentUpcount = 0xFF;
    }
    mHandlingEvent = false;
}

// Runs the events of one queue in order. False tells resume() to stop: either the instance was
// restarted, which emptied the queues, or it was suspended again and the rest stays queued for the
// next resume().
bool FSMInstance::resumeQueue(Common::Container::List<FSMEventID>& queue) {
    while (!queue.empty()) {
        FSMEventID const event = queue.front();
        queue.pop_front();
        // resume() has set this flag. Left set, processEvent would put the event back into
        // mCommandEventQueue, and a loop over that queue would never end.
        mHandlingEvent = false;
        processEvent(event);
        if (mRestartRequested) {
            performRestart();
            return false;
        }
        mHandlingEvent = false;
        if (mSuspended) {
            return false;
        }
    }
    return true;
}

// Leaves a request only. The call at work carries it out once it has backed out of the current
// transition; an idle, started instance that is not suspended does so in its next update().
void FSMInstance::restartInstance() {
    mRestartRequested = true;
}

// Must run inside a WorkScope, outside any transition: reset() empties the stack and the queues
// that a running transition still relies on. The request is cleared first, as startWork would take
// it for a new one.
void FSMInstance::performRestart() {
    mRestartRequested = false;
    reset();
    startWork();
}

// Puts back what belongs to one run: state, stack, variables, timers and queues, with waiting
// events dropped. mWorkDepth, mHeld, mMemoryUse and mDestroyWhenIdle stay as they are, because
// they belong to the calls at work and not to the run.
void FSMInstance::reset() {
    FSM* root = fsmOf(mRootFSMID);
    mCurrentFSM = mRootFSMID;
    mCurrentState = root != nullptr ? root->mStartState : FSMStateID();
    mMemory.resetToInitialValues();
    mStarted = false;
    mFSMStack.clear();
    mSuspended = false;
    mCurrentTransitionID = NONE16;
    mCurrentTransitionIndex = NONE16;
    mNextCommand = NONE16;
    mCurrentUpcount = 0;
    mTimerFlags = INITIAL_TIMER_FLAGS;
    mTimer = NO_TIMER;
    mCommandEventQueue.clear();
    mEventQueue.clear();
    mRestartRequested = false;
}

void FSMInstance::update(MilliSeconds gameTime) {
    if (!mStarted) {
        return;
    }
    WorkScope scope(*this);
    if (mSuspended) {
        mTimerFlags |= SUSPENDED_UPDATE;
        gGameTime.store(gameTime);
        return;
    }
    // The call at work may be in the middle of a transition, so only the time is noted. Its timer
    // loop reads the stored time; otherwise the next update() looks at the timers.
    if (scope.wasBusy()) {
        gGameTime.store(gameTime);
        return;
    }
    if (mRestartRequested) {
        performRestart();
    }
    // Events sent by the commands of a timed transition can still be queued here, since
    // processTimeBasedTransitions does not drain the queue itself. They run before this update's
    // timers.
    if (!mCommandEventQueue.empty()) {
        processQueuedEvents();
    } else {
        mHandlingEvent = false;  // what draining an empty queue leaves
    }
    // A deadline is due at its own time: with mTimer at 1000, an update at 999 does nothing and
    // one at 1000 runs the timers.
    if (mTimer > gameTime) {
        // Nothing is due (always so in a state without timed transitions, whose timer is
        // NO_TIMER): no timer list is looked at.
        gGameTime.store(gameTime, std::memory_order_relaxed);
        mHandlingEvent = false;
    } else {
        processTimeBasedTransitions(gameTime);
    }
    if (mRestartRequested) {
        performRestart();
    }
}

// ---- queries -----------------------------------------------------------------------------

FSMSetID FSMInstance::getFSMSetID() const {
    FSMManager* manager = FSMManager::getInstance();
    return manager != nullptr && fsmOf(mRootFSMID) != nullptr ? manager->getFSMSetID(mRootFSMID) : FSMSetID();
}

FSMEventID FSMInstance::getEventID(BasicString<char> const& name) const {
    FSMManager* manager = FSMManager::getInstance();
    return manager != nullptr ? manager->getEventID(getFSMSetID(), name) : FSMEventID();
}

BasicString<char> FSMInstance::getEventName(FSMEventID event) const {
    FSMManager* manager = FSMManager::getInstance();
    return manager != nullptr ? manager->getEventName(getFSMSetID(), event) : BasicString<char>();
}

FSMVarID FSMInstance::getVariableID(BasicString<char> const& name) const {
    FSM* root = fsmOf(mRootFSMID);
    return root != nullptr ? root->mMemory.getID(name) : FSMVarID();
}

BasicString<char> FSMInstance::getVariableName(FSMVarID const& id) const {
    FSMManager* manager = FSMManager::getInstance();
    return manager != nullptr ? manager->getVariableName(id) : BasicString<char>();
}

BasicString<char> FSMInstance::getCurrentStateName() const {
    return getStateName(mCurrentState);
}

// The ID is looked up in the FSM entered at present, so a state of another level does not give its
// own name here.
BasicString<char> FSMInstance::getStateName(FSMStateID state) const {
    FSMManager* manager = FSMManager::getInstance();
    return manager != nullptr ? manager->getStateName(mCurrentFSM, state) : BasicString<char>();
}

// ---- levels ------------------------------------------------------------------------------

FSM* FSMInstance::fsmAtLevel(uint32_t upCount) const {
    // The stack holds the FSMs around the current one, outermost first. With a stack of A, B and
    // current FSM C, upCount 0 gives C, 1 gives B (entry 2 - 1), 2 gives A (entry 2 - 2), and 3
    // gives null.
    uint32_t const depth = static_cast<uint32_t>(mFSMStack.size());
    if (upCount == 0) {
        return fsmOf(mCurrentFSM);
    }
    return upCount <= depth ? fsmOf(mFSMStack[depth - upCount].mFSMID) : nullptr;
}

// The row of the current state in the exit lists that the parent keeps for the entered sub-FSM. A
// negative result means there are no exit transitions to try, as is the case in the root FSM,
// which has no parent.
int32_t FSMInstance::exitRow() const {
    if (mFSMStack.empty()) {
        return -1;
    }
    FSMState const* state = stateOf(fsmOf(mCurrentFSM), mCurrentState);
    return state != nullptr ? state->mEndStateIndex : -1;
}

// The timed exit transitions open to the current state, or null with a size of 0. The row is
// checked against the list, as the state and the entry come from two different FSMs.
TimeBasedTransitionEntry const* FSMInstance::getExitTimeList(uint32_t& size) const {
    size = 0;
    int32_t const row = exitRow();
    FSM::SubFSMEntry const* entry = row >= 0 ? enteredSubFSM(mFSMStack) : nullptr;
    if (entry == nullptr || uint32_t(row) >= entry->mExitTimeBasedTransitions.size()) {
        return nullptr;
    }
    TimeBasedTransitions const& list = entry->mExitTimeBasedTransitions[row];
    size = static_cast<uint32_t>(list.size());
    return list.data();
}

// ---- events ------------------------------------------------------------------------------

void FSMInstance::handleEvent(FSMEventID event) {
    WorkScope scope(*this);
    if (!mStarted) {
        return;
    }
    // Handling the event now would change the state under the transition that is running, so it
    // waits until that call drains the queue.
    if (scope.wasBusy()) {
        queueEvent(mCommandEventQueue, event);
        return;
    }
    processEvent(event);
    if (mRestartRequested) {
        performRestart();
    }
}

void FSMInstance::queueEvent(Common::Container::List<FSMEventID>& queue, FSMEventID event) {
    if (Callback::DebugCallback* callback = debugCallback()) {
        outOfLine([&] {
            HostCall call(*this);
            callback->onEventQueued(mInstanceID, event);
        });
    }
    // Queued only after the callback has returned, so an event that the callback itself sends to
    // the same queue ends up ahead of this one.
    queue.push_back(event);
}

// Tries one event and stops at the first collection that fires: FSM-wide transitions from the
// outermost level inwards, then the parent's exit transitions, then the current state's own. On a
// restart request it returns with mHandlingEvent still set, and the caller restarts.
void FSMInstance::processEvent(FSMEventID event) {
    if (!mStarted) {
        return;
    }
    if (mHandlingEvent) {
        queueEvent(mCommandEventQueue, event);
        return;
    }
    if (mSuspended) {
        queueEvent(mEventQueue, event);
        return;
    }
    mHandlingEvent = true;
    if (Callback::DebugCallback* callback = debugCallback()) {
        outOfLine([&] {
            HostCall call(*this);
            callback->onEventStarted(mInstanceID, event);
        });
    }
    // Direct transitions are stored under this ID in the same map as those of real events.
    FSMEventID const direct = FSMManager::InvalidFSMEventID;
    bool fired = false;
    // An FSM's FSM-wide collections: the direct ones, then the event's (one draw each).
    auto tryGlobal = [&](FSM const* fsm, uint32_t upCount) {
        if (fsm == nullptr) {
            return false;
        }
        auto found = fsm->mGlobalTransitions.find(direct);
        if (found != fsm->mGlobalTransitions.end() && tryTransitions(found->second, upCount)) {
            return true;
        }
        if (event == direct || mRestartRequested) {
            return false;
        }
        found = fsm->mGlobalTransitions.find(event);
        return found != fsm->mGlobalTransitions.end() && tryTransitions(found->second, upCount);
    };
    // Level 0 is the outermost FSM, so with a stack of two the calls use upCount 2 and then 1, and
    // the current FSM follows with 0. An outer FSM therefore takes an event before an inner one
    // can.
    for (uint32_t level = 0; level < mFSMStack.size() && !fired && !mRestartRequested; ++level) {
        uint32_t const upCount = static_cast<uint32_t>(mFSMStack.size()) - level;
        fired = tryGlobal(fsmOf(mFSMStack[level].mFSMID), upCount);
    }
    if (!fired && !mRestartRequested) {
        fired = tryGlobal(fsmOf(mCurrentFSM), 0);
    }
    if (!fired && !mRestartRequested) {
        int32_t const row = exitRow();
        FSM::SubFSMEntry const* entry = row >= 0 ? enteredSubFSM(mFSMStack) : nullptr;
        if (entry != nullptr && uint32_t(row) < entry->mExitEventTransitions.size()) {
            for (EventTransitionEntry const& exit : entry->mExitEventTransitions[row]) {
                if (exit.mEvent == event) {
                    if (exit.mCollection != NO_COLLECTION) {
                        // Exit collections belong to the parent FSM, hence level 1.
                        fired = tryTransitions(exit.mCollection, 1);
                    }
                    // Only the first entry for the event counts. If it has no collection or does
                    // not fire, the state's own transitions are tried next.
                    break;
                }
            }
        }
    }
    if (!fired && !mRestartRequested) {
        FSMState const* state = stateOf(fsmOf(mCurrentFSM), mCurrentState);
        auto found = state != nullptr && event != direct ? state->mEventTransitions.find(event)
                                                         : EventCollections::const_iterator();
        // The order of these tests matters: in the first two cases found is a default iterator,
        // which must not be compared with end().
        if (state == nullptr || event == direct || found == state->mEventTransitions.end()) {
            finishEvent(event);
            return;
        }
        fired = tryTransitions(found->second, 0);
    }
    if (fired && !mRestartRequested) {
        chaseDirectTransitions();
    }
    if (mRestartRequested) {
        return;  // the caller restarts
    }
    finishEvent(event);
    if (!mSuspended) {
        processQueuedEvents();
    }
}

void FSMInstance::finishEvent(FSMEventID event) {
    if (Callback::DebugCallback* callback = debugCallback()) {
        outOfLine([&] {
            HostCall call(*this);
            callback->onEventFinished(mInstanceID, event);
        });
    }
    mHandlingEvent = false;
}

void FSMInstance::processQueuedEvents() {
    if (mDraining) {
        return;  // the loop further up takes the next event: the stack stays flat
    }
    // A guard object, so the flag also drops when a host function throws. Left set, it would make
    // each later drain return at once.
    struct Draining {
        bool& flag;
        explicit Draining(bool& f) : flag(f) { flag = true; }
        ~Draining() { flag = false; }
    } draining(mDraining);
    while (!mCommandEventQueue.empty()) {
        // processEvent would queue the event again if this flag were still set, and the loop would
        // not end.
        mHandlingEvent = false;
        FSMEventID const event = mCommandEventQueue.front();
        mCommandEventQueue.pop_front();
        processEvent(event);
        if (mRestartRequested) {
            return;
        }
        if (mSuspended) {
            mHandlingEvent = false;
            return;
        }
    }
    mHandlingEvent = false;
}

// Makes one step along the direct transitions, in the order processEvent uses. True means that the
// instance moved and should be looked at again; false ends the chain, because nothing fired or
// because a suspension or restart was requested.
bool FSMInstance::checkDirectTransitions() {
    if (mSuspended) {
        return false;
    }
    FSMEventID const direct = FSMManager::InvalidFSMEventID;
    bool globalFired = false;
    for (uint32_t level = 0; level < mFSMStack.size() && !globalFired; ++level) {
        FSM const* fsm = fsmOf(mFSMStack[level].mFSMID);
        auto found = fsm != nullptr ? fsm->mGlobalTransitions.find(direct) : EventCollections::const_iterator();
        if (fsm != nullptr && found != fsm->mGlobalTransitions.end()) {
            globalFired = tryTransitions(found->second, static_cast<uint32_t>(mFSMStack.size()) - level);
        }
        if (!globalFired && mRestartRequested) {
            return false;
        }
    }
    if (!globalFired) {
        FSM const* fsm = fsmOf(mCurrentFSM);
        auto found = fsm != nullptr ? fsm->mGlobalTransitions.find(direct) : EventCollections::const_iterator();
        if (fsm != nullptr && found != fsm->mGlobalTransitions.end()) {
            globalFired = tryTransitions(found->second, 0);
        }
        if (!globalFired && mRestartRequested) {
            return false;
        }
    }
    if (globalFired) {
        mHandlingEvent = false;
        if (mSuspended) {
            return false;
        }
        // After an FSM-wide direct transition the waiting events run before the chain goes on, so
        // the next step may start from a state that one of them led to.
        processQueuedEvents();
        return true;
    }
    int32_t const row = exitRow();
    FSM::SubFSMEntry const* entry = row >= 0 ? enteredSubFSM(mFSMStack) : nullptr;
    if (entry != nullptr && uint32_t(row) < entry->mExitDirectTransitions.size() &&
        entry->mExitDirectTransitions[row] != NO_COLLECTION) {
        bool const fired = tryTransitions(entry->mExitDirectTransitions[row], 1);
        if (mRestartRequested || mSuspended) {
            return false;
        }
        if (fired) {
            return true;
        }
    }
    FSMState const* state = stateOf(fsmOf(mCurrentFSM), mCurrentState);
    if (state == nullptr || state->mDirectTransitions == NO_COLLECTION) {
        return false;
    }
    return tryTransitions(state->mDirectTransitions, 0);
}

void FSMInstance::chaseDirectTransitions() {
    uint32_t chainLength = 0;
    // Ends at the first state without a direct transition that fires. Two states whose direct
    // transitions to each other hold each time would never end, so MAX_DIRECT_CHAIN stops the
    // chain with a report and the instance stays where it is.
    while (checkDirectTransitions()) {
        if (++chainLength >= MAX_DIRECT_CHAIN) {
            FSM const* fsm = fsmOf(mCurrentFSM);
            outOfLine([&] {
                HostCall report(*this);
                VESK_ASSERT_COND(false, "chainLength < 10000",
                                 "endless chain of direct transitions in fsm: "
                                     << (fsm != nullptr ? fsm->getName() : BasicString<char>()));
            });
            return;
        }
    }
}

// Tries one collection of the FSM upCount levels up: draws against its probability, chooses a
// transition, runs its commands and enters its target. Returns true if a transition was taken and
// no restart was requested.
bool FSMInstance::tryTransitions(uint16_t collectionID, uint32_t upCount) {
    FSM* fsm = fsmAtLevel(upCount);
    bool const known = fsm != nullptr && collectionID < fsm->mCollections.size();
    // A certain collection with at most one transition chooses the same whatever the draw
    // (its one holding transition scales to 1, above every draw), so it asks the host for
    // no random number. Every other collection draws exactly as it always did: the host's
    // sequence, and with it a replayed game, stays the same.
    bool const drawn = !known || fsm->mCollections[collectionID].mTransitions.size() > 1 ||
                       fsm->mCollections[collectionID].mProbability != 1.0f;
    uint32_t random = 0;
    if (drawn) {
        outOfLine([&] {
            HostCall call(*this);  // the host's math callback
            random = SystemInterface::getRandomNumber();
        });
    }
    // Gives one of 99 values from about 0.000001 to 0.980001: a random number of 150 leaves 51 and
    // becomes about 0.510001. It is above 0, so a probability of 0 is rejected each time, and
    // below 1, so a probability of 1 passes each time.
    float const draw = static_cast<float>(static_cast<double>(random % 99u) * static_cast<double>(0.01f) +
                                          static_cast<double>(0.000001f));
    if (!known) {
        return false;
    }
    FSMTransitionCollection const& collection = fsm->mCollections[collectionID];
    float const probability = collection.mProbability;
    if (draw > probability) {
        if (Callback::DebugCallback* callback = debugCallback()) {
            outOfLine([&] {
                HostCall call(*this);
                callback->onProbabilityRejected(mInstanceID);
            });
        }
        return false;
    }
    uint32_t const count = static_cast<uint32_t>(collection.mTransitions.size());
    if (count == 0) {
        return false;
    }
    // A result equal to count means that none was chosen. chooseCertain can return 1 for this
    // because a collection that is not drawn has exactly one transition at this point.
    uint32_t const chosen = drawn ? chooseDrawn(collection, probability, draw) : chooseCertain(collection);
    if (chosen == count) {
        return false;
    }
    // From here the instance executes a transition, whichever operation chose it.
    mHandlingEvent = true;
    // Kept until enterState clears the ID, so that resume() can find this transition again if its
    // commands suspend the instance.
    mCurrentTransitionID = collectionID;
    mCurrentTransitionIndex = static_cast<uint16_t>(chosen);
    mCurrentUpcount = static_cast<uint8_t>(upCount);
    // No command is pending until a suspension stores one; resume then runs none again.
    mNextCommand = NONE16;
    // A host function called by one of the conditions may have asked for a restart.
    if (mRestartRequested) {
        return false;
    }
    FSMTransition const& transition = collection.mTransitions[chosen];
    executeCommands(0, transition.mCommands);
    // The target is entered by resume(). The result is still true, since the transition was taken
    // and the caller must not try another one.
    if (mSuspended) {
        return !mRestartRequested;
    }
    if (mRestartRequested) {
        return false;
    }
    enterState(upCount, transition.mDestinationSubFSM, transition.mDestinationState);
    return !mRestartRequested;
}

// Chooses by weight among the transitions whose condition holds and returns its index, or count
// for none. Conditions are all evaluated, in order, even if an early one would be enough, because
// the sum of the weights is needed for scaling.
uint32_t FSMInstance::chooseDrawn(FSMTransitionCollection const& collection, float probability, float draw) {
    uint32_t const count = static_cast<uint32_t>(collection.mTransitions.size());
    float inlineSums[INLINE_PARTIAL_SUMS];
    // Made only for a large collection: even empty, a vector counts a reference to its
    // allocator under a lock, twice per draw.
    std::optional<Common::Container::Vector<float>> heapSums;
    float* partialSums = inlineSums;
    if (count > INLINE_PARTIAL_SUMS) {
        heapSums.emplace(count, 0.0f, getAllocatorOrTemp());
        partialSums = heapSums->data();
    }
    float sum = 0.0f;
    for (uint32_t j = 0; j < count; ++j) {
        FSMTransition const& transition = collection.mTransitions[j];
        bool holds = false;
        transition.mCondition->getTypedValue(holds, mVariableAccessor);
        // The next condition reads the instance's variables, so the lock has to be back before it
        // is evaluated.
        takeMemoryBack();
        if (holds) {
            sum += transition.mProbability;
        }
        // A transition that does not hold repeats the sum before it. In the search below an
        // earlier index with the same sum is met first, and leading sums of 0 stay below each
        // possible draw, so such a transition is not chosen.
        partialSums[j] = sum;
    }
    // With a probability of 1 and a sum of 0 the division below would be by zero.
    if (sum == 0.0f) {
        return count;
    }
    // Conditions that fail lower the chance of any choice. With probability 0.6 and a single
    // holding weight of 0.3, the factor is 1 / (1 - 0.6 + 0.3), about 1.43, and the scaled sum
    // about 0.43: a draw of 0.51 passes the collection but chooses nothing. With probability 1 the
    // last sum scales to 1, so a draw finds a transition.
    float const factor = static_cast<float>(1.0 / (1.0 - static_cast<double>(probability) + static_cast<double>(sum)));
    for (uint32_t j = 0; j < count; ++j) {
        if (static_cast<double>(partialSums[j]) * static_cast<double>(factor) >= static_cast<double>(draw)) {
            return j;
        }
    }
    return count;
}

uint32_t FSMInstance::chooseCertain(FSMTransitionCollection const& collection) {
    // No sums, scaling or division: only whether it holds with a weight.
    FSMTransition const& transition = collection.mTransitions[0];
    bool holds = false;
    transition.mCondition->getTypedValue(holds, mVariableAccessor);
    takeMemoryBack();
    // Agrees with chooseDrawn for probability 1: a weight of 0.25 gives the factor 4 and scales to
    // 1, above each draw, while a weight of 0 leaves the sum at 0 and chooses nothing.
    return holds && !(transition.mProbability == 0.0f) ? 0 : 1;
}

void FSMInstance::executeCommands(uint32_t first, Common::Container::Vector<Command*> const& commands) {
    using Common::Reflection::Function::FunctionArgumentList;
    for (uint32_t i = first; i < commands.size(); ++i) {
        Command* command = commands[i];
        switch (command->getType()) {
            case Command::TYPE_EXTERNAL_FUNCTION_CALL: {
                auto* call = static_cast<ExternalFunctionCallCommand*>(command);
                {
                    // The instance is let go while the arguments are built and the host
                    // function runs: other threads may queue events meanwhile, and the
                    // argument formulas' own host functions run without the memory's lock.
                    // This run's own list: an instance that a host function reaches meanwhile
                    // builds another.
                    CommandCall released(*this);
                    // Declared after the CommandCall, so the list is destroyed before the instance
                    // is taken back, while the memory's lock is still released.
                    FunctionArgumentList arguments =
                        call->makeArgumentList(call->getAllocatorOrTemp(), mVariableAccessor);
                    mFunctionRegistrar.callFunction(call->mFunctionID, nullptr, arguments);
                }
                mHandlingEvent = true;
                if (mSuspended) {
                    mNextCommand = static_cast<uint16_t>(i);
                    return;
                }
                break;
            }
            case Command::TYPE_MEMBER_FUNCTION_CALL: {
                auto* call = static_cast<MemberFunctionCallCommand*>(command);
                // Unlike an external call this keeps the instance held. The lock is lent only if
                // the formula asks for the registrar, and other threads' calls then wait instead
                // of queueing.
                call->mFunctionCall->getValue(nullptr, mVariableAccessor);
                takeMemoryBack();
                mHandlingEvent = true;
                if (mSuspended) {
                    mNextCommand = static_cast<uint16_t>(i);
                    return;
                }
                break;
            }
            // Any type without a case of its own is cast to FSMInternalCommand, so a new kind of
            // command that is not derived from it needs its own case. These commands work on the
            // variables directly, with the memory's lock taken.
            default: {
                static_cast<FSMInternalCommand*>(command)->run(mMemory, mVariableAccessor);
                takeMemoryBack();
                break;
            }
        }
    }
}

// Leaves upCount levels, then enters a sub-FSM if subFSMIndex is not negative. The state must
// belong to the FSM reached at the end. With a stack of A, B, current FSM C and upCount 1, B
// becomes current and the stack shrinks to A; entering a sub-FSM of B then pushes B again.
void FSMInstance::enterState(uint32_t upCount, int32_t subFSMIndex, FSMStateID state) {
    uint32_t const depth = static_cast<uint32_t>(mFSMStack.size());
    // Without this test depth - upCount would wrap below zero and index far outside the stack.
    if (upCount > depth) {
        outOfLine([&] {
            HostCall report(*this);
            VESK_ASSERT_COND(false, "upCount <= stackSize",
                             "a transition leaves " << upCount << " levels of an fsm stack of " << depth);
        });
        return;
    }
    FSMStateID const fromState = mCurrentState;
    FSMID const fromFSM = mCurrentFSM;
    mCurrentState = state;
    if (upCount > 0) {
        // Read before the resize, which removes this entry.
        mCurrentFSM = mFSMStack[depth - upCount].mFSMID;
        mFSMStack.resize(depth - upCount);
    }
    if (subFSMIndex >= 0) {
        FSM const* parent = fsmOf(mCurrentFSM);
        FSM::SubFSMEntry const* entry = parent != nullptr ? parent->getSubFSM(uint32_t(subFSMIndex)) : nullptr;
        if (entry != nullptr) {
            mFSMStack.push_back(FSMStackEntry{mCurrentFSM, static_cast<uint16_t>(subFSMIndex)});
            mCurrentFSM = entry->mFSMID;
        }
    }
    if (mRestartRequested) {
        return;
    }
    armTimers();
    // The transition is complete, so a later resume() has nothing to continue. The callback
    // follows with state and timers already set for the new state.
    mCurrentTransitionID = NONE16;
    if (Callback::DebugCallback* callback = debugCallback()) {
        outOfLine([&] {
            HostCall call(*this);
            callback->onStateChanged(mInstanceID, fromState, mCurrentState, fromFSM, mCurrentFSM, subFSMIndex);
        });
    }
}

// ---- timers ------------------------------------------------------------------------------

void FSMInstance::armTimers() {
    // Deadlines count from the game time last stored, not from a clock read now. Entry 0 is taken
    // as the earliest of each list, so the lists must be sorted by time.
    MilliSeconds const now = gGameTime.load();
    FSMState const* state = stateOf(fsmOf(mCurrentFSM), mCurrentState);
    bool const hasLocal = state != nullptr && !state->mTimeBasedTransitions.empty();
    if (hasLocal) {
        mTimerFlags = withIndex(mTimerFlags, LOCAL_SHIFT, 0) | LOCAL_ACTIVE;
        mTimer = deadline(now, state->mTimeBasedTransitions[0].mTime);
    } else {
        mTimerFlags = withIndex(mTimerFlags, LOCAL_SHIFT, INDEX_NONE);
    }
    uint32_t exitSize = 0;
    TimeBasedTransitionEntry const* exits = getExitTimeList(exitSize);
    if (exitSize == 0) {
        mTimerFlags = withIndex(mTimerFlags, EXIT_SHIFT, INDEX_NONE);
        return;
    }
    mTimerFlags = withIndex(mTimerFlags, EXIT_SHIFT, 0);
    MilliSeconds const exitDeadline = deadline(now, exits[0].mTime);
    // Without timed transitions of its own, the state finds the previous state's deadline in
    // mTimer, so hasLocal has to be tested before the comparison.
    if (!hasLocal || exitDeadline <= mTimer) {
        mTimerFlags &= ~LOCAL_ACTIVE;  // ties go to the exit list
        mTimer = exitDeadline;
    }
}

void FSMInstance::processTimeBasedTransitions(MilliSeconds gameTime) {
    // Atomic only so that readers see a whole value: no ordering, no fence per update.
    gGameTime.store(gameTime, std::memory_order_relaxed);
    // resume() comes here without having compared the time, unlike update().
    if (mTimer > gameTime) {
        mHandlingEvent = false;
        return;
    }
    // Catches up on all deadlines that have passed, in order. With entries at 100, 200 and 300 in
    // a state entered at 1000 and an update at 1250, the first is tried at once; if it does not
    // fire, the second (1200) is tried too, and the third (1300) waits.
    for (;;) {
        bool const local = (mTimerFlags & LOCAL_ACTIVE) != 0;
        uint32_t const shift = local ? LOCAL_SHIFT : EXIT_SHIFT;
        uint32_t const index = indexField(mTimerFlags, shift);
        TimeBasedTransitionEntry const* list = nullptr;
        uint32_t size = 0;
        if (local) {
            FSMState const* state = stateOf(fsmOf(mCurrentFSM), mCurrentState);
            if (state != nullptr) {
                list = state->mTimeBasedTransitions.data();
                size = static_cast<uint32_t>(state->mTimeBasedTransitions.size());
            }
        } else {
            list = getExitTimeList(size);
        }
        // Stops if the active list has no entry left, and keeps the access below inside the list.
        if (index == INDEX_NONE || index >= size) {
            mHandlingEvent = false;
            return;
        }
        uint32_t const triedTime = list[index].mTime;
        mHandlingEvent = true;
        bool const fired = tryTransitions(list[index].mCollection, local ? 0 : 1);
        if (fired) {
            if (!mRestartRequested) {
                chaseDirectTransitions();
            }
        } else {
            // An entry that did not fire is passed over and not tried again until the state is
            // entered anew.
            mTimerFlags = withIndex(mTimerFlags, shift, index + 1);
        }
        if (mRestartRequested) {
            return;
        }
        // enterState has armed the timers of the new state. They are looked at in a later update,
        // even if one is already due.
        if (fired) {
            mHandlingEvent = false;
            return;
        }
        computeNextTimerDeadline(triedTime);
        // Compares with the stored time and not with the parameter: host code called above may
        // have sent a newer update(), which only stored its time.
        if (mTimer > gGameTime.load()) {
            mHandlingEvent = false;
            return;
        }
    }
}

// Moves mTimer on to the nearer of the two lists' next entries. previousTime must be the time of
// the entry whose deadline mTimer still holds.
void FSMInstance::computeNextTimerDeadline(uint32_t previousTime) {
    FSMState const* state = stateOf(fsmOf(mCurrentFSM), mCurrentState);
    uint32_t const localSize = state != nullptr ? static_cast<uint32_t>(state->mTimeBasedTransitions.size()) : 0;
    uint32_t exitSize = 0;
    TimeBasedTransitionEntry const* exits = getExitTimeList(exitSize);
    uint32_t localIndex = indexField(mTimerFlags, LOCAL_SHIFT);
    uint32_t exitIndex = indexField(mTimerFlags, EXIT_SHIFT);
    // An index that has run past its list becomes INDEX_NONE, so that the choice below sees only
    // usable entries.
    if (localIndex >= localSize) {
        localIndex = INDEX_NONE;
    }
    if (exitIndex >= exitSize) {
        exitIndex = INDEX_NONE;
    }
    mTimerFlags = withIndex(withIndex(mTimerFlags, LOCAL_SHIFT, localIndex), EXIT_SHIFT, exitIndex);
    if (localIndex == INDEX_NONE && exitIndex == INDEX_NONE) {
        mTimer = NO_TIMER;
        return;
    }
    bool useLocal;
    if (localIndex == INDEX_NONE) {
        useLocal = false;
    } else if (exitIndex == INDEX_NONE) {
        useLocal = true;
    } else {
        // Strictly less, so at equal times the exit list goes first, as in armTimers.
        useLocal = state->mTimeBasedTransitions[localIndex].mTime < exits[exitIndex].mTime;
    }
    uint32_t const nextTime = useLocal ? state->mTimeBasedTransitions[localIndex].mTime : exits[exitIndex].mTime;
    if (useLocal) {
        mTimerFlags |= LOCAL_ACTIVE;
    } else {
        mTimerFlags &= ~LOCAL_ACTIVE;
    }
    // The entry time of the state is not stored. mTimer stands at entry time plus previousTime, so
    // adding the difference gives the next deadline: entered at 1000 with a local entry at 100 and
    // an exit entry at 200, mTimer goes from 1100 to 1100 + 100 = 1200.
    mTimer = deadline(mTimer, timeDifference(nextTime, previousTime));
}

}  // namespace Control
}  // namespace VESK
