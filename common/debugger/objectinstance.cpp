/*
 * Binds the variables declared by an ObjectType to addresses in one concrete object, so that a
 * debugger client can read, write and watch them by ID. Use follows a fixed order:
 * registerVariable() for every declared variable, then attach(), which refuses an incomplete set
 * and otherwise reports to the type, and the type connects a client that is already there. The
 * methods that read or write values assert attachment and find the variable in
 * mRegisteredVariables. Registering, unregistering and attaching take the module's tree lock; the
 * lookups and the watch list take no lock of their own.
 */
#include "debugger/idsetter.h"
#include "debugger/messageids.h"
#include "debugger/servermessage.h"
#include "debugger/treenode.h"

#include <vesk/common/debug/assert.h>
#include <vesk/common/debugger/debuggervariableaccessor.h>
#include <vesk/common/debugger/module.h>
#include <vesk/common/debugger/objectinstance.h>
#include <vesk/common/debugger/objecttype.h>
#include <vesk/common/debugger/variableinstance.h>
#include <vesk/common/debugger/variabletype.h>
#include <vesk/common/memory/checkednew.h>
#include <vesk/common/network/message/messagebuilder.h>
#include <vesk/common/network/message/messagereader.h>

#include <algorithm>
#include <mutex>

namespace VESK {
namespace Common {
namespace Debugger {

// A new instance has no ID, no bindings and no accessor. ObjectType::createObjectInstance() enters
// it in the tables and has its ID set; attach() makes the accessor.
ObjectInstance::ObjectInstance(BasicString<char> const& name, ObjectType* type)
    : mName(name),
      mType(type),
      mID(INVALID_OBJECT_INSTANCE_ID),
      mRegisteredVariables(NodeIDMap<VariableInstance>::allocator_type(getAllocatorOrTemp())),
      mWatchpointList(getAllocatorOrTemp()),
      mClientBreakpoint(false),
      mIsAttached(false),
      mClientConnected(nullptr),
      mStopInNextBreakpoint(false),
      mVariableAccessor(nullptr) {}

// The accessor was built on this instance, so it goes before the bindings. An instance that never
// attached has a null accessor, which delete ignores.
ObjectInstance::~ObjectInstance() {
    delete mVariableAccessor;
    for (auto it = mRegisteredVariables.begin(); it != mRegisteredVariables.end(); ++it) {
        delete it->second;
    }
}

// Reached from ObjectType::createObjectInstance(). mID starts as INVALID_OBJECT_INSTANCE_ID, which
// is how a first setting can be told from a second; that value is therefore not allowed as an ID.
void ObjectInstance::setID(uint32_t id) {
    setNodeIDOnce(mID, id, "Tried to set ObjectInstanceID for second time",
                  "Tried to set ObjectInstanceID with INVALID_OBJECT_INSTANCE_ID");
}

// Stores the address under the variable ID of the type, so one ID means the same variable in all
// instances of that type. Has to run before attach(), which counts the bindings. A null address or
// a name the type doesn't know gives false and leaves the map as it was.
bool ObjectInstance::registerVariable(BasicString<char> const& name, void* address) {
    std::lock_guard<Threading::Mutex> tree(mType->getModule()->treeLock());
    if (address == nullptr) {
        VESK_ASSERT_ALWAYS("Tried to register NULL pointer as variable");
        return false;
    }
    VESK_ASSERT_COND(!mIsAttached, "!mIsAttached", "");
    VariableType* variable = nullptr;
    if (!mType->getVariableType(name, variable)) {
        VESK_ASSERT_ALWAYS("Tried to registered variable (" << name.getCString() << ") that isn't known within ObjectType ("
                                                            << mType->getName().getCString() << ") of objectInstance ("
                                                            << mName.getCString() << ")");
        return false;
    }
    uint32_t const id = variable->getVariableTypeID();
    // Binding a name again is no failure: with "x" bound to address A, a second call with address
    // B returns true and A stays in use.
    if (mRegisteredVariables.find(id) != mRegisteredVariables.end()) {
        return true;  // the first binding stays
    }
    VariableInstance* binding = Memory::checkedNew(new (getAllocatorOrTemp()) VariableInstance(variable, address));
    // Nothing owns the binding until the map holds it. The insertion can throw when it allocates,
    // so the binding is deleted before the exception travels on.
    try {
        mRegisteredVariables[id] = binding;
    } catch (...) {
        delete binding;
        throw;
    }
    return true;
}

// Needs an attached instance, where registerVariable() needs an unattached one. The binding is
// deleted before erase(), because the map entry holds the pointer to it.
bool ObjectInstance::unregisterVariable(uint32_t id) {
    std::lock_guard<Threading::Mutex> tree(mType->getModule()->treeLock());
    VESK_ASSERT_COND(mIsAttached, "mIsAttached", "Tried to unregister variable to an unattached ObjectInstance");
    auto found = mRegisteredVariables.find(id);
    if (found == mRegisteredVariables.end()) {
        VESK_ASSERT_ALWAYS("Tried to unregister unknown variable (id: " << id << ") within ObjectInstance (name: "
                                                                        << mName.getCString() << ", id: " << mID
                                                                        << ")");
        return false;
    }
    delete found->second;
    mRegisteredVariables.erase(found);
    return true;
}

// Closes registration. The instance becomes attached only if its bindings match the type's
// variables in number; on a mismatch it returns with mIsAttached still false, and the type is not
// told.
void ObjectInstance::attach() {
    std::lock_guard<Threading::Mutex> tree(mType->getModule()->treeLock());
    VESK_ASSERT_COND(!mIsAttached, "!mIsAttached",
                     "Tried to attach an ObjectInstance (" << mName.getCString() << ") second time");
    uint32_t const declared = mType->getVariableCount();
    VESK_ASSERT_COND(mType->variableTablesAgree(), "mType->mVariableList.size() == mType->mVarNamesToVarIDs.size()",
                     "Lists of variables and corresponding variableName have different sizes");
    // The keys are variable IDs taken from the type, one entry for each, so equal counts mean
    // every declared variable is bound. With 5 declared and 3 bound, the text reports 5 - 3 = 2
    // missing.
    uint32_t const bound = static_cast<uint32_t>(mRegisteredVariables.size());
    if (bound < declared) {
        VESK_ASSERT_ALWAYS("Missing (" << declared - bound << ") Variables within ObjectInstance (" << mName.getCString()
                                       << ") that are known within ObjectType (" << mType->getName().getCString()
                                       << ")");
        return;
    }
    // Each branch subtracts the smaller count from the larger, so the unsigned difference can't
    // wrap: 4 bound and 3 declared give 1.
    if (bound > declared) {
        VESK_ASSERT_ALWAYS("More Varaibles (" << bound - declared << ") are registered within ObjectInstance ("
                                              << mName.getCString() << ") that Variables are known within ObjectType ("
                                              << mType->getName().getCString() << ")");
        return;
    }
    // Made after the counts have been checked, so a refused instance gets no accessor.
    if (mVariableAccessor == nullptr) {
        mVariableAccessor = Memory::checkedNew(new (getAllocatorOrTemp()) DebuggerVariableAccessor(this));
    }
    // The flag has to be set before the type is told: attachObjectInstance() asserts it, and so
    // does connectClient(), which may be called from there.
    mIsAttached = true;
    mType->attachObjectInstance(this);
}

// Asks the type, not the bindings. A name still resolves after unregisterVariable() has removed
// its binding here, so a true result doesn't prove that the variable can be read.
bool ObjectInstance::getVarID(uint32_t& out, BasicString<char> const& name) const {
    VESK_ASSERT_COND(mIsAttached, "mIsAttached", "Tried to get a variable ID of an unattached ObjectInstance");
    return mType->getVarID(out, name);
}

// Returns with the module's break area lock held, so each call needs a matching leaveBreakArea().
// The lock belongs to the module and is shared by all its instances.
void ObjectInstance::enterBreakArea() { mType->getModule()->breakAreaLock().lock(); }

void ObjectInstance::leaveBreakArea() { mType->getModule()->breakAreaLock().unlock(); }

// The type calls this from its own connectClient() for instances attached earlier, and from
// attachObjectInstance() for one that attaches while a client is present.
void ObjectInstance::connectClient(ClientInfo* client) {
    VESK_ASSERT_COND(mIsAttached, "mIsAttached",
                     "Tried to send ObjectInstanceRegistration of an unattached ObjectInstance");
    reportNewerClient("ObjectInstance", mClientConnected, client);
    mClientConnected = client;
    sendRegister();
}

void ObjectInstance::sendRegister() {
    VESK_ASSERT_COND(mIsAttached, "mIsAttached",
                     "Tried to send ObjectInstanceRegistration of an unattached ObjectInstance");
    Module* module = mType->getModule();
    // The order of the writes is the layout of the message. The module and type IDs place the
    // instance under a type that ObjectType::connectClient() announces before its instances.
    bool const sent = sendModuleMessage(*module, getAllocatorOrTemp(), [&](Network::Message::MessageBuilder& b) {
        b.write(static_cast<unsigned int>(MessageIDs::ObjectInstanceRegistration));
        b.write(static_cast<unsigned int>(module->getModuleID()));
        b.write(static_cast<unsigned int>(mType->getID()));
        b.write(mName);
        b.write(static_cast<unsigned int>(mID));
    });
    if (!sent) {
        VESK_ASSERT_ALWAYS("Couldn't send (late)bound message to client");
    }
}

// Drops the state that belongs to the client, namely the watches and the breakpoint flag. Bindings
// and attachment stay, so another client can connect later.
void ObjectInstance::disconnectClient() {
    VESK_ASSERT_COND(mIsAttached, "mIsAttached", "Tried to get disconnect client from an unattached ObjectInstance");
    reportNoClientToForget(mClientConnected);
    mClientConnected = nullptr;
    mWatchpointList.clear();
    mClientBreakpoint = false;
}

void ObjectInstance::checkAttached(char const* message) const {
    VESK_ASSERT_COND(mIsAttached, "mIsAttached", message);
}

// Returns null for an unknown ID without asserting, which leaves the reporting to the caller:
// getVariableData() asserts, while setVariableData() answers with a code.
VariableInstance* ObjectInstance::findVariable(uint32_t id) const {
    auto found = mRegisteredVariables.find(id);
    return found == mRegisteredVariables.end() ? nullptr : found->second;
}

// Fails quietly if the type doesn't know the name or if its ID has no binding here. In both cases
// out keeps its old value.
bool ObjectInstance::getVariableInstance(VariableInstance*& out, BasicString<char> const& name) {
    checkAttached("Tried to get variable value pointer of an unattached ObjectInstance");
    uint32_t id = 0;
    return mType->getVarID(id, name) && getVariableInstance(out, id);
}

bool ObjectInstance::getVariableInstance(VariableInstance*& out, uint32_t id) {
    checkAttached("Tried to get variable value pointer of an unattached ObjectInstance");
    VariableInstance* found = findVariable(id);
    if (found == nullptr) {
        return false;
    }
    out = found;
    return true;
}

// Gives the address of the storage itself, so writing through it changes the variable directly.
// Null means the name is unknown to the type or not bound here.
void* ObjectInstance::getVariableValuePointer(BasicString<char> const& name) {
    checkAttached("Tried to get variable value pointer of an unattached ObjectInstance");
    uint32_t id = 0;
    if (!mType->getVarID(id, name)) {
        VESK_ASSERT_ALWAYS("Tried to set value for unknown variable (name: " << name.getCString() << ")");
        return nullptr;
    }
    VariableInstance* variable = findVariable(id);
    if (variable == nullptr) {
        VESK_ASSERT_ALWAYS("Tried to set value for unknown variable (id: " << id << ")");
        return nullptr;
    }
    return variable->getStorage();
}

// The lookup comes before the first write, so an unknown ID leaves the builder unchanged.
bool ObjectInstance::getVariableData(Network::Message::MessageBuilder* builder, uint32_t id) {
    checkAttached("Tried to get variable data of an unattached ObjectInstance");
    VariableInstance* variable = findVariable(id);
    if (variable == nullptr) {
        VESK_ASSERT_ALWAYS("Tried to get data for unknown variable (" << id << ") within objectInstance ("
                                                                      << mName.getCString() << ")");
        return false;
    }
    variable->writeValueBlock(*builder);
    return true;
}

// Has three outcomes, so that the caller can tell an ID without a binding from a value the
// variable refused. For an unknown ID nothing is taken from the reader.
uint8_t ObjectInstance::setVariableData(Network::Message::MessageReader* reader, uint32_t id) {
    checkAttached("Tried to set variable data of an unattached ObjectInstance");
    VariableInstance* variable = findVariable(id);
    if (variable == nullptr) {
        return SET_VARIABLE_UNKNOWN;
    }
    return variable->setVariableData(reader) ? SET_VARIABLE_STORED : SET_VARIABLE_REFUSED;
}

// Keeps each ID in the list at most once. unregisterWatchedVariable() erases a single entry, so a
// duplicate would leave the watch on after it was removed.
bool ObjectInstance::registerWatchedVariable(uint32_t id) {
    checkAttached("Tried to register watched variable to an unattached ObjectInstance");
    VariableInstance* variable = findVariable(id);
    if (variable == nullptr) {
        VESK_ASSERT_ALWAYS("Tried to register watched variable for unknown variable (id: "
                           << id << ") within object (" << mName.getCString() << ")");
        return false;
    }
    if (isWatchedVariable(id)) {
        VESK_ASSERT_ALWAYS("Tried to set watch on already watched variable (name: "
                           << variable->getVariableType()->getName().getCString() << ") within object ("
                           << mName.getCString() << ")");
        return false;
    }
    mWatchpointList.push_back(id);
    return true;
}

bool ObjectInstance::unregisterWatchedVariable(uint32_t id) {
    checkAttached("Tried to unregister watched variable to an unattached ObjectInstance");
    VariableInstance* variable = findVariable(id);
    if (variable == nullptr) {
        VESK_ASSERT_ALWAYS("Tried to unregister watched variable for unknown variable (id: "
                           << id << ") within object (" << mName.getCString() << ")");
        return false;
    }
    if (!isWatchedVariable(id)) {
        VESK_ASSERT_ALWAYS("Tried to unset watch on not watched variable (name: "
                           << variable->getVariableType()->getName().getCString() << ") within object ("
                           << mName.getCString() << ")");
        return false;
    }
    // isWatchedVariable() gives only a yes or no, so the position is searched again. Erasing end()
    // would be undefined behaviour, hence the test before erase().
    auto iter = std::find(mWatchpointList.begin(), mWatchpointList.end(), id);
    if (iter == mWatchpointList.end()) {
        VESK_ASSERT_COND(false, "iter != mWatchpointList.end()", "Internal error: Can't find iterator to watched variable");
        return true;
    }
    mWatchpointList.erase(iter);
    return true;
}

bool ObjectInstance::isWatchedVariable(uint32_t id) {
    checkAttached("Tried to ask about existence of a watched variable of an unattached ObjectInstance");
    return std::find(mWatchpointList.begin(), mWatchpointList.end(), id) != mWatchpointList.end();
}

// The instance keeps ownership and deletes the accessor in its destructor, so callers must not
// delete it or use it longer than the instance.
DebuggerVariableAccessor* ObjectInstance::getVariableAccessor() {
    checkAttached("Tried to getVariableAccessor of an unattached ObjectInstance");
    return mVariableAccessor;
}

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK
