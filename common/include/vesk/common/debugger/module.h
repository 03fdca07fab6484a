#ifndef VESK_COMMON_DEBUGGER_MODULE_H
#define VESK_COMMON_DEBUGGER_MODULE_H

#include <vesk/common/api.h>
#include <vesk/common/container/idvector.h>
#include <vesk/common/debugger/nodemaps.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/memory/stlallocator.h>
#include <vesk/common/reflection/function/functionid.h>
#include <vesk/common/reflection/function/functionregistrar.h>
#include <vesk/common/threading/mutex.h>
#include <vesk/common/utility/basicstring.h>

#include <atomic>
#include <cstdint>

namespace VESK {
namespace Common {
namespace Memory {
class MemoryStream;
}
namespace Network {
namespace Message {
class MessageBuilder;
}
}  // namespace Network
namespace Debugger {

class BreakpointInstance;
class BreakpointType;
class ClientInfo;
class HistoryList;
class ObjectGroup;
class ObjectInstance;
class ObjectType;
class Server;
class VariableType;

/// A named and versioned part of the host (one library, one game system) that a debugging
/// client connects to; it owns the host's debuggable objects of that part. At most one client
/// is connected to a module at a time.
///
///     Server* server = Server::getInstance();
///     Module* ai = server->createModule("AI", 1, 100);           // null: logged
///     BreakpointType* attack = ai->registerBreakpointType("Attack");
///     ObjectGroup* units = ai->createObjectGroup("Units");       // the object tree
///     ...
///     ai->attach();                                              // clients may connect now
///     ...
///     server->destroyModule(ai);                                 // or left to the server
///
/// Made and owned by the Server (createModule); the server deletes the modules still
/// registered at the end of a run and when it is destroyed, so the host's pointers are invalid
/// afterwards. Its objects come from the server's allocator.
///
/// The module ID is the module's slot in the server's module table; the breakpoint types, object
/// groups, object types, object instances, breakpoint instances and variable types take IDs
/// from tables of their own in the module, each counting from 0, a freed ID handed out again
/// (the last freed first). The module owns its root groups and deletes them (and with them the
/// whole tree) when it is deleted.
///
/// Threads: the operations below take the module lock (re-entrant) unless they say otherwise.
/// Lock order: the server lock before the module lock, never the other way round. Every
/// operation of the object tree that makes, attaches, destroys, binds or unbinds takes the
/// server lock for its whole run, so the server thread never walks a half-made tree.
///
/// Failures are assertions (source `common/debugger/module`), after which the module keeps its
/// state; each operation's text is given with it.
class VESKCOMMON_API Module : public Memory::MemoryManaged {
public:
    /// The holding group ID while no breakpoint of the module holds.
    static constexpr uint32_t NO_HOLDING_GROUP = 0xFFFFFFFFu;

    /// Called by Server::createModule only. `name` ([in], copied), `version` and `moduleID` are
    /// fixed for life; `server` ([in]) outlives the module; `maxHistoryLength`: the most
    /// history entries kept per object instance, above 0 (0 raises "maxHistoryLength > 0" /
    /// "Tried to create Module with historyLength=0 -> debugger needs history to report
    /// holding breakpoints").
    Module(BasicString<char> const& name, uint32_t version, uint32_t moduleID, Server* server,
           uint32_t maxHistoryLength);
    /// Deletes the root groups in name order (with their sub-groups, types and instances; a name
    /// without its group raises "Internal error: ObjectGroup (name <name>, id: <id>) isn't known
    /// within Module (name <module>, version: <version>) during Module-Destructor"), then the
    /// breakpoint types, and checks that nothing is left: each table that still
    /// holds IDs raises "<count> ObjectGroup IDs are still registered" (ObjectType,
    /// ObjectInstance, BreakpointType, BreakpointInstance, Variable likewise), and a connected
    /// client raises "Client (<computer>, <user>) is still registered to this module (name
    /// <name>, version: <version>)".
    ~Module() override;

    Module(Module const&) = delete;
    Module& operator=(Module const&) = delete;

    BasicString<char> const& getName() const { return mName; }
    uint32_t const& getVersion() const { return mVersion; }
    uint32_t const& getModuleID() const { return mModuleID; }
    /// The most history entries kept per object instance.
    uint32_t getMaxHistoryLength() const { return mMaxHistoryLength; }

    /// Ends the registration of breakpoint types: clients may connect from now on.
    void attach();
    bool isAttached() const;

    /// Whether a client is connected. Takes no lock: a host thread that acts on the answer
    /// holds the server lock or accepts that it may change at once.
    bool isClientConnected() const { return mClient.load() != nullptr; }

    /// A new breakpoint type `name` ([in]) with the next free ID, owned by the module. Null
    /// after attach ("Tried to register BreakpointType within module (<module>) after it was
    /// attached") or for a name already registered ("Tried to register BreakpointType
    /// (<name>) that has the same name as another already registered BreakpointType within
    /// module (name <module>, version: <version>)").
    BreakpointType* registerBreakpointType(BasicString<char> const& name);
    /// The breakpoint type `name` ([in]) into `out` ([out]): true. An unknown name raises
    /// "Tried to get unknown BreakpointType (<name>) within module (name <module>, version:
    /// <version>)" and answers false, `out` unchanged.
    bool getBreakpointType(BreakpointType*& out, BasicString<char> const& name) const;

    /// A new root group `name` ([in], copied) with the next free group ID, owned by the module;
    /// announced at once to a connected client. Null for a name already used by a root group
    /// ("Tried to register ObjectGroup (<name>) that has the same name as another ObjectGroup
    /// within module (<module>)"). Takes the server lock.
    ObjectGroup* createObjectGroup(BasicString<char> const& name);
    /// The root group `name` ([in]) into `out` ([out]): true. An unknown name raises "Module
    /// (name <module>, version: <version>) tried to get unknown objectGroup (<name>)" and
    /// answers false, `out` unchanged. No lock.
    bool getObjectGroup(ObjectGroup*& out, BasicString<char> const& name) const;

    /// The object with `id` of its kind into `out` ([out]): true when `id` names a used slot,
    /// else false without a message (`out` unchanged). No lock.
    bool getBreakpointType(BreakpointType*& out, uint32_t id) const;
    bool getObjectGroup(ObjectGroup*& out, uint32_t id) const;
    bool getObjectType(ObjectType*& out, uint32_t id) const;
    bool getObjectInstance(ObjectInstance*& out, uint32_t id) const;
    bool getBreakpointInstance(BreakpointInstance*& out, uint32_t id) const;
    bool getVariableType(VariableType*& out, uint32_t id) const;

    /// Whether a breakpoint of this module holds a host thread now.
    bool isBreakpointHolding() const;
    /// Whether a breakpoint of this module, or of any module of the server, holds now.
    bool isBreakpointActivated() const;
    /// Makes the next breakpoint hit of this module hold (once).
    void stopInNextBreakpoint();
    /// The top of a hold that climbed from the breakpoint `breakpoint` ([in]) of `instance`
    /// ([in]) through the root group `group` ([in]), on the host thread inside enterBreakpoint
    /// (server lock held once). Without a client: true at once and nothing recorded, except
    /// for an active breakpoint ("Breakpoint becomes holding but no client is connected
    /// (internal error)", false). Otherwise records a history entry, reports it to the client
    /// (sendBreakpointState) and waits, with the module lock released, until the client lets
    /// the thread go (Server::holdBreakpoint): its answer. Failures: "Couldn't write history
    /// entry during BreakpointActivation", "Couldn't report to client that module has holding
    /// breakpoint"; false, the thread does not wait.
    bool holdBreakpoint(ObjectInstance* instance, ObjectGroup* group, BreakpointInstance* breakpoint);
    /// Records a history entry of `instance` ([in]) passing `breakpoint` ([in]) with the
    /// server's game time and the system time: true. Called under the server lock.
    bool addHistoryEntry(BreakpointInstance* breakpoint, ObjectInstance* instance);
    /// Sends breakpointStateMessage (module ID, instance ID, the instance's newest history entry)
    /// to the client: true once the connection layer has it. False, the message deleted, with
    /// "Module is sending BreakpointState but no client is connected to this module (name
    /// <name>, version: <version>)", "Can't get HistoryEntry for Object (<instance>) -> can't
    /// report breakpoint state" or "Couldn't send breakpoint state message to client".
    bool sendBreakpointState(ObjectInstance* instance);
    /// The module's breakpoint history; read under the server lock.
    HistoryList const& getHistoryList() const { return *mHistoryList; }

    /// Connects the client `client` ([in], the server's) and announces the tree to it: the root
    /// groups in byte order of their names, each with everything below it. A module that has a
    /// client already raises "Module connected to new Client without disconnecting from old
    /// Client" and keeps it. A root name without its group raises "Internal error: Couldn't get
    /// registered ObjectGroup (name: <name>, id: <id>)" and ends the walk. Called on the server
    /// thread under the server lock.
    void connectClient(ClientInfo* client);
    /// Makes the tree forget the client (root groups in name order; the same internal error
    /// ends the walk), then drops it; nothing is sent. Called under the server lock.
    void disconnectClient();
    /// The connected client, null when none (read under the module lock).
    ClientInfo* getClient() const;

    /// The module's remote procedures, as Server::getFunctionRegistrar holds the server's: the
    /// host registers the functions a client may call here (registerFreeFunction), before
    /// clients may call them. A client calls them by name whether or not it connected the
    /// module; the server's functions shadow the modules', and a module with a lower ID
    /// shadows one with a higher ID. The module's queued calls go with it (destroyModule).
    Reflection::Function::FunctionRegistrar& getFunctionRegistrar() { return mFunctionRegistrar; }
    /// The function `name` ([in]) of the module's registrar: true with its ID in `id` and the
    /// registrar in `registrar` ([out]). False, both unchanged, when the module does not know
    /// the name. A name declared more than once raises "The called RPC isn't unique by name (
    /// <name> ) within Module ( <module>, <version> ), found ( <count> ) registered RPC for
    /// given name" and answers the first declaration. No lock of the module's.
    bool findRPC(BasicString<char> const& name, Reflection::Function::FunctionID& id,
                 Reflection::Function::FunctionRegistrar*& registrar);

    /// Writes the number of breakpoint types (uint32), then each type's name (string) and ID
    /// (uint32) in ID order to `builder` ([in]): the tail of a successful connect reply.
    void writeBreakpointTypes(Network::Message::MessageBuilder& builder) const;

    /// Sends the finished message `stream` ([in], taken over in every case) to the connected
    /// client: true once the connection layer has it. Without a client it raises
    /// "isClientConnected()" / "Tried to send message but no Client is connected (use
    /// isClientConnected() to check before sending)", a refused send "Couldn't send breakpoint
    /// state message to client"; the stream is deleted and the answer false. A client over its
    /// byte limit (Server::isClientOverLimit) is being dropped: its message is deleted without
    /// a report and the answer is true, as for a message it would never read. Takes the server
    /// lock, then the module lock.
    bool sendMessage(Memory::MemoryStream* stream);

private:
    friend class ObjectGroup;
    friend class ObjectType;
    friend class ObjectInstance;
    friend class BreakpointInstance;  // consumes the stop-in-next flag under the server lock
    typedef NodeNameMap NameMap;

    /// The server lock, which the tree's changes hold for their whole run.
    Threading::Mutex& treeLock() const;
    /// The server's break-area mutex.
    Threading::Mutex& breakAreaLock() const;
    /// Calls `visit(ObjectGroup*)` for each root group in name order; a name without its group
    /// raises the internal error of connectClient and ends the walk.
    template <class Visit>
    void forEachRootGroup(Visit visit);

    BasicString<char> const mName;
    uint32_t const mVersion;
    uint32_t const mModuleID;
    Server* mServer;
    std::atomic<ClientInfo*> mClient;  ///< written under the module lock
    uint32_t const mMaxHistoryLength;
    Container::IDVector<ObjectGroup*> mObjectGroups;
    Container::IDVector<ObjectType*> mObjectTypes;
    Container::IDVector<ObjectInstance*> mObjectInstances;
    Container::IDVector<BreakpointType*> mBreakpointTypes;
    Container::IDVector<BreakpointInstance*> mBreakpointInstances;
    Container::IDVector<VariableType*> mVariableTypes;
    NameMap mTopLevelGroups;    ///< top-level object groups by name (byte order) to group ID
    NameMap mBreakpointTypeIDs;  ///< breakpoint types by name to type ID
    mutable Threading::Mutex mLock;
    HistoryList* mHistoryList;  ///< owned
    uint32_t mHoldingGroupID;
    Reflection::Function::FunctionRegistrar mFunctionRegistrar;
    bool mAttached;
    bool mStopInNextBreakpoint;
};

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

#endif
