#include <vesk/common/debug/assert.h>
#include <vesk/common/memory/checkednew.h>
#include <vesk/control/fsmmanager.h>

#include "fsmset.h"
#include "gametime.h"

namespace VESK {
namespace Common {
template class Singleton<Control::FSMManager>;
}  // namespace Common

namespace Control {

using Common::BasicString;
using Common::GetIDWrapperValue;
using Common::SharedPtr;
using Common::Reflection::Function::FunctionDeclarationManager;

FSMID const FSMManager::InvalidFSMID;
FSMInstanceID const FSMManager::InvalidFSMInstanceID;
FSMEventID const FSMManager::InvalidFSMEventID;
FSMSetID const FSMManager::InvalidFSMSetID;
FSMVarID const FSMManager::InvalidFSMVarID;

namespace {

// The ID an ordered name table gives `name`, or the invalid ID.
template <class ID>
ID findID(Common::Container::StringLookUp<ID> const& table, BasicString<char> const& name) {
    typename Common::Container::StringLookUp<ID>::const_iterator found = table.find(name);
    return found == table.end() ? ID() : found->second;
}

// The name under which a table holds `id`, or an empty name. Tables are small and keyed by
// name, so a walk is cheaper than keeping a second index up to date.
template <class ID>
BasicString<char> findName(Common::Container::StringLookUp<ID> const& table, ID id) {
    for (typename Common::Container::StringLookUp<ID>::const_iterator it = table.begin(); it != table.end(); ++it) {
        if (it->second == id) {
            return it->first;
        }
    }
    return BasicString<char>();
}

SharedPtr<FunctionDeclarationManager> const gNoDeclarationsPointer;

}  // namespace

FSMManager::FSMManager(SharedPtr<Common::Memory::Allocator> const& allocator)
    : mFSMSetIDs(allocator),
      mFSMs(allocator),
      mFSMSets(allocator),
      mInstances(allocator),
      mInstanceLock(4000),
      mNoDeclarations(Common::Memory::checkedNew(new (allocator) FunctionDeclarationManager(BasicString<char>()))) {}

FSMManager::~FSMManager() {
    for (FSMSet* set : mFSMSets) {
        delete set;
    }
}

FSMSet const* FSMManager::findSet(FSMSetID set) const {
    uint32_t const index = GetIDWrapperValue(set);
    return index < mFSMSets.size() ? mFSMSets[index] : nullptr;
}

FSMSetID FSMManager::getFSMSetID(BasicString<char> const& name) const {
    return findID(mFSMSetIDs, name);
}

BasicString<char> FSMManager::getFSMSetName(FSMSetID fsmSetID) const {
    VESK_ASSERT(mFSMSets.size() > GetIDWrapperValue(fsmSetID), "invalid fsmSetID: " << GetIDWrapperValue(fsmSetID));
    return findName(mFSMSetIDs, fsmSetID);
}

Iterator<FSMSetID> FSMManager::getFSMSetIterator() const {
    return Iterator<FSMSetID>(mFSMSetIDs);
}

FSMID FSMManager::getFSMID(FSMSetID set, BasicString<char> const& name) const {
    FSMSet const* record = findSet(set);
    return record == nullptr ? FSMID() : findID(record->mFSMIDs, name);
}

Iterator<FSMID> FSMManager::getFSMIterator(FSMSetID set) const {
    FSMSet const* record = findSet(set);
    return record == nullptr ? Iterator<FSMID>() : Iterator<FSMID>(record->mFSMIDs);
}

FSMEventID FSMManager::getEventID(FSMSetID set, BasicString<char> const& name) const {
    FSMSet const* record = findSet(set);
    return record == nullptr ? FSMEventID() : findID(record->mEventIDs, name);
}

BasicString<char> FSMManager::getEventName(FSMSetID set, FSMEventID event) const {
    FSMSet const* record = findSet(set);
    return record == nullptr ? BasicString<char>() : findName(record->mEventIDs, event);
}

Iterator<FSMEventID> FSMManager::getEventIterator(FSMSetID set) const {
    FSMSet const* record = findSet(set);
    return record == nullptr ? Iterator<FSMEventID>() : Iterator<FSMEventID>(record->mEventIDs);
}

SharedPtr<FunctionDeclarationManager> const& FSMManager::getFunctionDeclarations(FSMSetID fsmSetID) const {
    VESK_ASSERT(fsmSetID != FSMSetID(), "invalid fsmSetID");
    FSMSet const* record = findSet(fsmSetID);
    return record == nullptr ? gNoDeclarationsPointer : record->mFunctionDeclarations;
}

FunctionDeclarationManager::FunctionIterator FSMManager::getFunctionIterator(FSMSetID set) const {
    FSMSet const* record = findSet(set);
    if (record == nullptr || record->mFunctionDeclarations.isNull()) {
        return mNoDeclarations->getFunctionIterator();
    }
    return record->mFunctionDeclarations->getFunctionIterator();
}

FSM* FSMManager::getFSM(FSMID fsm) const {
    uint32_t const index = GetIDWrapperValue(fsm);
    return index < mFSMs.size() ? mFSMs[index] : nullptr;
}

FSMInstance* FSMManager::getFSMInstance(FSMInstanceID instance) {
    Common::Threading::SpinLockGuard guard(mInstanceLock);
    uint32_t const id = GetIDWrapperValue(instance);
    return mInstances.isValidID(id) ? mInstances.get(id) : nullptr;
}

void FSMManager::update(Common::Platform::MilliSeconds gameTime) {
    gGameTime.store(gameTime);
}

void FSMManager::setGametime(Common::Platform::MilliSeconds gameTime) {
    gGameTime.store(gameTime);
}

Common::Platform::MilliSeconds FSMManager::getGametime() const {
    return gGameTime.load();
}

void FSMManager::holdOnNextBreakpoint() {}

}  // namespace Control
}  // namespace VESK
