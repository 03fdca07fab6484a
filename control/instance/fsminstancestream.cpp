// The stored form of an FSM instance: one "fsminstance" object whose FSMs, states and events
// are named, so that it can be read back once the same sets are loaded again.

#include <vesk/common/debug/assert.h>
#include <vesk/common/serialize/serializestorage.h>
#include <vesk/control/fsmmanager.h>
#include <vesk/control/instance/fsminstance.h>

#include "fsm/fsm.h"
#include "instance/instancetables.h"
#include "memory/storeditems.h"

#include <cstring>

namespace VESK {
namespace Control {

using Common::BasicString;
using Common::Serialize::SerializeStorage;
using namespace InstanceTables;

namespace {

char const* const OBJECT = "FSMInstance";
// Label given to readItem for the FSM names of stack entries; the other items are read under
// OBJECT.
char const* const STACK_OBJECT = "FSMInstance::mFSMStack";
char const* const LOAD_HINT = " - please load the appropriate config files before";

// An ID that resolves to no loaded FSM gives an empty name, so writeToStream can pass its IDs on
// without testing them first.
BasicString<char> fsmName(FSMID id) {
    FSM const* fsm = fsmOf(id);
    return fsm != nullptr ? fsm->getName() : BasicString<char>();
}

// Starts from a zero, false or empty value, which is what the caller gets if readItem leaves it
// untouched. V appears in no parameter, so each call has to name it.
template <class V>
V readValue(SerializeStorage* storage, char const* expected, char const* label = OBJECT) {
    V value = V();
    readItem(storage, expected, value, label);
    return value;
}

}  // namespace

// The items go out in the order in which initFromStream reads them, so a change to one method
// needs the same change in the other. FSMs, states and events are stored by name, but transition
// IDs, indexes and timer fields are stored as plain numbers that only mean something against the
// same FSM tables; storedStateFits checks them after reading.
void FSMInstance::writeToStream(SerializeStorage* storage) const {
    FSM const* root = fsmOf(mRootFSMID);
    FSMManager* manager = FSMManager::getInstance();
    // An instance whose FSM was never resolved is written with empty names, so that it
    // reads back as what it is: an instance without root FSM.
    // The set's own name: a set loaded later under the same name does not take it away.
    BasicString<char> const setName = root != nullptr && manager != nullptr ? root->getSetName() : BasicString<char>();
    storage->writeClassEnter(mName.getCString(), "fsminstance", "", SERIALIZE_VERSION);
    storage->write("fsmset", setName);
    storage->write("rootFSM", fsmName(mRootFSMID));
    storage->write("started", mStarted.load());
    // The count goes ahead of the entries because the reader loops by it. The cast fixes its width
    // at 32 bits, whatever size_t is on the platform.
    storage->write("numStackEntries", static_cast<uint32_t>(mFSMStack.size()));
    for (FSMStackEntry const& entry : mFSMStack) {
        storage->write("fsm", fsmName(entry.mFSMID));
        storage->write("subfsmid", entry.mSubFSMIndex);
    }
    storage->write("suspended", mSuspended.load());
    storage->write("handlingEvent", mHandlingEvent);
    storage->write("currentTransitionID", mCurrentTransitionID);
    storage->write("currentTransitionIndex", mCurrentTransitionIndex);
    storage->write("nextCommand", mNextCommand);
    storage->write("currentUpcount", mCurrentUpcount);
    // The packed timer flags are taken apart into four items, so the stored form does not depend
    // on their bit layout. A local index of 3 with no exit entry is stored as 3 and 32767
    // (INDEX_NONE).
    storage->write("nextLocalTBTransition", indexField(mTimerFlags, LOCAL_SHIFT));
    storage->write("nextExitTBTransition", indexField(mTimerFlags, EXIT_SHIFT));
    storage->write("localActive", (mTimerFlags & LOCAL_ACTIVE) != 0);
    storage->write("suspendedUpdate", (mTimerFlags & SUSPENDED_UPDATE) != 0);
    storage->write("timer", static_cast<uint32_t>(mTimer));
    // Looping over addresses lets one body serve both queues and tell them apart for the item
    // name. The command queue comes first here and in initFromStream.
    for (auto const* queue : {&mCommandEventQueue, &mEventQueue}) {
        storage->write(queue == &mEventQueue ? "numEventQueueEntries" : "numCommandEventQueueEntries",
                       static_cast<uint32_t>(queue->size()));
        for (FSMEventID const event : *queue) {
            storage->write("event", getEventName(event));
        }
    }
    FSM const* current = fsmOf(mCurrentFSM);
    storage->write("currentFSM", fsmName(mCurrentFSM));
    // stateOf gives null for a null FSM as well as for an unknown state, so current is
    // dereferenced only when it exists.
    storage->write("currentState", stateOf(current, mCurrentState) != nullptr ? current->getStateName(mCurrentState)
                                                                               : BasicString<char>());
    mMemory.writeToStream(storage);
    storage->writeClassExit();
}

// Works in three steps: it resolves the set and the root FSM, lets initFromFSM prepare the
// instance, then replaces the run state with the stored values. A failure in the first step
// changes nothing but mName. From then on an FSM or state that cannot be resolved, or numbers that
// do not fit, end in reset. Each return goes through skipToClassExit, to match the readClassEnter
// below.
void FSMInstance::initFromStream(SerializeStorage* storage) {
    char const* name = nullptr;
    char const* type = nullptr;
    char const* className = nullptr;
    uint32_t version = 0;
    storage->readClassEnter(name, type, className, version);
    mName = name != nullptr ? name : "";
    // A stream without names cannot say what it holds: only a stated type is checked.
    VESK_ASSERT_COND(type == nullptr || std::strcmp(type, "fsminstance") == 0, "!strcmp(type,\"fsminstance\")",
                     "stream does not contain lib serialization");
    if (version != SERIALIZE_VERSION) {
        VESK_ASSERT_ALWAYS("Serialization error: unknown serialize version:" << static_cast<int32_t>(version)
                                                                            << " in object: " << OBJECT);
        skipToClassExit(storage);
        return;
    }
    BasicString<char> const setName = readValue<BasicString<char>>(storage, "fsmset");
    BasicString<char> const rootName = readValue<BasicString<char>>(storage, "rootFSM");
    FSMManager* manager = FSMManager::getInstance();
    // A missing manager gives the same invalid ID as an unknown set, so the return below also
    // covers the manager calls after it.
    FSMSetID const setID = manager != nullptr ? manager->getFSMSetID(setName) : FSMSetID();
    if (setID == FSMSetID()) {
        VESK_ASSERT_COND(false, "setID != FSMSetID()",
                         "serialization error: unknown fsmset: " << setName << LOAD_HINT);
        skipToClassExit(storage);
        return;
    }
    FSMID const root = manager->getFSMID(setID, rootName);
    if (root == FSMID()) {
        VESK_ASSERT_COND(false, "mRootFSMID != FSMID()",
                         "serialization error: unknown fsm: " << rootName << " of set: " << setName << LOAD_HINT);
        skipToClassExit(storage);
        return;
    }
    mRootFSMID = root;
    // Has to run after the root is set and before the run state is read; called later, it could
    // overwrite values taken from the stream.
    initFromFSM();

    // A name that is not loaded is reported at once; the instance is reset at the end.
    bool resolved = true;
    mStarted = readValue<bool>(storage, "started");
    uint32_t const stackSize = readValue<uint32_t>(storage, "numStackEntries");
    mFSMStack.clear();
    // Each entry reads its items or throws at the end of the stream: a damaged count sizes nothing.
    for (uint32_t i = 0; i < stackSize; ++i) {
        // The name is read in a statement of its own, ahead of subfsmid, because the items arrive
        // in the order they were written.
        BasicString<char> const entryName = readValue<BasicString<char>>(storage, "fsm", STACK_OBJECT);
        FSMStackEntry entry{manager->getFSMID(setID, entryName), readValue<uint16_t>(storage, "subfsmid")};
        if (entry.mFSMID == FSMID()) {
            VESK_ASSERT_COND(false, "mFSMStack[i].mFSMID != FSMID()",
                             "serialization error: unknown fsm: " << entryName << " of set: " << setName
                                                                  << LOAD_HINT);
            resolved = false;
        }
        // An entry with an unknown FSM is pushed too and reading goes on, so that the items after
        // it are still read in their places.
        mFSMStack.push_back(entry);
    }
    mSuspended = readValue<bool>(storage, "suspended");
    mHandlingEvent = readValue<bool>(storage, "handlingEvent");
    mCurrentTransitionID = readValue<uint16_t>(storage, "currentTransitionID");
    mCurrentTransitionIndex = readValue<uint16_t>(storage, "currentTransitionIndex");
    mNextCommand = readValue<uint16_t>(storage, "nextCommand");
    mCurrentUpcount = readValue<uint8_t>(storage, "currentUpcount");
    uint32_t const local = readValue<uint32_t>(storage, "nextLocalTBTransition");
    uint32_t const exit = readValue<uint32_t>(storage, "nextExitTBTransition");
    bool const localActive = readValue<bool>(storage, "localActive");
    bool const suspendedUpdate = readValue<bool>(storage, "suspendedUpdate");
    // Each index is masked to 15 bits, so a larger stored number cannot spill into the
    // neighbouring field: 40000 becomes 7232. With local 3, exit 32767 and only localActive set,
    // the result is 0x7FFF8003.
    mTimerFlags = ((local & INDEX_NONE) << LOCAL_SHIFT) | ((exit & INDEX_NONE) << EXIT_SHIFT) |
                  (localActive ? LOCAL_ACTIVE : 0u) | (suspendedUpdate ? SUSPENDED_UPDATE : 0u);
    mTimer = readValue<uint32_t>(storage, "timer");
    for (auto* queue : {&mCommandEventQueue, &mEventQueue}) {
        bool const commandQueue = queue == &mCommandEventQueue;
        queue->clear();
        uint32_t const count =
            readValue<uint32_t>(storage, commandQueue ? "numCommandEventQueueEntries" : "numEventQueueEntries");
        for (uint32_t i = 0; i < count; ++i) {
            BasicString<char> const eventName = readValue<BasicString<char>>(storage, "event");
            FSMEventID const event = getEventID(eventName);
            // The invalid event (queued by a host as "direct transitions only") is stored
            // without a name.
            VESK_ASSERT_COND(event != FSMEventID() || eventName.isEmpty(), "eventID != FSMEventID()",
                             "serialization error: unknown event: "
                                 << eventName << (commandQueue ? "in fsm: " : " in fsm: ") << rootName
                                 << " with instance name: " << mName << " of set: " << setName << LOAD_HINT);
            // An unknown name leaves the resolved flag alone: the invalid event takes its place,
            // and the queue keeps its stored length and order.
            queue->push_back(event);
        }
    }
    BasicString<char> const currentName = readValue<BasicString<char>>(storage, "currentFSM");
    mCurrentFSM = manager->getFSMID(setID, currentName);
    // Unlike an unknown state, this ends the reading at once: the state name can only be looked up
    // in a loaded FSM, and fsmOf would give null below.
    if (mCurrentFSM == FSMID()) {
        VESK_ASSERT_COND(false, "mCurrentFSM != FSMID()",
                         "serialization error: unknown fsm: " << currentName << " in fsm: " << rootName
                                                              << " with instance name: " << mName << " of set: "
                                                              << setName << LOAD_HINT);
        skipToClassExit(storage);
        reset();
        return;
    }
    BasicString<char> const stateName = readValue<BasicString<char>>(storage, "currentState");
    mCurrentState = fsmOf(mCurrentFSM)->getStateID(stateName);
    if (mCurrentState == FSMStateID()) {
        VESK_ASSERT_COND(false, "mCurrentState != FSMStateID()",
                         "serialization error: unknown state: "
                             << stateName << " in current fsm: " << currentName << " in fsm: " << rootName
                             << " with instance name: " << mName << " of set: " << setName << LOAD_HINT);
        // The memory items still follow in the stream, so this only marks the failure and leaves
        // the reset to the end.
        resolved = false;
    }
    mMemory.initFromStream(storage);
    // Used in place of a bare readClassExit so that items left over before the end of the object
    // are passed over too.
    skipToClassExit(storage);
    // Skipped when a name has already failed: the reset is certain then, and a second report would
    // add nothing.
    if (resolved && !storedStateFits()) {
        VESK_ASSERT_ALWAYS("serialization error: stored state of instance: "
                           << mName << " does not fit fsm: " << rootName << " - the instance is reset");
        resolved = false;
    }
    if (!resolved) {
        reset();
    }
}

// Names can all resolve although the loaded FSMs differ from those that were saved, and damaged
// data can hold any number. This checks the stored path and the numbers used as indexes against
// the loaded tables, and changes nothing itself.
bool FSMInstance::storedStateFits() const {
    // The stack leads from the root through each entry's sub-FSM to the current FSM.
    FSMID expected = mRootFSMID;
    // Say root A has sub-FSM B at index 2. The entry (A, 2) passes and makes B the expected FSM,
    // so the next entry, or the current FSM after the last one, must be B. With an empty stack the
    // current FSM must be the root itself.
    for (FSMStackEntry const& entry : mFSMStack) {
        FSM const* parent = fsmOf(entry.mFSMID);
        FSM::SubFSMEntry const* sub = parent != nullptr ? parent->getSubFSM(entry.mSubFSMIndex) : nullptr;
        if (entry.mFSMID != expected || sub == nullptr) {
            return false;
        }
        expected = sub->mFSMID;
    }
    FSMState const* state = stateOf(fsmOf(mCurrentFSM), mCurrentState);
    if (mCurrentFSM != expected || state == nullptr) {
        return false;
    }
    // A transition in progress: resume runs its commands from the next one on.
    if (mCurrentTransitionID != NONE16) {
        // The path holds one FSM more than the stack has entries, so two entries allow upcounts 0
        // to 2. A larger one is refused before fsmAtLevel is called.
        FSM const* owner = mCurrentUpcount <= mFSMStack.size() ? fsmAtLevel(mCurrentUpcount) : nullptr;
        if (owner == nullptr || mCurrentTransitionID >= owner->mCollections.size()) {
            return false;
        }
        auto const& transitions = owner->mCollections[mCurrentTransitionID].mTransitions;
        // The index is tested first because the second test uses it to reach the commands. For a
        // transition with three commands, the next command may be 0 to 2 or NONE16.
        if (mCurrentTransitionIndex >= transitions.size() ||
            (mNextCommand != NONE16 && mNextCommand >= transitions[mCurrentTransitionIndex].mCommands.size())) {
            return false;
        }
    }
    uint32_t const local = indexField(mTimerFlags, LOCAL_SHIFT);
    uint32_t const exit = indexField(mTimerFlags, EXIT_SHIFT);
    uint32_t exitSize = 0;
    // Called only for the size. If that stays 0, the stored exit index passes only as INDEX_NONE.
    getExitTimeList(exitSize);
    // A time list of four entries accepts local indexes 0 to 3 or INDEX_NONE; an index equal to
    // the size is refused.
    return (local == INDEX_NONE || local < state->mTimeBasedTransitions.size()) &&
           (exit == INDEX_NONE || exit < exitSize);
}

// Reads and drops items until the class exit is next, then consumes that as well, so the caller
// must not call readClassExit again. After the break for untagged items the class exit is still
// read.
void FSMInstance::skipToClassExit(SerializeStorage* storage) {
    while (storage->peekNextItemType() != SerializeStorage::ITEM_CLASS_EXIT) {
        char const* name = nullptr;
        uint32_t type = 0;
        storage->readNextItem(name, type);
        if (type == 0) {
            break;  // a stream without item tags: nothing can be passed over
        }
    }
    storage->readClassExit();
}

}  // namespace Control
}  // namespace VESK
