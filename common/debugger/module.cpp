/*
 * Holds one module's side of the debugger: tables from IDs to groups, types, instances and
 * variables, the top-level names, the breakpoint history and the one connected client. Breakpoint
 * types must be registered before attach; a top-level group may be created while a client is
 * connected and is then given that client. When a breakpoint holds, the module records a history
 * entry, reports it to the client and then waits in the server. mLock guards the module's own
 * state, while creating a top-level group takes the server's lock; sendMessage takes both.
 */
#include "debugger/messageids.h"
#include "debugger/rpchelper.h"
#include "debugger/servermessage.h"
#include "debugger/treenode.h"

#include <vesk/common/debug/assert.h>
#include <vesk/common/debugger/breakpointtype.h>
#include <vesk/common/debugger/breakpointinstance.h>
#include <vesk/common/debugger/clientinfo.h>
#include <vesk/common/debugger/historyentry.h>
#include <vesk/common/debugger/historylist.h>
#include <vesk/common/debugger/module.h>
#include <vesk/common/debugger/objectgroup.h>
#include <vesk/common/debugger/objectinstance.h>
#include <vesk/common/debugger/server.h>
#include <vesk/common/memory/checkednew.h>
#include <vesk/common/memory/memorystream.h>
#include <vesk/common/network/message/messagebuilder.h>

#include <mutex>

namespace VESK {
namespace Common {
namespace Debugger {

namespace {

// The object of `id` in `table`, when its slot is in use.
template <class T>
bool lookUp(Container::IDVector<T*> const& table, T*& out, uint32_t id) {
    // On false, out keeps the value it had, so a caller must test the result before using it.
    if (!table.isValidID(id)) {
        return false;
    }
    out = table.get(id);
    return true;
}

}  // namespace

Module::Module(BasicString<char> const& name, uint32_t version, uint32_t moduleID, Server* server,
               uint32_t maxHistoryLength)
    : mName(name),
      mVersion(version),
      mModuleID(moduleID),
      mServer(server),
      mClient(nullptr),
      mMaxHistoryLength(maxHistoryLength),
      mObjectGroups(getAllocatorOrTemp()),
      mObjectTypes(getAllocatorOrTemp()),
      mObjectInstances(getAllocatorOrTemp()),
      mBreakpointTypes(getAllocatorOrTemp()),
      mBreakpointInstances(getAllocatorOrTemp()),
      mVariableTypes(getAllocatorOrTemp()),
      mTopLevelGroups(NameMap::allocator_type(getAllocatorOrTemp())),
      mBreakpointTypeIDs(NameMap::allocator_type(getAllocatorOrTemp())),
      mHistoryList(Memory::checkedNew(new (getAllocatorOrTemp()) HistoryList(maxHistoryLength))),
      mHoldingGroupID(NO_HOLDING_GROUP),
      mFunctionRegistrar(getAllocatorOrTemp()),
      mAttached(false),
      mStopInNextBreakpoint(false) {
    // A length of 0 would make HistoryList::addEntry delete each entry as soon as it is added.
    // sendBreakpointState would then find an empty list and holdBreakpoint would fail before
    // waiting.
    VESK_ASSERT(maxHistoryLength > 0,
                "Tried to create Module with historyLength=0 -> debugger needs history to report holding breakpoints");
}

// Teardown goes from the top-level groups to the breakpoint types and the history, and only then
// checks what is left. Checking earlier would report nodes that the teardown itself still removes.
Module::~Module() {
    std::lock_guard<Threading::Mutex> guard(mLock);
    for (auto it = mTopLevelGroups.begin(); it != mTopLevelGroups.end(); ++it) {
        if (!mObjectGroups.isValidID(it->second)) {
            VESK_ASSERT_ALWAYS("Internal error: ObjectGroup (name "
                               << it->first.getCString() << ", id: " << it->second
                               << ") isn't known within Module (name " << mName.getCString() << ", version: "
                               << mVersion << ") during Module-Destructor");
            // A name whose ID is not in use is reported and passed over, so the groups after it
            // are still deleted.
            continue;
        }
        ObjectGroup* group = mObjectGroups.get(it->second);
        mObjectGroups.remove(it->second);
        delete group;
    }
    mTopLevelGroups.clear();
    for (auto it = mBreakpointTypes.begin(); it != mBreakpointTypes.end(); ++it) {
        delete *it;
    }
    mBreakpointTypes.clear();
    mBreakpointTypeIDs.clear();
    delete mHistoryList;
    mHistoryList = nullptr;

    struct Left {
        uint32_t count;
        char const* text;
    };
    // Object types, instances and variables are not removed by this destructor directly, so a
    // count above 0 means that some node never left its table. Two leftover groups, for example,
    // give "2 ObjectGroup IDs are still registered".
    Left const left[] = {{mObjectGroups.size(), " ObjectGroup IDs are still registered"},
                         {mObjectTypes.size(), " ObjectType IDs are still registered"},
                         {mObjectInstances.size(), " ObjectInstance IDs are still registered"},
                         {mBreakpointTypes.size(), " BreakpointType IDs are still registered"},
                         {mBreakpointInstances.size(), " BreakpointInstance IDs are still registered"},
                         {mVariableTypes.size(), " Variable IDs are still registered"}};
    for (Left const& table : left) {
        VESK_ASSERT_COND(table.count == 0, "", table.count << table.text);
    }
    ClientInfo const* client = mClient;
    // The client has to be disconnected before the module is destroyed.
    VESK_ASSERT_COND(client == nullptr, "",
                     "Client (" << client->ComputerName.getCString() << ", " << client->UserName.getCString()
                                << ") is still registered to this module (name " << mName.getCString()
                                << ", version: " << mVersion << ")");
}

void Module::attach() {
    std::lock_guard<Threading::Mutex> guard(mLock);
    mAttached = true;
}

bool Module::isAttached() const {
    std::lock_guard<Threading::Mutex> guard(mLock);
    return mAttached;
}

// Returns null, after an assertion, once the module is attached or when the name is taken. The
// lock spans the checks and the insertion, so two threads cannot both find the same name free.
BreakpointType* Module::registerBreakpointType(BasicString<char> const& name) {
    std::lock_guard<Threading::Mutex> guard(mLock);
    if (mAttached) {
        VESK_ASSERT_ALWAYS("Tried to register BreakpointType within module (" << mName.getCString()
                                                                               << ") after it was attached");
        return nullptr;
    }
    if (mBreakpointTypeIDs.find(name) != mBreakpointTypeIDs.end()) {
        VESK_ASSERT_ALWAYS("Tried to register BreakpointType ("
                           << name.getCString()
                           << ") that has the same name as another already registered BreakpointType within module (name "
                           << mName.getCString() << ", version: " << mVersion << ")");
        return nullptr;
    }
    BreakpointType* type = Memory::checkedNew(new (getAllocatorOrTemp()) BreakpointType(name, this));
    // The first callback files the ID under the name and the second gives it to the new type. The
    // lookup by name goes from name to ID to table, so the map and the table have to agree.
    return enterTreeNode(
        mBreakpointTypes, type, [&](uint32_t id) { mBreakpointTypeIDs[name] = id; },
        [](BreakpointType* made, uint32_t id) { made->setBreakpointTypeID(id); });
}

bool Module::getBreakpointType(BreakpointType*& out, BasicString<char> const& name) const {
    std::lock_guard<Threading::Mutex> guard(mLock);
    auto found = mBreakpointTypeIDs.find(name);
    if (found == mBreakpointTypeIDs.end()) {
        VESK_ASSERT_ALWAYS("Tried to get unknown BreakpointType (" << name.getCString() << ") within module (name "
                                                                  << mName.getCString() << ", version: " << mVersion
                                                                  << ")");
        return false;
    }
    // The name map holds only IDs; a name whose slot is not in use means that map and table have
    // drifted apart, and out is left untouched.
    if (!mBreakpointTypes.isValidID(found->second)) {
        VESK_ASSERT_ALWAYS("Internal error: BreakpointType (" << name.getCString() << ") is only known by name");
        return false;
    }
    out = mBreakpointTypes.get(found->second);
    return true;
}

// Changes to the tree are guarded by the server's lock, which is shared by the modules of that
// server, not by mLock.
Threading::Mutex& Module::treeLock() const { return mServer->mServerLock; }

Threading::Mutex& Module::breakAreaLock() const { return mServer->mBreakAreaLock; }

// Takes no lock itself; connectClient and disconnectClient call it with mLock held. The walk ends
// at the first name whose ID is not in use, so later groups are not visited. The visitor must not
// remove the group's entry from mTopLevelGroups, since the loop still needs that iterator.
template <class Visit>
void Module::forEachRootGroup(Visit visit) {
    for (auto it = mTopLevelGroups.begin(); it != mTopLevelGroups.end(); ++it) {
        if (!mObjectGroups.isValidID(it->second)) {
            VESK_ASSERT_ALWAYS("Internal error: Couldn't get registered ObjectGroup (name: " << it->first.getCString()
                                                                                              << ", id: " << it->second
                                                                                              << ")");
            return;
        }
        visit(mObjectGroups.get(it->second));
    }
}

ObjectGroup* Module::createObjectGroup(BasicString<char> const& name) {
    std::lock_guard<Threading::Mutex> tree(treeLock());
    if (mTopLevelGroups.find(name) != mTopLevelGroups.end()) {
        VESK_ASSERT_ALWAYS("Tried to register ObjectGroup (" << name.getCString()
                                                             << ") that has the same name as another ObjectGroup within module ("
                                                             << mName.getCString() << ")");
        return nullptr;
    }
    // The null parent makes this a top-level group, and names need to be unique only among those
    // here.
    ObjectGroup* group = ObjectGroup::make(name, nullptr, this, getAllocatorOrTemp(), mTopLevelGroups);
    // connectClient walks just the groups that exist at that moment, so a group made afterwards
    // has to be given the client here.
    if (isClientConnected()) {
        group->connectClient(mClient);
    }
    return group;
}

bool Module::getObjectGroup(ObjectGroup*& out, BasicString<char> const& name) const {
    auto found = mTopLevelGroups.find(name);
    if (found == mTopLevelGroups.end()) {
        VESK_ASSERT_ALWAYS("Module (name " << mName.getCString() << ", version: " << mVersion
                                           << ") tried to get unknown objectGroup (" << name.getCString() << ")");
        return false;
    }
    return lookUp(mObjectGroups, out, found->second);
}

// These lookups by ID report a miss only through the result, whereas the lookups by name also
// raise an assertion.
bool Module::getBreakpointType(BreakpointType*& out, uint32_t id) const { return lookUp(mBreakpointTypes, out, id); }
bool Module::getObjectGroup(ObjectGroup*& out, uint32_t id) const { return lookUp(mObjectGroups, out, id); }
bool Module::getObjectType(ObjectType*& out, uint32_t id) const { return lookUp(mObjectTypes, out, id); }
bool Module::getObjectInstance(ObjectInstance*& out, uint32_t id) const { return lookUp(mObjectInstances, out, id); }
bool Module::getBreakpointInstance(BreakpointInstance*& out, uint32_t id) const {
    return lookUp(mBreakpointInstances, out, id);
}
bool Module::getVariableType(VariableType*& out, uint32_t id) const { return lookUp(mVariableTypes, out, id); }

bool Module::isBreakpointHolding() const {
    std::lock_guard<Threading::Mutex> guard(mLock);
    return mHoldingGroupID != NO_HOLDING_GROUP;
}

// True when this module holds or when its server reports a hold. isBreakpointHolding has released
// mLock by the time the server is asked.
bool Module::isBreakpointActivated() const {
    return isBreakpointHolding() || (mServer != nullptr && mServer->isBreakpointHolding());
}

void Module::stopInNextBreakpoint() {
    std::lock_guard<Threading::Mutex> guard(mLock);
    mStopInNextBreakpoint = true;
}

// Without a client nothing is recorded or sent: an inactive breakpoint counts as success, an
// active one as an error. With a client, the history entry, the message and the wait follow in
// that order, and a failure in either of the first two returns false without waiting.
bool Module::holdBreakpoint(ObjectInstance* instance, ObjectGroup* group, BreakpointInstance* breakpoint) {
    // A unique_lock is used because the lock is given up in the middle. addHistoryEntry and
    // sendBreakpointState lock mLock again on this thread, which needs a mutex that its owner may
    // lock repeatedly.
    std::unique_lock<Threading::Mutex> guard(mLock);
    if (mClient == nullptr) {
        if (breakpoint->isActive()) {
            VESK_ASSERT_ALWAYS("Breakpoint becomes holding but no client is connected (internal error)");
            return false;
        }
        return true;
    }
    // This must come before the report, because sendBreakpointState sends the newest entry of the
    // instance's history.
    if (!addHistoryEntry(breakpoint, instance)) {
        VESK_ASSERT_ALWAYS("Couldn't write history entry during BreakpointActivation");
        return false;
    }
    if (!sendBreakpointState(instance)) {
        VESK_ASSERT_ALWAYS("Couldn't report to client that module has holding breakpoint");
        return false;
    }
    // Set before the lock is released, so that isBreakpointHolding answers true to other threads
    // during the wait. The earlier failure returns never reach this line and leave the module
    // marked as not holding.
    mHoldingGroupID = group->getID();
    // The server thread serves the module while the thread waits.
    guard.unlock();
    bool const held = mServer->holdBreakpoint(this, breakpoint, instance);
    guard.lock();
    mHoldingGroupID = NO_HOLDING_GROUP;
    return held;
}

bool Module::addHistoryEntry(BreakpointInstance* breakpoint, ObjectInstance* instance) {
    std::lock_guard<Threading::Mutex> guard(mLock);
    HistoryEntry* entry = Memory::checkedNew(new (getAllocatorOrTemp()) HistoryEntry(
        breakpoint, instance, mServer->getGameTime(), Server::getSystemTime()));
    // Ownership passes to the history list, which deletes the entry even when adding it throws, so
    // no cleanup is needed here. Failure shows as an exception; the method itself only returns
    // true.
    mHistoryList->addEntry(instance->getID(), entry);
    return true;
}

bool Module::sendBreakpointState(ObjectInstance* instance) {
    std::lock_guard<Threading::Mutex> guard(mLock);
    if (mClient == nullptr) {
        VESK_ASSERT_ALWAYS("Module is sending BreakpointState but no client is connected to this module (name "
                           << mName.getCString() << ", version: " << mVersion << ")");
        return false;
    }
    HistoryList::EntryList const* entries = mHistoryList->getEntries(instance->getID());
    // Both cases are possible: null when the instance never had an entry, and an empty list when
    // trimming removed the last one.
    if (entries == nullptr || entries->empty()) {
        VESK_ASSERT_ALWAYS("Can't get HistoryEntry for Object (" << instance->getName().getCString()
                                                                 << ") -> can't report breakpoint state");
        return false;
    }
    // addEntry appends at the back and trims at the front, so the last entry is the latest hit.
    // mLock stays held while it is written, which keeps addHistoryEntry on another thread from
    // deleting it.
    HistoryEntry const* newest = entries->back();
    // The body is the message ID, the module ID and the instance ID, followed by what
    // HistoryEntry::write adds: both times, the breakpoint instance ID, the variable count and the
    // variables.
    return sendModuleMessage(*this, getAllocatorOrTemp(), [&](Network::Message::MessageBuilder& builder) {
        builder.write(static_cast<unsigned int>(MessageIDs::breakpointStateMessage));
        builder.write(static_cast<unsigned int>(mModuleID));
        builder.write(static_cast<unsigned int>(instance->getID()));
        newest->write(&builder);
    });
}

// A second client is refused and the first one stays; disconnectClient has to run in between.
void Module::connectClient(ClientInfo* client) {
    std::lock_guard<Threading::Mutex> guard(mLock);
    if (mClient != nullptr) {
        VESK_ASSERT_ALWAYS("Module connected to new Client without disconnecting from old Client");
        return;
    }
    mClient = client;
    forEachRootGroup([client](ObjectGroup* group) { group->connectClient(client); });
}

void Module::disconnectClient() {
    std::lock_guard<Threading::Mutex> guard(mLock);
    // The groups are told while mClient is still set; the pointer is cleared only after the walk.
    forEachRootGroup([](ObjectGroup* group) { group->disconnectClient(); });
    mClient = nullptr;
}

ClientInfo* Module::getClient() const {
    std::lock_guard<Threading::Mutex> guard(mLock);
    return mClient;
}

void Module::writeBreakpointTypes(Network::Message::MessageBuilder& builder) const {
    std::lock_guard<Threading::Mutex> guard(mLock);
    // The count precedes the name and ID pairs: two types give 2, name, ID, name, ID. One lock
    // covers both the count and the loop, so no type can be registered between them.
    builder.write(static_cast<unsigned int>(mBreakpointTypes.size()));
    for (auto it = mBreakpointTypes.begin(); it != mBreakpointTypes.end(); ++it) {
        builder.write((*it)->getName());
        builder.write(static_cast<unsigned int>((*it)->getID()));
    }
}

// The caller gives up the stream with this call. It is deleted here when no client is connected or
// the server refuses it; after a successful send it is left to the server.
bool Module::sendMessage(Memory::MemoryStream* stream) {
    // The server lock first: the server thread takes module locks while it holds it.
    std::lock_guard<Threading::Mutex> serverGuard(mServer->mServerLock);
    std::lock_guard<Threading::Mutex> guard(mLock);
    ClientInfo* client = mClient;
    if (client == nullptr) {
        VESK_ASSERT_COND(false, "isClientConnected()",
                         "Tried to send message but no Client is connected (use isClientConnected() to check before "
                         "sending)");
        delete stream;
        return false;
    }
    if (!mServer->sendMessage(client->connectionID, stream)) {
        // A client over its byte limit is being dropped: its lost messages are no fault of ours.
        bool const overLimit = mServer->isClientOverLimit(client->connectionID);
        VESK_ASSERT_COND(overLimit, "", "Couldn't send breakpoint state message to client");
        delete stream;
        // True here does not mean delivery: for a client over its limit the stream has just been
        // deleted, and the caller carries on as after a normal send.
        return overLimit;
    }
    return true;
}

bool Module::findRPC(BasicString<char> const& name, Reflection::Function::FunctionID& id,
                     Reflection::Function::FunctionRegistrar*& registrar) {
    // Searches this module's own registrar. The text identifies the module by name and version, so
    // a module "Demo" of version 2 is passed as "Module ( Demo, 2 )".
    return findRegisteredRPC(mFunctionRegistrar, name,
                             "Module ( " + mName + ", " + BasicString<char>(mVersion) + " )", id, registrar);
}

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK
