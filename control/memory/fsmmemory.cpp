#include <vesk/common/reflection/reflectioninterface.h>
#include <vesk/control/memory/fsmmemory.h>

namespace VESK {
namespace Control {

using Common::BasicString;
using Common::GetIDWrapperValue;
using Common::SharedPtr;
using Common::Reflection::Datatype::DatatypeID;
using Common::Threading::SpinLockGuard;

namespace {

// A handle has 16 bits for the index.
uint32_t const MAX_VARIABLES = 0x10000u;

}  // namespace

FSMMemory::FSMMemory(SharedPtr<Common::Memory::Allocator> const& allocator)
    : mAllocator(allocator),
      mFSMOwner(),
      mVariableIndex(allocator),
      mVariables(allocator),
      mSubFSMMaps(allocator),
      mLock(4000) {}

FSMMemory::FSMMemory(FSMMemory const& other, SharedPtr<Common::Memory::Allocator> const& allocator)
    : FSMMemory(allocator) {
    *this = other;
}

FSMMemory::~FSMMemory() {}

FSMMemory& FSMMemory::operator=(FSMMemory const& other) {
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
        mSubFSMMaps.push_back(SubFSMMap{record.mFSMID, Common::Container::Vector<uint32_t>(mAllocator)});
        mSubFSMMaps.back().mInternalIDs.assign(record.mInternalIDs.begin(), record.mInternalIDs.end());
    }
    return *this;
}

bool FSMMemory::addValue(BasicString<char> const& name, void const* value, DatatypeID datatypeID) {
    if (mVariableIndex.find(name) != mVariableIndex.end() || mVariables.size() >= MAX_VARIABLES) {
        return false;
    }
    uint16_t const index = static_cast<uint16_t>(mVariables.size());
    mVariables.push_back(Variable(datatypeID, value));
    mVariableIndex[name] = index;
    return true;
}

void FSMMemory::addFSMMemory(FSMMemory const& other) {
    SpinLockGuard guard(mLock);
    // A memory holds itself already; merging it would also walk the record table it grows.
    if (&other == this || getInternalFSMID(other.mFSMOwner) != INVALID_INTERNAL_ID) {
        return;
    }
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
            if (mVariables.size() >= MAX_VARIABLES) {
                continue;
            }
            n = static_cast<uint32_t>(mVariables.size());
            mVariables.push_back(other.mVariables[j]);
            mVariableIndex[entry.first] = static_cast<uint16_t>(n);
        } else {
            // A name declared in both is one variable, whatever the two declarations' types.
            n = found->second;
        }
        record.mInternalIDs[j] = n;
    }
    uint32_t const k = static_cast<uint32_t>(mSubFSMMaps.size());
    mSubFSMMaps.push_back(record);
    // The sub-FSM's own sub-FSMs: their indexes go through the sub-FSM's map to ours.
    for (SubFSMMap const& nested : other.mSubFSMMaps) {
        if (getInternalFSMID(nested.mFSMID) != INVALID_INTERNAL_ID) {
            continue;
        }
        SubFSMMap composed{nested.mFSMID, Common::Container::Vector<uint32_t>(mAllocator)};
        composed.mInternalIDs.reserve(nested.mInternalIDs.size());
        for (uint32_t inner : nested.mInternalIDs) {
            Common::Container::Vector<uint32_t> const& outer = mSubFSMMaps[k].mInternalIDs;
            composed.mInternalIDs.push_back(inner < outer.size() ? outer[inner] : INVALID_INTERNAL_ID);
        }
        mSubFSMMaps.push_back(composed);
    }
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

uint32_t FSMMemory::getInternalID(FSMVarID const& id) const {
    uint32_t const fsm = GetIDWrapperValue(id.getFSMID());
    uint32_t const index = id.getVarID();
    if (fsm == GetIDWrapperValue(mFSMOwner)) {
        return index;
    }
    for (SubFSMMap const& record : mSubFSMMaps) {
        if (GetIDWrapperValue(record.mFSMID) == fsm) {
            return index < record.mInternalIDs.size() ? record.mInternalIDs[index] : INVALID_INTERNAL_ID;
        }
    }
    return INVALID_INTERNAL_ID;
}

uint32_t FSMMemory::getInternalFSMID(FSMID fsm) const {
    for (uint32_t k = 0; k < mSubFSMMaps.size(); ++k) {
        if (mSubFSMMaps[k].mFSMID == fsm) {
            return k;
        }
    }
    return INVALID_INTERNAL_ID;
}

uint32_t FSMMemory::getCheckedInternalID(FSMVarID const& id) const {
    uint32_t const internalID = getInternalID(id);
    bool const valid = internalID < mVariables.size();
    VESK_ASSERT_COND(valid, "internalID < mVariables.size()", "invalid fsmVarID: " << id.getValue());
    return valid ? internalID : INVALID_INTERNAL_ID;
}

DatatypeID FSMMemory::getDatatypeID(FSMVarID id) const {
    uint32_t const internalID = getInternalID(id);
    return internalID < mVariables.size() ? mVariables[internalID].getDatatypeID() : DatatypeID();
}

void* FSMMemory::getValuePtr(FSMVarID id) {
    SpinLockGuard guard(mLock);
    uint32_t const internalID = getCheckedInternalID(id);
    return internalID == INVALID_INTERNAL_ID ? nullptr : mVariables[internalID].getValuePtr();
}

void FSMMemory::setValueByPtr(void const* value, FSMVarID id) {
    SpinLockGuard guard(mLock);
    uint32_t const internalID = getCheckedInternalID(id);
    if (internalID != INVALID_INTERNAL_ID) {
        mVariables[internalID].setValue(value);
    }
}

void FSMMemory::reportWrongType(FSMVarID id, DatatypeID wanted) const {
    SharedPtr<Common::Reflection::Datatype::DatatypeManager> const& manager =
        Common::Reflection::ReflectionInterface::getDatatypeManager();
    BasicString<char> have;
    BasicString<char> asked;
    if (!manager.isNull()) {
        have = manager->getDatatypeName(getDatatypeID(id));
        asked = manager->getDatatypeName(wanted);
    }
    VESK_ASSERT_COND(false, "GET_DATATYPE_ID(T_VARIABLE_TYPE) == getDatatypeID(id)",
                     "access variable: \"" << getVariableName(id).getCString() << "\" of type: \""
                                           << have.getCString() << "\" with wrong type: \"" << asked.getCString()
                                           << "\".");
}

}  // namespace Control
}  // namespace VESK
