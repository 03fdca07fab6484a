/*
 * Sets up and tears down a state machine and answers look-ups of its states and sub-machines.
 * Construction needs a live FSMManager, which supplies the set's function declarations, and
 * registers the default functions at once. Transitions sit in numbered collections owned by the
 * FSM, and the destructor cleans them up before it deletes the states.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/control/fsmmanager.h>

#include "fsm/defaultfunctions.h"
#include "fsm/fsm.h"
#include "fsmset.h"

#include <algorithm>

namespace VESK {
namespace Control {

using Common::BasicString;
using Common::GetIDWrapperValue;
using Common::SharedPtr;

namespace {

FSMManager& manager() {
    return *FSMManager::getInstance();
}

}  // namespace

Common::BasicString<char> FSM::getSetName() const {
    // Copes with a missing manager or set, unlike manager() above, and then returns an empty name.
    FSMManager* owner = FSMManager::getInstance();
    FSMSet const* set = owner != nullptr ? owner->findSet(mFSMSetID) : nullptr;
    return set != nullptr ? set->mName : Common::BasicString<char>();
}

FSMState::FSMState(SharedPtr<Common::Memory::Allocator> const& allocator)
    : mEndStateIndex(-1),
      mTimeBasedTransitions(allocator),
      mDirectTransitions(NO_COLLECTION),
      mEventTransitions(EventCollections::allocator_type(allocator)) {}

FSM::SubFSMEntry::SubFSMEntry(SharedPtr<Common::Memory::Allocator> const& allocator)
    : mFSMID(),
      mExitDirectTransitions(allocator),
      mExitTimeBasedTransitions(allocator),
      mExitEventTransitions(allocator) {}

FSM::FSM(BasicString<char> const& name, FSMSetID set)
    : mName(name),
      mID(),
      mFSMSetID(set),
      mStartState(),
      mMemory(getAllocatorOrTemp()),
      mGlobalTransitions(EventCollections::allocator_type(getAllocatorOrTemp())),
      mSubFSMs(getAllocatorOrTemp()),
      mSubFSMEntries(getAllocatorOrTemp()),
      mStateIDs(getAllocatorOrTemp()),
      mStates(getAllocatorOrTemp()),
      mEndStates(getAllocatorOrTemp()),
      mFunctionRegistrar(manager().getFunctionDeclarations(set), getAllocatorOrTemp()),
      mCollections(getAllocatorOrTemp()) {
    DefaultFunctions::registerAll(mFunctionRegistrar);
}

FSM::~FSM() {
    // Transitions do not free their conditions and commands on destruction alone; cleanup has to
    // be called on each.
    for (FSMTransitionCollection& collection : mCollections) {
        for (FSMTransition& transition : collection.mTransitions) {
            transition.cleanup();
        }
    }
    for (FSMState* state : mStates) {
        delete state;
    }
}

FSMStateID FSM::getStateID(BasicString<char> const& name) const {
    Common::Container::StringLookUp<FSMStateID>::const_iterator found = mStateIDs.find(name);
    return found == mStateIDs.end() ? FSMStateID() : found->second;
}

BasicString<char> FSM::getStateName(FSMStateID state) const {
    // The map runs from name to ID, so the reverse look-up walks all entries.
    for (auto const& entry : mStateIDs) {
        if (entry.second == state) {
            return entry.first;
        }
    }
    VESK_ASSERT_ALWAYS("Invalid state id: " << GetIDWrapperValue(state));
    return BasicString<char>("unknown state");
}

FSM::SubFSMEntry const* FSM::getSubFSM(uint32_t index) const {
    // The index names a slot, and the slot holds a position in mSubFSMEntries. With slots {1,
    // free, 0}, index 0 gives entry 1, index 1 gives null and index 2 gives entry 0.
    if (index >= mSubFSMs.size() || mSubFSMs[index] == FREE_SUBFSM_SLOT) {
        return nullptr;
    }
    return &mSubFSMEntries[mSubFSMs[index]];
}

FSM::SubFSMEntry* FSM::getSubFSM(uint32_t index) {
    return const_cast<SubFSMEntry*>(static_cast<FSM const*>(this)->getSubFSM(index));
}

FSMTransitionCollection& FSM::addTransitionCollection() {
    SharedPtr<Common::Memory::Allocator> const allocator = getAllocatorOrTemp();
    // The size before the insertion becomes the collection's number, so it equals its position:
    // the third one gets 2. Numbers are 16 bits wide.
    mCollections.emplace_back(static_cast<uint16_t>(mCollections.size()), allocator);
    return mCollections.back();
}

// Puts each list in ascending time, so 3, 1, 2 becomes 1, 2, 3. Entries added afterwards are not
// sorted in, and std::sort promises no order between equal times.
void FSM::sortTimeBasedTransitions() {
    auto byTime = [](TimeBasedTransitionEntry const& a, TimeBasedTransitionEntry const& b) { return a.mTime < b.mTime; };
    for (SubFSMEntry& entry : mSubFSMEntries) {
        for (TimeBasedTransitions& list : entry.mExitTimeBasedTransitions) {
            std::sort(list.begin(), list.end(), byTime);
        }
    }
    for (FSMState* state : mStates) {
        std::sort(state->mTimeBasedTransitions.begin(), state->mTimeBasedTransitions.end(), byTime);
    }
}

}  // namespace Control
}  // namespace VESK
