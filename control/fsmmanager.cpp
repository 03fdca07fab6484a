#include <vesk/common/debug/assert.h>
#include <vesk/common/exceptions/exception.h>
#include <vesk/common/io/stream.h>
#include <vesk/common/memory/checkednew.h>
#include <vesk/common/parser/xml/xmlparser.h>
#include <vesk/common/parser/xml/xmltreereader.h>
#include <vesk/common/reflection/reflectioninterface.h>
#include <vesk/control/fsmmanager.h>
#include <vesk/control/instance/fsminstance.h>

#include "fsm/fsm.h"
#include "fsmset.h"
#include "gametime.h"
#include "load/fsmsetbudget.h"
#include "systeminterface.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace VESK {
namespace Common {
template class Singleton<Control::FSMManager>;
}  // namespace Common

namespace Control {

using Common::BasicString;
using Common::GetIDWrapperValue;
using Common::SharedPtr;
using Common::Parser::XML::XMLNodeElements;
using Common::Reflection::Datatype::DatatypeID;
using Common::Reflection::Function::FunctionDeclarationManager;
using Common::Reflection::Function::FunctionID;
namespace XMLTreeReader = Common::Parser::XML::XMLTreeReader;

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
      mNoDeclarations(Common::Memory::checkedNew(new (allocator) FunctionDeclarationManager(BasicString<char>()))),
      mNoFunctions(allocator),
      mStateBudget(DEFAULT_STATE_BUDGET),
      mSubFSMTableBudget(DEFAULT_SUBFSM_TABLE_BUDGET) {}

FSMManager::~FSMManager() {
    if (mInstances.size() > 0) {
        Common::Container::Vector<uint32_t> counts(getAllocatorOrTemp());
        counts.resize(mFSMs.size(), 0);
        for (auto it = mInstances.begin(); it != mInstances.end(); ++it) {
            uint32_t const root = GetIDWrapperValue((*it)->getRootFSM());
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
    std::unique_ptr<Common::Parser::XML::XMLParser> parser(
        Common::Memory::checkedNew(new (getAllocatorOrTemp()) Common::Parser::XML::XMLParser()));
    XMLNodeElements* root = parser->parseStream(stream);
    if (std::strcmp(root->name, "fsmset") != 0) {
        VESK_ASSERT_ALWAYS("Rootnode has to be a \"fsmset\" node. file: " << stream->getName());
        return InvalidFSMSetID;
    }
    char const* name = root->getAttributeString("name");
    if (name == nullptr) {
        XMLTreeReader::PrintTagNameError(root, "name");
        return InvalidFSMSetID;
    }
    unsigned int version = 0;
    if (!root->getAttributeUInt32(version, "version") || version == 0) {
        VESK_ASSERT_ALWAYS("imported file format version is too old. please install the current version of "
                           "veskControl Creator and reexport all config files");
    } else if (version >= 2) {
        VESK_ASSERT_ALWAYS("imported file format version is too new. please install the current version of "
                           "veskControl library");
    }
    // Refused whole before anything is made: a small file can name huge tables.
    if (!fitsLoadBudgets(root, name, FSMSetBudgets{mStateBudget, mSubFSMTableBudget})) {
        return InvalidFSMSetID;
    }
    FSMSetID const set(static_cast<uint32_t>(mFSMSets.size()));
    // The name is taken before the set is read: a reload re-points it, the old set stays.
    mFSMSetIDs[name] = set;
    return parseFSMSet(root, set, name) ? set : InvalidFSMSetID;
}

bool FSMManager::parseFSMSet(XMLNodeElements* root, FSMSetID setID, BasicString<char> const& name) {
    SharedPtr<Common::Memory::Allocator> const allocator = getAllocatorOrTemp();
    mFSMSets.push_back(nullptr);
    try {
        // Every set's declarations are named after this placeholder, not after the set.
        mFSMSets.back() = Common::Memory::checkedNew(new (allocator) FSMSet("invalidSet"));
    } catch (...) {
        mFSMSets.pop_back();
        throw;
    }
    FSMSet& set = *mFSMSets.back();
    set.mName = name;
    parseFunctionDeclarations(name, root, setID);
    for (XMLNodeElements* element = root->getNextElements("fsm"); element != nullptr;
         element = root->getNextElements("fsm")) {
        char const* fsmName = element->getAttributeString("name");
        if (fsmName == nullptr) {
            XMLTreeReader::PrintTagNameError(element, "name");
            return false;
        }
        if (set.mFSMIDs.find(fsmName) != set.mFSMIDs.end()) {
            VESK_ASSERT_ALWAYS("FSM has double declaration: " << fsmName);
            continue;
        }
        FSMID const id(static_cast<uint32_t>(mFSMs.size()));
        mFSMs.push_back(nullptr);
        bool parsed = false;
        try {
            set.mFSMIDs[fsmName] = id;
            mFSMs.back() = Common::Memory::checkedNew(new (allocator) FSM(fsmName, setID));
            mFSMs.back()->mID = id;
            parsed = mFSMs.back()->parse(element);
        } catch (...) {
            dropLastFSM(set, fsmName);
            throw;
        }
        if (!parsed) {
            // The set loads without it; the next FSM takes its ID.
            dropLastFSM(set, fsmName);
        }
    }
    return true;
}

void FSMManager::dropLastFSM(FSMSet& set, BasicString<char> const& name) {
    delete mFSMs.back();
    mFSMs.pop_back();
    set.mFSMIDs.erase(name);
}

bool FSMManager::parseFunctionDeclarations(BasicString<char> const& setName, XMLNodeElements* root,
                                           FSMSetID setID) {
    FSMSet* set = findSet(setID);
    VESK_ASSERT_COND(set != nullptr, "GetIDWrapperValue(setID) < mFSMSets.size()", "invalid setID");
    if (set == nullptr) {
        return false;
    }
    SharedPtr<Common::Reflection::Datatype::DatatypeManager> const& datatypes =
        Common::Reflection::ReflectionInterface::getDatatypeManager();
    XMLNodeElements* functions = nullptr;
    if (datatypes.isNull() || !XMLTreeReader::ReadNodeElementsReq(functions, root, "functions")) {
        return false;
    }
    for (XMLNodeElements* function = functions->getNextElements("function"); function != nullptr;
         function = functions->getNextElements("function")) {
        char const* name = nullptr;
        if (!function->getNextText(name, "name")) {
            XMLTreeReader::PrintTagNameError(function, "name");
            return false;
        }
        char const* returnType = nullptr;
        if (!function->getNextText(returnType, "returntype")) {
            XMLTreeReader::PrintTagNameError(function, "returntype");
            return false;
        }
        DatatypeID const returnTypeID = datatypes->getDatatypeID(returnType);
        VESK_ASSERT(returnTypeID != DatatypeID(), "unknown datatype: \"" << returnType
                                                                         << "\" as returntype of function \"" << name
                                                                         << "\" in fsmset: \"" << setName << "\"");
        FunctionDeclarationManager::Signature signature(getAllocatorOrTemp());
        signature.push_back(returnTypeID);
        XMLNodeElements* types = nullptr;
        if (!XMLTreeReader::ReadNodeElementsReq(types, function, "signature")) {
            return false;
        }
        char const* type = nullptr;
        while (types->getNextText(type, "type")) {
            DatatypeID const datatypeID = datatypes->getDatatypeID(type);
            VESK_ASSERT(datatypeID != DatatypeID(), "unknown datatype: \"" << type << "\" in signature of function \""
                                                                            << name << "\" in fsmset: \"" << setName
                                                                            << "\"");
            VESK_ASSERT_COND(datatypeID != Common::Reflection::Datatype::VOID_DATATYPE_ID,
                             "datatypeID != GET_DATATYPE_ID(void)",
                             "void is not a valid argumenttype. function \"" << name << "\" in fsmset: \""
                                                                             << setName << "\"");
            signature.push_back(datatypeID);
        }
        FunctionID const id = set->mFunctionDeclarations->createFunctionDeclaration(name, signature);
        // Integer32 and UnsignedInteger32 stand for each other: an existing declaration may
        // have been found with the other return type. It stays as it is.
        DatatypeID const existingReturnValueType = set->mFunctionDeclarations->getReturnValueType(id);
        VESK_ASSERT(existingReturnValueType == returnTypeID,
                    "function: \"" << name << "\" already exists with \""
                                   << datatypes->getDatatypeName(existingReturnValueType)
                                   << "\" as returnvalue type");
    }
    return true;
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
    FSMEventID const id(static_cast<uint32_t>(set->mEventIDs.size()));
    set->mEventIDs[name] = id;
    return id;
}

FSMSet* FSMManager::findSet(FSMSetID set) const {
    uint32_t const index = GetIDWrapperValue(set);
    return index < mFSMSets.size() ? mFSMSets[index] : nullptr;
}

FSMSetID FSMManager::getFSMSetID(BasicString<char> const& name) const {
    return findID(mFSMSetIDs, name);
}

FSMSetID FSMManager::getFSMSetID(FSMID fsmID) const {
    FSM const* fsm = getFSM(fsmID);
    VESK_ASSERT_COND(fsm != nullptr, "GetIDWrapperValue(fsmID) < mFSMs.size()",
                     "try to get FSMSetID of an invalid fsmID");
    return fsm == nullptr ? FSMSetID() : fsm->mFSMSetID;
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
    if (function == nullptr) {
        VESK_ASSERT_ALWAYS("functionpointer is a zero pointer");  // as the registrars say it
        return FunctionID();
    }
    FunctionDeclarationManager::Signature fullSignature(getAllocatorOrTemp());
    fullSignature.assign(signature, signature + signatureSize);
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

FSMInstanceID FSMManager::instantiateFSM(FSMID fsm) {
    FSM const* definition = getFSM(fsm);
    if (definition == nullptr) {
        return InvalidFSMInstanceID;
    }
    char count[16];
    std::snprintf(count, sizeof(count), "%u", mInstances.size());
    return instantiateFSM(fsm, definition->getName() + " (" + count + ")");
}

FSMInstanceID FSMManager::instantiateFSM(FSMID fsm, BasicString<char> const& name) {
    Common::Threading::SpinLockGuard guard(mInstanceLock);
    if (getFSM(fsm) == nullptr) {
        return InvalidFSMInstanceID;
    }
    std::unique_ptr<FSMInstance> instance(Common::Memory::checkedNew(new (getAllocatorOrTemp()) FSMInstance(fsm, name)));
    uint32_t const id = mInstances.add(instance.get());
    instance->mInstanceID = FSMInstanceID(id);
    instance.release();
    return FSMInstanceID(id);
}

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

void FSMManager::retireInstance(FSMInstance* removed) {
    // A call of the instance at work (its host function, on any thread) destroys it at its end.
    removed->mMutex.lock();
    bool const atWork = removed->mWorkDepth > 0;
    removed->mDestroyWhenIdle = atWork;
    removed->mMutex.unlock();
    if (!atWork) {
        delete removed;
    }
}

void FSMManager::update(Common::Platform::MilliSeconds gameTime) {
    gGameTime.store(gameTime);
    // Each slot is read afresh: host functions may create or remove instances meanwhile.
    for (uint32_t id = mInstances.getFirstValidID(); id < mInstances.getCapacity();
         id = mInstances.nextValidID(id)) {
        mInstances.get(id)->update(gameTime);
    }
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
