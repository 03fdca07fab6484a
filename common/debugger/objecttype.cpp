/*
 * Describes one kind of debuggable object, with its variable types, breakpoints and instances, and
 * announces them to a connected client. Variable types, breakpoints and the unique ID are entered
 * before attach() and instances are created after it, so the set of variables is fixed when an
 * instance binds them. Nodes are held both in maps here and in tables of the module, and the two
 * have to change together. Registering, creating and destroying take the module's tree lock;
 * connectClient(), disconnectClient() and attachObjectInstance() don't take it themselves.
 */
#include "debugger/idsetter.h"
#include "debugger/messageids.h"
#include "debugger/servermessage.h"
#include "debugger/treenode.h"

#include <vesk/common/debug/assert.h>
#include <vesk/common/debugger/breakpointinstance.h>
#include <vesk/common/debugger/breakpointtype.h>
#include <vesk/common/debugger/clientinfo.h>
#include <vesk/common/debugger/historylist.h>
#include <vesk/common/debugger/module.h>
#include <vesk/common/debugger/objectgroup.h>
#include <vesk/common/debugger/objectinstance.h>
#include <vesk/common/debugger/objecttype.h>
#include <vesk/common/debugger/variabletype.h>
#include <vesk/common/memory/checkednew.h>

#include <mutex>

namespace VESK {
namespace Common {
namespace Debugger {

// mID and mHoldingBreakpointID start at their invalid values. For the first this means that no ID
// has been set yet, for the second that no breakpoint is holding.
ObjectType::ObjectType(BasicString<char> const& name, ObjectGroup* group)
    : mName(name),
      mID(INVALID_OBJECT_TYPE_ID),
      mGroup(group),
      mUniqueID{0, 0, 0, 0},
      mBreakpoints(NodeIDMap<BreakpointInstance>::allocator_type(getAllocatorOrTemp())),
      mVariableList(NodeIDMap<VariableType>::allocator_type(getAllocatorOrTemp())),
      mObjectInstances(NodeIDMap<ObjectInstance>::allocator_type(getAllocatorOrTemp())),
      mVarNamesToVarIDs(NodeNameMap::allocator_type(getAllocatorOrTemp())),
      mHoldingBreakpointID(BreakpointInstance::INVALID_BREAKPOINT_INSTANCE_ID),
      mIsAttached(false),
      mClientConnected(nullptr) {}

// Tells the client first, while the type and its ID still exist. A type that never attached was
// not announced, and sendUnregister() asserts attachment, hence the test.
ObjectType::~ObjectType() {
    if (mIsAttached) {
        sendUnregister();
    }
    Module* module = getModule();
    deleteTreeNodes(module->mBreakpointInstances, mBreakpoints);
    // The instances' IDs go to the module's next instances, which must not be shown these
    // entries.
    for (auto const& instance : mObjectInstances) {
        module->mHistoryList->removeEntries(instance.first);
    }
    // Instances go before the variable types, because their bindings were built on pointers to
    // those types. The history loop above has to run earlier still, since it takes the IDs from
    // mObjectInstances.
    deleteTreeNodes(module->mObjectInstances, mObjectInstances);
    deleteTreeNodes(module->mVariableTypes, mVariableList);
    mVarNamesToVarIDs.clear();
}

// The module is reached through the group, and the destructor relies on this too, so group and
// module have to outlive the type.
Module* ObjectType::getModule() const { return mGroup->getModule(); }

// Takes effect once. mID starts as INVALID_OBJECT_TYPE_ID, so that value can't serve as a real ID.
void ObjectType::setID(uint32_t id) {
    setNodeIDOnce(mID, id, "Tried to set ObjectTypeID for second time",
                  "Tried to set ObjectTypeID with INVALID_OBJECT_TYPE_ID");
}

// Adds a variable to the type before it attaches. A name may occur once, because instances and
// clients of getVarID() resolve a variable by its name alone; a repeated name gives false and
// changes nothing.
bool ObjectType::registerVariableType(Network::Message::StreamIDs code, BasicString<char> const& name, bool readOnly) {
    std::lock_guard<Threading::Mutex> tree(getModule()->treeLock());
    VESK_ASSERT_COND(!mIsAttached, "!isAttached()", "Tried to register new VariableType to already attached ObjectType");
    if (mVarNamesToVarIDs.find(name) != mVarNamesToVarIDs.end()) {
        VESK_ASSERT_ALWAYS("Tired to registered already known VariableType (" << name.getCString()
                                                                                << ") within objectType ("
                                                                                << mName.getCString() << ")");
        return false;
    }
    // A code without a variable class has asserted in the factory; nothing is entered for it.
    VariableType* variable = VariableType::create(code, name, readOnly, getAllocatorOrTemp());
    if (variable == nullptr) {
        return false;
    }
    // The first callback enters the variable in both the name map and the ID map, the second gives
    // the variable its ID. The two maps have to stay the same size, which ObjectInstance::attach()
    // asserts.
    enterTreeNode(
        getModule()->mVariableTypes, variable,
        [&](uint32_t id) { enterNamedNode(mVarNamesToVarIDs, mVariableList, name, id, variable); },
        [](VariableType* made, uint32_t id) { made->setVariableTypeID(id); });
    return true;
}

// Creates a breakpoint of a type the module already knows and returns it, or null if the
// breakpoint type or a stored variable is unknown. The variables named in storedVariables have to
// be registered beforehand.
BreakpointInstance* ObjectType::registerBreakpointInstance(BasicString<char> const& breakpointTypeName,
                                                           BasicString<char> const& name,
                                                           NameList const* storedVariables) {
    std::lock_guard<Threading::Mutex> tree(getModule()->treeLock());
    VESK_ASSERT_COND(!mIsAttached, "!isAttached()",
                     "Tried to register new BreakpointInstance to already attached ObjectType");
    BreakpointType* breakpointType = nullptr;
    if (!getModule()->getBreakpointType(breakpointType, breakpointTypeName)) {
        VESK_ASSERT_ALWAYS("Tired to register Breakpoint (" << name.getCString() << ") that has an unknown BreakpointType ("
                                                            << breakpointTypeName.getCString() << ") within object ("
                                                            << mName.getCString() << ")");
        return nullptr;
    }
    NameList stored(getAllocatorOrTemp());
    if (storedVariables != nullptr) {
        // All names are checked before anything is created, so one unknown name refuses the whole
        // breakpoint. A null list skips the check and leaves stored empty.
        for (BasicString<char> const& variable : *storedVariables) {
            if (mVarNamesToVarIDs.find(variable) == mVarNamesToVarIDs.end()) {
                VESK_ASSERT_ALWAYS("Tried to create new BreakpointInstance ("
                                   << name.getCString() << ") with a storeVariable (" << variable.getCString()
                                   << ") that isn't known within this ObjectType (" << mName.getCString() << ")");
                return nullptr;
            }
        }
        stored = *storedVariables;
    }
    BreakpointInstance* breakpoint =
        Memory::checkedNew(new (getAllocatorOrTemp()) BreakpointInstance(name, breakpointType, this, stored));
    // The breakpoint goes into the module's table and into mBreakpoints under the same ID. The
    // type deletes it in its destructor, so the caller must not.
    return enterTreeNode(
        getModule()->mBreakpointInstances, breakpoint, [&](uint32_t id) { mBreakpoints[id] = breakpoint; },
        [](BreakpointInstance* made, uint32_t id) { made->setBreakpointInstanceID(id); });
}

// Has to come before attach(), because sendRegister() sends these words with the announcement of
// the type.
void ObjectType::setUniqueID(unsigned int a, unsigned int b, unsigned int c, unsigned int d) {
    // The server thread reads the words when it announces the type.
    std::lock_guard<Threading::Mutex> tree(getModule()->treeLock());
    VESK_ASSERT_COND(!mIsAttached, "!isAttached()", "Tried to set uniqueID to attached ObjectType");
    mUniqueID[0] = a;
    mUniqueID[1] = b;
    mUniqueID[2] = c;
    mUniqueID[3] = d;
}

// Takes no lock, unlike setUniqueID(), and returns the words in the order in which they were set.
void ObjectType::getUniqueID(unsigned int& a, unsigned int& b, unsigned int& c, unsigned int& d) const {
    a = mUniqueID[0];
    b = mUniqueID[1];
    c = mUniqueID[2];
    d = mUniqueID[3];
}

void ObjectType::attach() {
    std::lock_guard<Threading::Mutex> tree(getModule()->treeLock());
    VESK_ASSERT_COND(!mIsAttached, "!mIsAttached",
                     "Tried to attach an ObjectType (" << mName.getCString() << ") second time");
    // Set before the group is told, since connectClient() and sendRegister() assert this flag.
    mIsAttached = true;
    mGroup->attachObjectType(this);
}

// The new instance is known to the type and the module but not yet attached. The caller still has
// to bind every variable with registerVariable() and then call attach() on it. The type owns the
// instance; it ends with destroyObjectInstance() or with the type.
ObjectInstance* ObjectType::createObjectInstance(BasicString<char> const& name) {
    std::lock_guard<Threading::Mutex> tree(getModule()->treeLock());
    VESK_ASSERT_COND(mIsAttached, "isAttached()", "Tried to register new ObjectInstance to unattached ObjectType");
    ObjectInstance* instance = Memory::checkedNew(new (getAllocatorOrTemp()) ObjectInstance(name, this));
    return enterTreeNode(
        getModule()->mObjectInstances, instance, [&](uint32_t id) { mObjectInstances[id] = instance; },
        [](ObjectInstance* made, uint32_t id) { made->setID(id); });
}

bool ObjectType::destroyObjectInstance(uint32_t id) {
    std::lock_guard<Threading::Mutex> tree(getModule()->treeLock());
    auto found = mObjectInstances.find(id);
    if (found == mObjectInstances.end()) {
        VESK_ASSERT_ALWAYS("Tried to remove an unknown ObjectInstance (id: " << id << ") from ObjectType ("
                                                                             << mName.getCString() << ")");
        return false;
    }
    // Copied out of the map, because erase() below invalidates the iterator while the instance is
    // still to be deleted.
    ObjectInstance* instance = found->second;
    // An instance that never attached was not announced to a client, so there is nothing to take
    // back.
    if (instance->isAttached()) {
        reportUnregistrationObjectInstance(instance);
    }
    // Both tables drop the instance before it is deleted, so neither is left with a dangling
    // pointer.
    mObjectInstances.erase(found);
    getModule()->mObjectInstances.remove(id);
    // The ID goes to the module's next instance, which must not be shown these entries.
    getModule()->mHistoryList->removeEntries(id);
    delete instance;
    return true;
}

// Leaves out unchanged when the name is unknown, so the result has to be checked before out is
// used.
bool ObjectType::getVarID(uint32_t& out, BasicString<char> const& name) const {
    auto found = mVarNamesToVarIDs.find(name);
    if (found == mVarNamesToVarIDs.end()) {
        return false;
    }
    out = found->second;
    return true;
}

bool ObjectType::existsVariable(uint32_t id) const { return mVariableList.find(id) != mVariableList.end(); }

// Breakpoints have no name map, so this compares one after another. registerBreakpointInstance()
// accepts a repeated name, in which case the first one met is returned.
bool ObjectType::getBreakpoint(BreakpointInstance*& out, BasicString<char> const& name) const {
    for (auto it = mBreakpoints.begin(); it != mBreakpoints.end(); ++it) {
        if (it->second->getName() == name) {
            out = it->second;
            return true;
        }
    }
    return false;
}

bool ObjectType::getVariableType(BasicString<char> const& name, VariableType*& out) const {
    uint32_t id = 0;
    // An unknown name is turned into end(), so that it and an ID missing from mVariableList share
    // the failure path below.
    auto variable = getVarID(id, name) ? mVariableList.find(id) : mVariableList.end();
    if (variable == mVariableList.end()) {
        VESK_ASSERT_ALWAYS("Tried to get unknown VariableType (" << name.getCString() << ") within objectType ("
                                                                 << mName.getCString() << ")");
        return false;
    }
    out = variable->second;
    return true;
}

bool ObjectType::isBreakpointHolding() const {
    return mHoldingBreakpointID != BreakpointInstance::INVALID_BREAKPOINT_INSTANCE_ID;
}

// True if a breakpoint holds in this type or if the group reports one, so a false result covers
// both levels.
bool ObjectType::isBreakpointActivated() const { return isBreakpointHolding() || mGroup->isBreakpointActivated(); }

// Called by ObjectInstance::attach(), which holds the tree lock and has already set the instance's
// flag.
void ObjectType::attachObjectInstance(ObjectInstance* instance) {
    VESK_ASSERT_COND(mIsAttached, "isAttached()", "Tried to attach ObjectInstance to unattached ObjectType");
    VESK_ASSERT_COND(instance->isAttached(), "obj->isAttached()",
                     "Tried to attach ObjectInstance (" << instance->getName().getCString() << ") to ObjectType ("
                                                        << mName.getCString()
                                                        << ") that has no attach flag set to true");
    // Without a client nothing is sent now; connectClient() announces the instance when a client
    // arrives.
    if (mClientConnected != nullptr) {
        instance->connectClient(mClientConnected);
    }
}

// Lets one breakpoint at a time hold in this type. A call made while another one holds returns
// false at once and doesn't reach the group.
bool ObjectType::holdBreakpoint(ObjectInstance* instance, BreakpointInstance* breakpoint) {
    if (isBreakpointHolding()) {
        VESK_ASSERT_ALWAYS("Another BreakpointInstance is already holding (NOT holding additional BreakpointInstances)");
        return false;
    }
    // The ID is set for the length of the group's call, so isBreakpointHolding() answers true
    // during it. It is reset whether the group returns true or false.
    mHoldingBreakpointID = breakpoint->getID();
    bool const held = mGroup->holdBreakpointFromType(this, breakpoint, instance);
    mHoldingBreakpointID = BreakpointInstance::INVALID_BREAKPOINT_INSTANCE_ID;
    return held;
}

// Announces the type and then its instances. The order matters, because the message of an instance
// refers to the ID of its type.
void ObjectType::connectClient(ClientInfo* client) {
    VESK_ASSERT_COND(mIsAttached, "isAttached()", "Tried to connect not attached ObjectType to Client");
    reportNewerClient("ObjectType", mClientConnected, client);
    mClientConnected = client;
    bool const registered = sendRegister();
    VESK_ASSERT_COND(registered, "sendRegister()", "");
    for (auto it = mObjectInstances.begin(); it != mObjectInstances.end(); ++it) {
        // An unattached instance is passed over, since its connectClient() asserts attachment. It
        // gets the client later, through attachObjectInstance().
        if (it->second->isAttached()) {
            it->second->connectClient(client);
        }
    }
}

void ObjectType::disconnectClient() {
    VESK_ASSERT_COND(mIsAttached, "isAttached()", "Tried to disconnect not attached ObjectType from Client");
    reportNoClientToForget(mClientConnected);
    mClientConnected = nullptr;
    // What the client switched on ends with it; an inactive breakpoint keeps its condition for
    // the next client.
    for (auto it = mBreakpoints.begin(); it != mBreakpoints.end(); ++it) {
        if (it->second->isActive()) {
            it->second->setActive(false);
            it->second->removeCondition();
        }
    }
    // Matches the test in connectClient(): an instance that isn't attached was never given the
    // client, and its disconnectClient() would assert.
    for (auto it = mObjectInstances.begin(); it != mObjectInstances.end(); ++it) {
        if (it->second->isAttached()) {
            it->second->disconnectClient();
        }
    }
}

// Sends the complete description of the type in one message. With no client connected there is
// nothing to send, and that counts as success.
bool ObjectType::sendRegister() {
    VESK_ASSERT_COND(mIsAttached, "isAttached()", "Tried to register not attached ObjectType to Client");
    Module* module = getModule();
    if (!module->isClientConnected()) {
        return true;
    }
    bool const sent = sendModuleMessage(*module, getAllocatorOrTemp(), [&](Network::Message::MessageBuilder& b) {
        b.write(static_cast<unsigned int>(MessageIDs::objectTypeRegistration));
        b.write(static_cast<unsigned int>(module->getModuleID()));
        b.write(static_cast<unsigned int>(mGroup->getID()));
        b.write(mName);
        b.write(static_cast<unsigned int>(mID));
        for (unsigned int word : mUniqueID) {
            b.write(word);
        }
        // Each block starts with its count, so the reader knows where it ends. With 2 breakpoints
        // and 3 variables, this writes 2, then two groups of three values, then 3, then three
        // groups of four values.
        b.write(static_cast<unsigned int>(mBreakpoints.size()));
        for (auto it = mBreakpoints.begin(); it != mBreakpoints.end(); ++it) {
            b.write(static_cast<unsigned int>(it->second->getType()->getID()));
            b.write(it->second->getName());
            b.write(static_cast<unsigned int>(it->first));
        }
        b.write(static_cast<unsigned int>(mVariableList.size()));
        for (auto it = mVariableList.begin(); it != mVariableList.end(); ++it) {
            b.write(it->second->getStreamID());
            b.write(it->second->getName());
            b.write(static_cast<unsigned int>(it->first));
            b.write(it->second->isReadOnly());
        }
    });
    if (!sent) {
        VESK_ASSERT_ALWAYS("Couldn't send (late)bound message to client");
    }
    return sent;
}

// Shared by the removal of types and of instances, which differ only in message ID, node ID and
// assertion text. Returns true without a client, so false means that sending failed.
bool ObjectType::sendRemoval(uint32_t messageID, uint32_t id, char const* refusalText) {
    Module* module = getModule();
    if (!module->isClientConnected()) {
        return true;
    }
    bool const sent = sendModuleMessage(*module, getAllocatorOrTemp(), [&](Network::Message::MessageBuilder& b) {
        b.write(static_cast<unsigned int>(messageID));
        b.write(static_cast<unsigned int>(module->getModuleID()));
        b.write(static_cast<unsigned int>(id));
    });
    if (!sent) {
        VESK_ASSERT_ALWAYS(refusalText);
    }
    return sent;
}

bool ObjectType::sendUnregister() {
    VESK_ASSERT_COND(mIsAttached, "isAttached()", "Tried to unregister not attached ObjectType from Client");
    return sendRemoval(MessageIDs::objectTypeUnregistration, mID, "Couldn't unregister message to client");
}

// The result is dropped, so a failed send shows only in the assertion and destroyObjectInstance()
// goes on regardless. It has to run while the instance exists, because the ID is read from it.
void ObjectType::reportUnregistrationObjectInstance(ObjectInstance* instance) {
    sendRemoval(MessageIDs::reportUnregistrationObjectInstance, instance->getID(),
                "Couldn't send reportUnregistrationObjectInstance message to client");
}

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK
