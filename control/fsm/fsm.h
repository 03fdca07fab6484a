#ifndef VESK_CONTROL_FSM_FSM_H
#define VESK_CONTROL_FSM_FSM_H

#include <vesk/common/container/stringlookup.h>
#include <vesk/common/container/vector.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/memory/stlallocator.h>
#include <vesk/common/utility/basicstring.h>
#include <vesk/control/api.h>
#include <vesk/control/fsmids.h>
#include <vesk/control/memory/fsmmemory.h>
#include <vesk/control/memory/fsmvarid.h>

#include "fsm/fsmfunctionregistrar.h"
#include "fsm/fsmtransition.h"

#include <cstdint>
#include <functional>
#include <map>

namespace VESK {
namespace Control {

/// A transition collection's index in its FSM; NO_COLLECTION where a table has none.
typedef uint16_t CollectionIndex;
constexpr CollectionIndex NO_COLLECTION = 0xFFFF;

/// A time-based collection of a state or an exit: fires `mTime` milliseconds after entry.
struct TimeBasedTransitionEntry {
    CollectionIndex mCollection;
    uint32_t mTime;
};

/// An event collection of an exit.
struct EventTransitionEntry {
    FSMEventID mEvent;
    CollectionIndex mCollection;
};

typedef Common::Container::Vector<TimeBasedTransitionEntry> TimeBasedTransitions;
typedef Common::Container::Vector<EventTransitionEntry> EventTransitions;
/// A collection per triggering event, ordered by event ID.
typedef std::map<FSMEventID, CollectionIndex, std::less<FSMEventID>,
                 Common::Memory::STLAllocator<std::pair<FSMEventID const, CollectionIndex>>>
    EventCollections;

/// One state of an FSM with the transitions that leave it while it is current.
class VESKCONTROL_API FSMState : public Common::Memory::MemoryManaged {
public:
    /// A state that is no end state and has no transitions; its tables come from `allocator`.
    explicit FSMState(Common::SharedPtr<Common::Memory::Allocator> const& allocator);

    /// Position among the FSM's end states; -1 for other states.
    int32_t mEndStateIndex;
    /// One collection per distinct time, ascending by time.
    TimeBasedTransitions mTimeBasedTransitions;
    /// The event-less, time-less collection; NO_COLLECTION when none.
    CollectionIndex mDirectTransitions;
    EventCollections mEventTransitions;
};

/// The definition of one state machine of a loaded set: its variables with their initial
/// values (those of its sub-FSMs merged in), its states and start state, the sub-FSMs its
/// transitions may enter with their exit tables, and the function registrar its commands
/// and formulas call through (the set's declarations, the conversion functions, the host's
/// registrations).
///
/// Made by the set loader from the manager's allocator, which makes everything the FSM owns;
/// filled once from its "fsm" element by FSMLoader and never changed afterwards, so any
/// number of instances read it at once without a lock.
///
/// Internal to the library; exported for the type information that the sanitized tests and
/// fuzz targets reading its tables need.
class VESKCONTROL_API FSM : public Common::Memory::MemoryManaged {
public:
    /// Limits of the 16-bit handles: FSM IDs below MAX_FSM_ID (a variable handle keeps 16
    /// bits of it), at most FSMMemory::MAX_VARIABLES variables after the merges, at most
    /// MAX_STATES states (0xFFFF is the invalid state), sub-FSM indexes below
    /// MAX_SUBFSM_INDEX (instance stacks keep 16 bits).
    static constexpr uint32_t MAX_FSM_ID = 0xFFFF;
    static constexpr uint32_t MAX_STATES = 0xFFFF;
    static constexpr uint32_t MAX_SUBFSM_INDEX = 0xFFFF;
    /// A free slot of mSubFSMs. No entry has this position: there are at most
    /// MAX_SUBFSM_INDEX indexes, so at most that many entries.
    static constexpr uint16_t FREE_SUBFSM_SLOT = 0xFFFF;

    /// One sub-FSM that this FSM's transitions may enter, with the transitions that leave it
    /// from each of its end states (tables indexed by the sub-FSM's end-state index).
    struct SubFSMEntry {
        explicit SubFSMEntry(Common::SharedPtr<Common::Memory::Allocator> const& allocator);

        /// The sub-FSM; invalid while the slot is free.
        FSMID mFSMID;
        Common::Container::Vector<CollectionIndex> mExitDirectTransitions;
        Common::Container::Vector<TimeBasedTransitions> mExitTimeBasedTransitions;
        Common::Container::Vector<EventTransitions> mExitEventTransitions;
    };

    /// An FSM called `name` of set `set` with empty tables and the conversion functions
    /// registered; its ID is invalid until the loader sets it.
    FSM(Common::BasicString<char> const& name, FSMSetID set);
    ~FSM() override;

    FSM(FSM const&) = delete;
    FSM& operator=(FSM const&) = delete;

    /// The state called `name`; invalid (0xFFFF) when none.
    FSMStateID getStateID(Common::BasicString<char> const& name) const;
    /// The first name, in byte order, of state `state`. An ID without name raises "Invalid
    /// state id: <ID>" and answers "unknown state".
    Common::BasicString<char> getStateName(FSMStateID state) const;
    Common::BasicString<char> getName() const { return mName; }
    /// The name of the set this FSM was loaded with, kept when a later set loaded under the
    /// same name takes the name over in the manager's table; empty without a manager.
    Common::BasicString<char> getSetName() const;
    /// The entry of sub-FSM index `index`; null when the index is beyond the table or free.
    SubFSMEntry const* getSubFSM(uint32_t index) const;
    SubFSMEntry* getSubFSM(uint32_t index);
    /// The name of the variable `id` in this FSM's memory; empty when none.
    Common::BasicString<char> getVariableName(FSMVarID const& id) const { return mMemory.getVariableName(id); }

    Common::BasicString<char> mName;
    FSMID mID;
    FSMSetID mFSMSetID;
    FSMStateID mStartState;
    FSMMemory mMemory;
    /// The FSM-wide collections by event; under the invalid event the FSM-wide direct ones.
    EventCollections mGlobalTransitions;
    /// Indexed by sub-FSM index, up to the highest used: the position of the index's entry in
    /// mSubFSMEntries, FREE_SUBFSM_SLOT while the index is free. A slot takes two bytes, so
    /// that a set may use high indexes sparsely without paying a whole entry for every free
    /// one below them.
    Common::Container::Vector<uint16_t> mSubFSMs;
    /// The entries of the used indexes, in the order of their first use.
    Common::Container::Vector<SubFSMEntry> mSubFSMEntries;
    Common::Container::StringLookUp<FSMStateID> mStateIDs;
    /// Indexed by FSMStateID; owned.
    Common::Container::Vector<FSMState*> mStates;
    /// The end states in declaration order: a state's position here is its end-state index.
    Common::Container::Vector<FSMStateID> mEndStates;
    FSMFunctionRegistrar mFunctionRegistrar;
    /// Every transition collection, indexed by CollectionIndex; the tables above name them.
    Common::Container::Vector<FSMTransitionCollection> mCollections;

    /// Limits of the tables: collection indexes are 16 bits with 0xFFFF as "none"; an
    /// instance's timer index keeps 15 bits of a time list's position.
    static constexpr uint32_t MAX_COLLECTIONS = 0xFFFF;
    static constexpr uint32_t MAX_TIMEBASED_PER_LIST = 0x7FFF;
    /// The largest weight a transition's "probability" may give; a text that is no finite
    /// number from 0 to this fails the load.
    static constexpr float MAX_PROBABILITY = 100.0f;

    /// Appends an empty collection (its ID the position, probability 1) and answers it; the
    /// reference is valid until the next one is added.
    FSMTransitionCollection& addTransitionCollection();
    /// Sorts every time list (the sub-FSMs' exit lists, then the states') by time.
    void sortTimeBasedTransitions();

};

}  // namespace Control
}  // namespace VESK

#endif
