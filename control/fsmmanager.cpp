/*
 * Holds the loaded sets, their FSMs and the running instances, and answers queries by turning an
 * ID into a table position. A query with an unknown ID mostly ends in an invalid ID, an empty name
 * or a null pointer, so callers have to test the result. Loading is passed to FSMSetLoader, and
 * host functions are registered with one FSM or with a whole set. Instances are created, looked up
 * and removed under mInstanceLock, while update walks them without it. On destruction the
 * instances go first, then the FSMs, then the sets.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/exceptions/exception.h>
#include <vesk/common/io/stream.h>
#include <vesk/common/memory/checkednew.h>
#include <vesk/control/fsmmanager.h>
#include <vesk/control/instance/fsminstance.h>

#include "fsm/fsm.h"
#include "fsmset.h"
#include "gametime.h"
#include "load/fsmsetloader.h"
#include "systeminterface.h"

#include <cstdio>
#include <memory>

namespace VESK {
namespace Common {
// Emits the singleton's members for FSMManager in this translation unit. An explicit instantiation
// has to stand in a namespace that encloses the template, hence the separate Common block.
template class Singleton<Control::FSMManager>;
}  // namespace Common

namespace Control {

using Common::BasicString;
using Common::GetIDWrapperValue;
using Common::SharedPtr;
using Common::Reflection::Datatype::DatatypeID;
using Common::Reflection::Function::FunctionDeclarationManager;
using Common::Reflection::Function::FunctionID;

// These are default-constructed, so they equal the `FSMSetID()`, `FSMEventID()` and similar values
// that the methods below return on failure and compare against.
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
    // If several names hold the same ID, the first one met in table order is the answer.
    for (typename Common::Container::StringLookUp<ID>::const_iterator it = table.begin(); it != table.end(); ++it) {
        if (it->second == id) {
            return it->first;
        }
    }
    return BasicString<char>();
}

// getFunctionDeclarations returns a reference, so its null answer needs an object that outlives
// the call.
SharedPtr<FunctionDeclarationManager> const gNoDeclarationsPointer;

}  // namespace

// mNoDeclarations and mNoFunctions stay empty and are what getFunctionIterator and
// getRequiredFunctionsOfFSM fall back on for an unknown ID. As members they live as long as the
// manager, which the returned reference to mNoFunctions depends on.
FSMManager::FSMManager(SharedPtr<Common::Memory::Allocator> const& allocator)
    : mFSMSetIDs(allocator),
      mFSMs(allocator),
      mFSMSets(allocator),
      mInstances(allocator),
      mInstanceLock(4000),
      mNoDeclarations(Common::Memory::checkedNew(new (allocator) FunctionDeclarationManager(BasicString<char>()))),
      mNoFunctions(allocator),
      mStateBudget(DEFAULT_STATE_BUDGET),
      mSubFSMTableBudget(DEFAULT_SUBFSM_TABLE_BUDGET) {}

// Instances still alive are reported per root FSM and then deleted. With three left of an FSM
// named Door the report reads "FSMType: Door has still: 3 instances." The report needs the FSMs'
// names, so it has to be built before they are deleted. Instances are deleted here without asking
// retireWhenIdle, so none may be in the middle of a call.
FSMManager::~FSMManager() {
    if (mInstances.size() > 0) {
        Common::Container::Vector<uint32_t> counts(getAllocatorOrTemp());
        counts.resize(mFSMs.size(), 0);
        for (auto it = mInstances.begin(); it != mInstances.end(); ++it) {
            uint32_t const root = GetIDWrapperValue((*it)->getRootFSM());
            // An instance whose root lies outside the table is left out of the report but is still
            // deleted below.
            if (root < counts.size()) {
                ++counts[root];
            }
        }
        BasicString<char> report;
        for (uint32_t fsm = 0; fsm < counts.size(); ++fsm) {
            if (counts[fsm] > 0) {
                char count[16];
                std::snprintf(count, sizeof(count), "%u", counts[fsm]);
                report += "FSMType: " + mFSMs[fsm]->getName() + " has still: " + count + " instances.\n";
            }
        }
        VESK_ASSERT_ALWAYS(report);
        for (uint32_t id = mInstances.getFirstValidID(); id < mInstances.getCapacity();
             id = mInstances.nextValidID(id)) {
            FSMInstance* instance = mInstances.get(id);
            // The slot is emptied before the delete, so the table holds no pointer to an instance
            // whose destructor is running. The walk then goes on from the emptied slot's number.
            mInstances.remove(id);
            delete instance;
        }
    }
    for (FSM* fsm : mFSMs) {
        delete fsm;
    }
    mFSMs.clear();
    for (FSMSet* set : mFSMSets) {
        delete set;
    }
    mFSMSets.clear();
}

// Exceptions are thrown as pointers here, so the handler owns the one it catches: it reads the
// message first and then deletes it. The stream overload has no handler, so a caller using it
// directly has to catch failures itself.
FSMSetID FSMManager::loadFSMSet(BasicString<char> const& fileName) {
    try {
        SharedPtr<Common::IO::Stream> stream = SystemInterface::openReadStream(fileName);
        FSMSetID const set = loadFSMSet(stream.get());
        stream->close();
        return set;
    } catch (Common::Exceptions::Exception* failure) {
        VESK_ASSERT_ALWAYS("Failed to load fsm set '" << fileName << "' because of: " << failure->mMessage);
        delete failure;
        return InvalidFSMSetID;
    }
}

FSMSetID FSMManager::loadFSMSet(Common::IO::Stream* stream) {
    return FSMSetLoader(*this).load(stream);
}


FSMEventID FSMManager::createEventID(BasicString<char> const& name, FSMSetID setID) {
    VESK_ASSERT(setID != FSMSetID(), "invalid fsmSetID");
    FSMSet* set = findSet(setID);
    if (set == nullptr) {
        return FSMEventID();
    }
    Common::Container::StringLookUp<FSMEventID>::const_iterator found = set->mEventIDs.find(name);
    if (found != set->mEventIDs.end()) {
        return found->second;
    }
    // The next ID is the current number of names, so a third event gets 2, and asking for it again
    // finds 2. The size has to be read before `mEventIDs[name]` adds the entry, and the numbering
    // holds only while no entry is removed.
    FSMEventID const id(static_cast<uint32_t>(set->mEventIDs.size()));
    set->mEventIDs[name] = id;
    return id;
}

// A set's ID value is its position in mFSMSets. A value beyond the table gives null, which each
// caller here turns into its own empty result.
FSMSet* FSMManager::findSet(FSMSetID set) const {
    uint32_t const index = GetIDWrapperValue(set);
    return index < mFSMSets.size() ? mFSMSets[index] : nullptr;
}

FSMSetID FSMManager::getFSMSetID(BasicString<char> const& name) const {
    return findID(mFSMSetIDs, name);
}

FSMSetID FSMManager::getFSMSetID(FSMID fsmID) const {
    FSM const* fsm = getFSM(fsmID);
    // The null case is handled again in the return, so a caller still gets the invalid ID if
    // execution continues past the assertion.
    VESK_ASSERT_COND(fsm != nullptr, "GetIDWrapperValue(fsmID) < mFSMs.size()",
                     "try to get FSMSetID of an invalid fsmID");
    return fsm == nullptr ? FSMSetID() : fsm->mFSMSetID;
}

// When a later set has taken over the name, the table no longer holds the earlier set's ID, so
// that set gets an empty name here although it is still loaded. FSM::getSetName keeps the name it
// was loaded with.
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

BasicString<char> FSMManager::getFSMName(FSMID fsmID) const {
    FSM const* fsm = getFSM(fsmID);
    VESK_ASSERT_COND(fsm != nullptr, "fsm", "Cannot get the name for an invalid fsm id: " << GetIDWrapperValue(fsmID));
    return fsm == nullptr ? BasicString<char>() : fsm->getName();
}

BasicString<char> FSMManager::getStateName(FSMID fsmID, FSMStateID state) const {
    FSM const* fsm = getFSM(fsmID);
    return fsm == nullptr ? BasicString<char>() : fsm->getStateName(state);
}

FSMVarID FSMManager::getVariableID(FSMID fsmID, BasicString<char> const& name) const {
    FSM const* fsm = getFSM(fsmID);
    return fsm == nullptr ? FSMVarID() : fsm->mMemory.getID(name);
}

// The handle itself carries the ID of its FSM, so no other argument is needed; it is read only
// after isValid has passed.
BasicString<char> FSMManager::getVariableName(FSMVarID fsmVarID) const {
    VESK_ASSERT(fsmVarID.isValid(), "invalid fsmVarID");
    FSM const* fsm = fsmVarID.isValid() ? getFSM(fsmVarID.getFSMID()) : nullptr;
    return fsm == nullptr ? BasicString<char>() : fsm->getVariableName(fsmVarID);
}

DatatypeID FSMManager::getVariableDatatypeID(FSMVarID fsmVarID) const {
    FSM const* fsm = getFSM(fsmVarID.getFSMID());
    return fsm == nullptr ? DatatypeID() : fsm->mMemory.getDatatypeID(fsmVarID);
}

FSMVariableIterator FSMManager::getVariableIterator(FSMID fsmID) const {
    FSM const* fsm = getFSM(fsmID);
    return FSMVariableIterator(fsm == nullptr ? nullptr : &fsm->mMemory);
}

Common::Container::Vector<FunctionID> const& FSMManager::getRequiredFunctionsOfFSM(FSMID fsmID) const {
    FSM const* fsm = getFSM(fsmID);
    return fsm == nullptr ? mNoFunctions : fsm->mFunctionRegistrar.getRequiredFunctions();
}

FSMFunctionRegistrar* FSMManager::getDefaultFunctions(FSMID fsmID) const {
    FSM* fsm = getFSM(fsmID);
    return fsm == nullptr ? nullptr : &fsm->mFunctionRegistrar;
}

// An invalid `setID` selects the single FSM `fsmID`. With a valid one `fsmID` is ignored and the
// function goes to every FSM listed in the set.
FunctionID FSMManager::registerFunctionPieces(FSMID fsmID, FSMSetID setID, BasicString<char> const& name,
                                              Common::Reflection::Function::CFunction::Invoker invoker,
                                              Common::Reflection::Function::CFunction::Invoker resultInvoker,
                                              void const* function, unsigned int functionSize,
                                              DatatypeID const* signature, unsigned int signatureSize) {
    if (setID == FSMSetID()) {
        FSMFunctionRegistrar* registrar = getDefaultFunctions(fsmID);
        return registrar == nullptr ? FunctionID()
                                    : registrar->registerPlain(name, invoker, resultInvoker, function, functionSize,
                                                               signature, signatureSize);
    }
    FSMSet* set = findSet(setID);
    if (set == nullptr) {
        return FunctionID();
    }
    // Tested before the declaration is created, so that a null function leaves no declaration
    // behind in the set.
    if (function == nullptr) {
        VESK_ASSERT_ALWAYS("functionpointer is a zero pointer");  // as the registrars say it
        return FunctionID();
    }
    FunctionDeclarationManager::Signature fullSignature(getAllocatorOrTemp());
    fullSignature.assign(signature, signature + signatureSize);
    // Declaring in the set first gives a usable ID even when the set has no FSMs. The registrars
    // work over the set's declarations and take an existing one of the same name and signature, so
    // the loop attaches code to this declaration. The ID returned is the one from the last
    // registrar.
    FunctionID id = set->mFunctionDeclarations->createFunctionDeclaration(name, fullSignature);
    for (auto const& entry : set->mFSMIDs) {
        FSMFunctionRegistrar* registrar = getDefaultFunctions(entry.second);
        if (registrar != nullptr) {
            id = registrar->registerPlain(name, invoker, resultInvoker, function, functionSize, signature,
                                          signatureSize);
        }
    }
    return id;
}

// Unlike createEventID, this adds nothing: an unknown name gives the invalid ID.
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
    // Both an unknown set and a set without a declaration manager end up iterating the manager's
    // own empty one.
    if (record == nullptr || record->mFunctionDeclarations.isNull()) {
        return mNoDeclarations->getFunctionIterator();
    }
    return record->mFunctionDeclarations->getFunctionIterator();
}

// The lock covers only the lookup. The pointer is used after it is released, so the caller has to
// make sure the instance is not removed meanwhile.
FSMInstance* FSMManager::getFSMInstance(FSMInstanceID instance) {
    Common::Threading::SpinLockGuard guard(mInstanceLock);
    uint32_t const id = GetIDWrapperValue(instance);
    return mInstances.isValidID(id) ? mInstances.get(id) : nullptr;
}

FSMInstanceID FSMManager::instantiateFSM(FSMID fsm) {
    FSM const* definition = getFSM(fsm);
    if (definition == nullptr) {
        return InvalidFSMInstanceID;
    }
    char count[16];
    // The number counts the instances of all FSMs alive now, so default names can repeat: after
    // "Door (0)" and "Door (1)", removing the first makes the next one "Door (1)" again. Identify
    // an instance by its ID, not its name.
    std::snprintf(count, sizeof(count), "%u", mInstances.size());
    return instantiateFSM(fsm, definition->getName() + " (" + count + ")");
}

FSMInstanceID FSMManager::instantiateFSM(FSMID fsm, BasicString<char> const& name) {
    Common::Threading::SpinLockGuard guard(mInstanceLock);
    if (getFSM(fsm) == nullptr) {
        return InvalidFSMInstanceID;
    }
    // The unique_ptr keeps ownership until the table entry and the ID are both set, so an
    // exception from `add` still frees the instance. Since the ID is written under the lock,
    // getFSMInstance cannot hand out an instance that lacks it.
    std::unique_ptr<FSMInstance> instance(Common::Memory::checkedNew(new (getAllocatorOrTemp()) FSMInstance(fsm, name)));
    uint32_t const id = mInstances.add(instance.get());
    instance->mInstanceID = FSMInstanceID(id);
    instance.release();
    return FSMInstanceID(id);
}

// An ID that is not in the table is ignored. Lookup and removal share one lock, so of two threads
// removing the same instance only one gets to retire it. Retiring happens after the lock is
// released, so the instance's destructor does not run under it.
void FSMManager::removeFSMInstance(FSMInstanceID instance) {
    FSMInstance* removed = nullptr;
    {
        Common::Threading::SpinLockGuard guard(mInstanceLock);
        uint32_t const id = GetIDWrapperValue(instance);
        if (!mInstances.isValidID(id)) {
            return;
        }
        removed = mInstances.get(id);
        mInstances.remove(id);
    }
    retireInstance(removed);
}

// Either this call or the instance's running call does the delete, so the caller must not touch
// `removed` afterwards.
void FSMManager::retireInstance(FSMInstance* removed) {
    // A call of the instance at work (its host function, on any thread) destroys it at its end.
    if (removed->retireWhenIdle()) {
        delete removed;
    }
}

void FSMManager::update(Common::Platform::MilliSeconds gameTime) {
    // Atomic only so that readers see a whole value. A thread that then takes an instance's
    // lock sees it through that lock; a sequentially consistent store would cost a full
    // fence per update.
    gGameTime.store(gameTime, std::memory_order_relaxed);
    // Each slot is read afresh: host functions may create or remove instances meanwhile.
    for (uint32_t id = mInstances.getFirstValidID(); id < mInstances.getCapacity();
         id = mInstances.nextValidID(id)) {
        // mInstanceLock is not held, so host functions run from here can enter instantiateFSM and
        // removeFSMInstance, which take it. The next slot is looked up only after this call
        // returns: while slot 3 updates, a new instance in slot 5 is still reached in this pass,
        // but one in slot 1 waits for the next update.
        mInstances.get(id)->update(gameTime);
    }
}

// Moves the shared clock without updating any instance; getGametime returns whichever value this
// or update stored last.
void FSMManager::setGametime(Common::Platform::MilliSeconds gameTime) {
    gGameTime.store(gameTime);
}

Common::Platform::MilliSeconds FSMManager::getGametime() const {
    return gGameTime.load();
}

void FSMManager::holdOnNextBreakpoint() {}

}  // namespace Control
}  // namespace VESK
