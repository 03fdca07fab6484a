/*
 * Stores an FSM's variables in a vector and translates variable handles into positions in it. A
 * handle names an FSM and an index in that FSM's own numbering; for the memory's owner the index
 * is the position, for an entered sub-FSM it goes through that sub-FSM's map. Names live in a
 * separate index that assignment leaves out, so a copy looks names up in the memory of the owning
 * FSM. Value access by handle takes the spin lock, and reports are raised with the lock let go,
 * because they run the host's callback.
 */
#include <vesk/common/serialize/serializestorage.h>
#include <vesk/control/fsmmanager.h>
#include <vesk/control/memory/fsmmemory.h>

#include "fsm/fsm.h"
#include "memory/storeditems.h"

namespace VESK {
namespace Control {

using Common::BasicString;
using Common::GetIDWrapperValue;
using Common::SharedPtr;
using Common::Reflection::Datatype::DatatypeID;
using Common::Threading::SpinLockGuard;

namespace {

// The assertion callback is the host's, so a report runs without the memory's lock. The
// running call of an instance holds that lock while its formulas read and its commands write
// the variables (FSMInstance): a report raised there lends the lock for the callback and
// takes it back afterwards, also when the callback throws.
class LockLentToReport {
public:
    // One unlock gives back one hold. That is why getValuePtr and setValueByPtr close their own
    // guard block before they report: what is left to lend is the hold of the running call.
    explicit LockLentToReport(Common::Threading::SpinLock& lock) : mLock(lock.isHeldByCaller() ? &lock : nullptr) {
        if (mLock != nullptr) {
            mLock->unlock();
        }
    }
    ~LockLentToReport() {
        if (mLock != nullptr) {
            mLock->lock();
        }
    }
    LockLentToReport(LockLentToReport const&) = delete;
    LockLentToReport& operator=(LockLentToReport const&) = delete;

private:
    // Null when the caller did not hold the lock; the destructor then takes nothing.
    Common::Threading::SpinLock* mLock;
};

}  // namespace

FSMMemory::FSMMemory(SharedPtr<Common::Memory::Allocator> const& allocator)
    : mAllocator(allocator),
      mFSMOwner(),
      mVariableIndex(allocator),
      mVariables(allocator),
      mSubFSMMaps(allocator),
      mLock(4000) {}

// The delegated constructor gives empty tables on the new allocator, and the assignment then fills
// in values and sub-FSM maps. Name index and owner are not taken over.
FSMMemory::FSMMemory(FSMMemory const& other, SharedPtr<Common::Memory::Allocator> const& allocator)
    : FSMMemory(allocator) {
    *this = other;
}

FSMMemory::~FSMMemory() {}

// Copies the variables and the sub-FSM maps, but neither the name index nor the owner. This
// memory's lock is the one taken, so `other` has to stay unchanged during the copy.
FSMMemory& FSMMemory::operator=(FSMMemory const& other) {
    // Without this check the clear calls below would empty the source before it is read.
    if (this == &other) {
        return *this;
    }
    SpinLockGuard guard(mLock);
    mSubFSMMaps.clear();
    mVariables.clear();
    mVariables.reserve(other.mVariables.size());
    for (Variable const& variable : other.mVariables) {
        mVariables.push_back(variable);
    }
    for (SubFSMMap const& record : other.mSubFSMMaps) {
        // The record is made with this memory's allocator and then filled by value, so its index
        // list does not depend on the allocator of `other`.
        mSubFSMMaps.push_back(SubFSMMap{record.mFSMID, Common::Container::Vector<uint32_t>(mAllocator)});
        mSubFSMMaps.back().mInternalIDs.assign(record.mInternalIDs.begin(), record.mInternalIDs.end());
    }
    return *this;
}

// Appends a variable whose index is the size before the push: the third one gets 2. A name already
// present or a full memory answers false and changes nothing, whatever the datatype. The name is
// entered after the push, so it does not point past the end if the push throws.
bool FSMMemory::addValue(BasicString<char> const& name, void const* value, DatatypeID datatypeID) {
    if (mVariableIndex.find(name) != mVariableIndex.end() || mVariables.size() >= MAX_VARIABLES) {
        return false;
    }
    uint16_t const index = static_cast<uint16_t>(mVariables.size());
    mVariables.push_back(Variable(datatypeID, value));
    mVariableIndex[name] = index;
    return true;
}

// Merges the variables of a sub-FSM's memory into this one and records where each of them landed.
// Entering the same FSM twice answers true without a change.
bool FSMMemory::addFSMMemory(FSMMemory const& other) {
    SpinLockGuard guard(mLock);
    // A memory holds itself already; merging it would also walk the record table it grows.
    if (&other == this || getInternalFSMID(other.mFSMOwner) != INVALID_INTERNAL_ID) {
        return true;
    }
    // New names are counted before anything is changed, so a refusal leaves the memory as it was.
    // With 5 variables here and 4 there, one of them shared, 3 are added and 8 must fit.
    size_t added = 0;
    for (auto const& entry : other.mVariableIndex) {
        added += mVariableIndex.find(entry.first) == mVariableIndex.end() ? 1 : 0;
    }
    if (mVariables.size() + added > MAX_VARIABLES) {
        return false;
    }
    // Indexed by the sub-FSM's variable index, giving ours. With a=0, b=1 here and b=0, c=1 there,
    // b is shared and c is appended at 2, so the map is [1, 2]. Slots that no name refers to stay
    // INVALID_INTERNAL_ID.
    SubFSMMap record{other.mFSMOwner,
                     Common::Container::Vector<uint32_t>(other.mVariables.size(), INVALID_INTERNAL_ID, mAllocator)};
    for (auto const& entry : other.mVariableIndex) {
        uint16_t const j = entry.second;
        if (j >= other.mVariables.size()) {
            continue;
        }
        auto const found = mVariableIndex.find(entry.first);
        uint32_t n;
        if (found == mVariableIndex.end()) {
            n = static_cast<uint32_t>(mVariables.size());
            mVariables.push_back(other.mVariables[j]);
            mVariableIndex[entry.first] = static_cast<uint16_t>(n);
        } else {
            // A name declared in both is one variable, whatever the two declarations' types.
            n = found->second;
        }
        record.mInternalIDs[j] = n;
    }
    // Kept as an index, not a reference, because the pushes in the loop below may move the
    // records.
    uint32_t const k = static_cast<uint32_t>(mSubFSMMaps.size());
    mSubFSMMaps.push_back(record);
    // The sub-FSM's own sub-FSMs: their indexes go through the sub-FSM's map to ours.
    for (SubFSMMap const& nested : other.mSubFSMMaps) {
        // An FSM that already has a record keeps its first map.
        if (getInternalFSMID(nested.mFSMID) != INVALID_INTERNAL_ID) {
            continue;
        }
        SubFSMMap composed{nested.mFSMID, Common::Container::Vector<uint32_t>(mAllocator)};
        composed.mInternalIDs.reserve(nested.mInternalIDs.size());
        for (uint32_t inner : nested.mInternalIDs) {
            Common::Container::Vector<uint32_t> const& outer = mSubFSMMaps[k].mInternalIDs;
            // Continuing the example, a nested map [1, 0] goes through [1, 2] and becomes [2, 1].
            // An inner index outside the outer map has no variable here and is marked invalid.
            composed.mInternalIDs.push_back(inner < outer.size() ? outer[inner] : INVALID_INTERNAL_ID);
        }
        mSubFSMMaps.push_back(composed);
    }
    return true;
}

FSMVarID FSMMemory::getID(BasicString<char> const& name) const {
    auto const found = mVariableIndex.find(name);
    return found == mVariableIndex.end() ? FSMVarID() : FSMVarID(mFSMOwner, found->second);
}

bool FSMMemory::existsID(BasicString<char> const& name) const {
    return mVariableIndex.find(name) != mVariableIndex.end();
}

BasicString<char> FSMMemory::getVariableName(FSMVarID const& id) const {
    for (auto const& entry : mVariableIndex) {
        if (entry.second == id.getVarID()) {
            return entry.first;
        }
    }
    return BasicString<char>();
}

// For the owner's handles the index comes back unchecked, so callers compare the result with
// mVariables.size(); that one comparison also catches INVALID_INTERNAL_ID. With the map [1, 2],
// variable 0 of the sub-FSM gives 1.
uint32_t FSMMemory::getInternalID(FSMVarID const& id) const {
    if (!id.isValid()) {
        return INVALID_INTERNAL_ID;
    }
    // A handle keeps 16 bits of its FSM's ID: compare the owners cut alike.
    uint32_t const fsm = GetIDWrapperValue(id.getFSMID());
    uint32_t const index = id.getVarID();
    if (fsm == (GetIDWrapperValue(mFSMOwner) & 0xFFFFu)) {
        return index;
    }
    for (SubFSMMap const& record : mSubFSMMaps) {
        if ((GetIDWrapperValue(record.mFSMID) & 0xFFFFu) == fsm) {
            return index < record.mInternalIDs.size() ? record.mInternalIDs[index] : INVALID_INTERNAL_ID;
        }
    }
    return INVALID_INTERNAL_ID;
}

// Answers the position of the FSM's record in mSubFSMMaps, comparing full IDs. The owner itself
// has no record, so addFSMMemory tests for it separately.
uint32_t FSMMemory::getInternalFSMID(FSMID fsm) const {
    for (uint32_t k = 0; k < mSubFSMMaps.size(); ++k) {
        if (mSubFSMMaps[k].mFSMID == fsm) {
            return k;
        }
    }
    return INVALID_INTERNAL_ID;
}

// Takes no lock itself. A lock the caller holds is lent while the report runs, so values read
// before a failed call may have changed after it.
uint32_t FSMMemory::getCheckedInternalID(FSMVarID const& id) const {
    uint32_t const internalID = getInternalID(id);
    if (internalID >= mVariables.size()) {
        reportInvalidID(id);
        return INVALID_INTERNAL_ID;
    }
    return internalID;
}

void FSMMemory::reportInvalidID(FSMVarID const& id) const {
    LockLentToReport const lent(mLock);
    VESK_ASSERT_COND(false, "internalID < mVariables.size()", "invalid fsmVarID: " << id.getValue());
}

// Answers the default ID for an unknown handle without a report, so reportWrongType can use it to
// build its message.
DatatypeID FSMMemory::getDatatypeID(FSMVarID id) const {
    uint32_t const internalID = getInternalID(id);
    return internalID < mVariables.size() ? mVariables[internalID].getDatatypeID() : DatatypeID();
}

// The lock covers the lookup, not the use of the returned pointer. Null means that the handle is
// unknown, which is reported, or that the entry has no value, which is not.
void* FSMMemory::getValuePtr(FSMVarID id) {
    {
        SpinLockGuard guard(mLock);
        uint32_t const internalID = getInternalID(id);
        if (internalID < mVariables.size()) {
            return mVariables[internalID].getValuePtr();
        }
    }
    reportInvalidID(id);  // the host's assertion callback runs without the lock
    return nullptr;
}

void FSMMemory::setValueByPtr(void const* value, FSMVarID id) {
    bool found = false;
    {
        SpinLockGuard guard(mLock);
        uint32_t const internalID = getInternalID(id);
        found = internalID < mVariables.size();
        // An entry without a value is left untouched; `found` carries the difference from an
        // unknown handle out of the guarded block, so that the right report is chosen.
        if (found && mVariables[internalID].getValuePtr() != nullptr) {
            mVariables[internalID].setValue(value);
            return;
        }
    }
    // The reports run the host's assertion callback, so they come after the lock and touch
    // no entry, which another thread may change meanwhile. An entry without value only reports.
    if (found) {
        LockLentToReport const lent(mLock);
        Variable::reportEmptySet();
    } else {
        reportInvalidID(id);
    }
}

void FSMMemory::reportWrongType(FSMVarID id, DatatypeID wanted) const {
    LockLentToReport const lent(mLock);
    VESK_ASSERT_COND(false, "GET_DATATYPE_ID(T_VARIABLE_TYPE) == getDatatypeID(id)",
                     "access variable: \"" << getVariableName(id) << "\" of type: \""
                                           << datatypeNameOf(getDatatypeID(id)) << "\" with wrong type: \""
                                           << datatypeNameOf(wanted) << "\".");
}

// Names are found in the memory of the owning FSM, looked up through the manager. Without a
// manager or owner the memory serves as its own source of names.
FSMMemory const& FSMMemory::namingMemory() const {
    FSMManager const* manager = FSMManager::getInstance();
    FSM const* owner = manager != nullptr ? manager->getFSM(mFSMOwner) : nullptr;
    return owner != nullptr ? owner->mMemory : *this;
}

void FSMMemory::resetToInitialValues() {
    FSMMemory const& initial = namingMemory();
    // This is the FSM's own memory, or one whose owner is not found: there is no other source of
    // initial values.
    if (&initial == this) {
        return;
    }
    for (auto const& entry : initial.mVariableIndex) {
        FSMVarID const handle(initial.mFSMOwner, entry.second);
        void const* value = nullptr;
        {
            // The two locks are held one after the other, not together, so this cannot deadlock
            // with a thread taking them in the opposite order.
            SpinLockGuard guard(initial.mLock);
            uint32_t const source = initial.getInternalID(handle);
            value = source < initial.mVariables.size() ? initial.mVariables[source].getValuePtr() : nullptr;
        }
        SpinLockGuard guard(mLock);
        // The handle is translated again, by this memory's own tables. Variables without an
        // initial value or without a place here keep what they hold.
        uint32_t const target = getInternalID(handle);
        if (value != nullptr && target < mVariables.size()) {
            mVariables[target].setValue(value);
        }
    }
}

// Writes the count and then name, datatype and value per variable; initFromStream reads the items
// in this same order.
void FSMMemory::writeToStream(Common::Serialize::SerializeStorage* storage) const {
    FSMMemory const& names = namingMemory();
    storage->write("numVariables", static_cast<uint32_t>(names.mVariableIndex.size()));
    // Stands in for a name without an entry here, so that the number of records written matches
    // the count.
    Variable const empty;
    for (auto const& entry : names.mVariableIndex) {
        Variable const& variable = entry.second < mVariables.size() ? mVariables[entry.second] : empty;
        storage->write("name", entry.first);
        storage->write("datatype", datatypeNameOf(variable.getDatatypeID()));
        variable.writeToStream(storage);
    }
}

void FSMMemory::initFromStream(Common::Serialize::SerializeStorage* storage) {
    FSMMemory const& names = namingMemory();
    uint32_t count = 0;
    readItem(storage, "numVariables", count, "FSMMemory");
    // Each round reads items or throws at the end of the stream: a damaged count sizes nothing.
    for (uint32_t i = 0; i < count; ++i) {
        BasicString<char> name;
        BasicString<char> datatype;
        readItem(storage, "name", name, "FSMMemory::Variable");
        readItem(storage, "datatype", datatype, "FSMMemory::Variable");
        DatatypeID const stored = datatypeIDOf(datatype);
        if (datatypeOf(stored) == nullptr) {
            reportUnknownDatatype(datatype, name);
            return;
        }
        // Variables are matched by name, not by position, so a changed order does no harm. Those
        // absent from the stream keep their values.
        uint32_t const internalID = getInternalID(names.getID(name));
        bool const restores = internalID < mVariables.size() && mVariables[internalID].getDatatypeID() == stored;
        // Takes the value of a variable that is unknown here or has another type now. It has to be
        // read anyway to bring the stream to the next name: of three stored variables with the
        // second one renamed since, the first and third are still restored.
        Variable scratch;
        if (!(restores ? mVariables[internalID] : scratch).initFromStream(storage, name)) {
            return;
        }
    }
}

}  // namespace Control
}  // namespace VESK
