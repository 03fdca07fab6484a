#ifndef VESK_COMMON_DEBUGGER_OBJECTINSTANCE_H
#define VESK_COMMON_DEBUGGER_OBJECTINSTANCE_H

#include <vesk/common/api.h>
#include <vesk/common/container/list.h>
#include <vesk/common/debugger/nodemaps.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/utility/basicstring.h>

#include <atomic>
#include <cstdint>

namespace VESK {
namespace Common {
namespace Network {
namespace Message {
class MessageBuilder;
class MessageReader;
}  // namespace Message
}  // namespace Network
namespace Debugger {

class ClientInfo;
class DebuggerVariableAccessor;
class ObjectType;
class VariableInstance;

/// One object of the host that a debugging client sees: it binds every variable its object type
/// declares to the host's own storage.
///
///     ObjectInstance* t1 = tank->createObjectInstance("T1");
///     t1->registerVariable("hp", &mHitPoints);     // one per variable of the type
///     t1->attach();                                // visible to a client from now on
///     ...
///     t1->enterBreakArea();                        // the game clock waits meanwhile
///     ...                                          // code that passes breakpoints
///     t1->leaveBreakArea();
///     tank->destroyObjectInstance(t1->getID());
///
/// Made by its type from the type's allocator and owned by it; it owns its variable bindings.
/// The host's storage must outlive the binding. The ID is the instance's slot in the module's
/// table of instances.
///
/// Threads: registerVariable, unregisterVariable and attach hold their module's tree lock for
/// their whole run; enterBreakArea and leaveBreakArea take the module's break-area mutex (re-entrant; each
/// enter matched by a leave on the same thread). The variable operations (lookups, values,
/// watches, the accessor) take no lock: they run under the server lock, on the server thread
/// for a client's request or on a host thread inside a breakpoint. getVariableData,
/// setVariableData and the breakpoint history read and write the host's storage in place while
/// the host's own threads run:
/// the host must not resize a debugged string or container at the same time, and other values
/// may be read half-written.
///
/// Every variable operation first checks that the instance is attached; when it is not, it
/// raises "mIsAttached" with the operation's text (below) and goes on. The lookup by name and
/// the two watch changes ask a further checking operation, so they raise it twice.
///
/// Failures are assertions (source `common/debugger/objectinstance`), texts with each operation.
class VESKCOMMON_API ObjectInstance : public Memory::MemoryManaged {
public:
    /// The ID of an instance that has none yet.
    static constexpr uint32_t INVALID_OBJECT_INSTANCE_ID = 0xFFFFFFFFu;

    /// An instance `name` ([in], copied) of `type` ([in], the owner). Made by
    /// ObjectType::createObjectInstance only.
    ObjectInstance(BasicString<char> const& name, ObjectType* type);
    /// Deletes the variable bindings.
    ~ObjectInstance() override;

    ObjectInstance(ObjectInstance const&) = delete;
    ObjectInstance& operator=(ObjectInstance const&) = delete;

    /// Binds the type's variable `name` ([in]) to `address` ([in], the host's object of the
    /// variable's storage type). True when bound, also when the variable was bound already (the
    /// first binding stays). False for a null address ("Tried to register NULL pointer as
    /// variable") or a name the type does not declare ("Tried to registered variable (<name>)
    /// that isn't known within ObjectType (<type>) of objectInstance (<instance>)"). On an
    /// attached instance it asserts "!mIsAttached" and binds all the same.
    bool registerVariable(BasicString<char> const& name, void* address);
    /// Removes the binding of variable `id`. False with "Tried to unregister unknown variable
    /// (id: <id>) within ObjectInstance (name: <instance>, id: <instance id>)" when not bound.
    bool unregisterVariable(uint32_t id);
    /// Checks that every variable of the type is bound and announces the instance to its type's
    /// client. A missing or surplus binding ("Missing (<count>) Variables within ObjectInstance
    /// (<instance>) that are known within ObjectType (<type>)", "More Varaibles (<count>) are
    /// registered within ObjectInstance (<instance>) that Variables are known within ObjectType
    /// (<type>)") leaves it unattached; it may be attached later.
    void attach();
    bool isAttached() const { return mIsAttached; }
    /// The ID of variable `name` ([in]) into `out` ([out]), as ObjectType::getVarID.
    bool getVarID(uint32_t& out, BasicString<char> const& name) const;

    /// Locks the server's break-area mutex for the calling thread; Server::setGameTime waits
    /// while any thread is inside.
    void enterBreakArea();
    /// Unlocks what enterBreakArea locked.
    void leaveBreakArea();
    /// The next breakpoint entered with this instance holds, whatever its own state.
    void stopInNextBreakpoint() { mStopInNextBreakpoint = true; }

    BasicString<char> const& getName() const { return mName; }
    uint32_t getID() const { return mID; }
    ObjectType* getType() const { return mType; }

    // ---- used inside the debugger ----

    /// Sets the ID once: "Tried to set ObjectInstanceID for second time", "Tried to set
    /// ObjectInstanceID with INVALID_OBJECT_INSTANCE_ID"; the ID is kept.
    void setID(uint32_t id);
    /// Announces the instance to `client` ([in]).
    void connectClient(ClientInfo* client);
    /// Forgets the client, its watches and its client breakpoint flag; nothing is sent.
    void disconnectClient();
    /// Sends the instance's registration to the module's client.
    void sendRegister();
    /// The client the instance has been announced to; null when none.
    ClientInfo* getClient() const { return mClientConnected; }

    /// The binding of variable `name` ([in]) into `out` ([out]): true. False, without a further
    /// assertion, when the type declares no such name or the instance has not bound it.
    /// Unattached: "Tried to get variable value pointer of an unattached ObjectInstance" (raised
    /// again by the lookup by ID it goes through).
    bool getVariableInstance(VariableInstance*& out, BasicString<char> const& name);
    /// The binding of variable `id` into `out` ([out]): true; false, without a further
    /// assertion, when not bound. Unattached: as the lookup by name, once.
    bool getVariableInstance(VariableInstance*& out, uint32_t id);
    /// The host's address of variable `name` ([in]), looked up afresh on every call. Null with
    /// "Tried to set value for unknown variable (name: <name>)" when the type declares no such
    /// name, or with "... (id: <id>)" when the instance has not bound it. Unattached: "Tried to
    /// get variable value pointer of an unattached ObjectInstance".
    void* getVariableValuePointer(BasicString<char> const& name);
    /// Writes the value block of variable `id` to `builder` ([in]): true. False with "Tried to
    /// get data for unknown variable (<id>) within objectInstance (<instance>)" when not bound,
    /// nothing written. Unattached: "Tried to get variable data of an unattached ObjectInstance".
    bool getVariableData(Network::Message::MessageBuilder* builder, uint32_t id);
    /// SET_VARIABLE_STORED when variable `id` took the value block at the position of `reader`
    /// ([in]) (also when the block was damaged: VariableInstance::setVariableData has raised
    /// its assertion and left the value); SET_VARIABLE_UNKNOWN, without an assertion, when not
    /// bound; SET_VARIABLE_REFUSED for a read-only variable (nothing read). Unattached: "Tried to
    /// set variable data of an unattached ObjectInstance".
    uint8_t setVariableData(Network::Message::MessageReader* reader, uint32_t id);
    /// Appends the bound variable `id` to the end of the watch list: true. False with "Tried to
    /// register watched variable for unknown variable (id: <id>) within object (<instance>)"
    /// when not bound, or "Tried to set watch on already watched variable (name: <variable>)
    /// within object (<instance>)". Unattached: "Tried to register watched variable to an
    /// unattached ObjectInstance".
    bool registerWatchedVariable(uint32_t id);
    /// Takes variable `id` off the watch list: true. False with "Tried to unregister watched
    /// variable for unknown variable (id: <id>) within object (<instance>)" when not bound, or
    /// "Tried to unset watch on not watched variable (name: <variable>) within object
    /// (<instance>)". Unattached: "Tried to unregister watched variable to an unattached
    /// ObjectInstance".
    bool unregisterWatchedVariable(uint32_t id);
    /// Whether variable `id` is on the watch list. Unattached: "Tried to ask about existence of a
    /// watched variable of an unattached ObjectInstance".
    bool isWatchedVariable(uint32_t id);
    /// The watched variable IDs in the order in which they were watched.
    Container::List<uint32_t> const& getWatchedVariables() const { return mWatchpointList; }
    /// The accessor with which breakpoint conditions read this instance's variables (made by
    /// the first successful attach, owned by the instance). Unattached: "Tried to
    /// getVariableAccessor of an unattached ObjectInstance", and the accessor it has (null when
    /// never attached).
    DebuggerVariableAccessor* getVariableAccessor();

    /// Results of setVariableData.
    static constexpr uint8_t SET_VARIABLE_STORED = 0;
    static constexpr uint8_t SET_VARIABLE_UNKNOWN = 1;
    static constexpr uint8_t SET_VARIABLE_REFUSED = 2;

    /// Whether every breakpoint this instance enters holds: the client's flag on the instance,
    /// cleared when the client goes away. Read and set under the server lock.
    bool hasClientBreakpoint() const { return mClientBreakpoint; }
    void setClientBreakpoint(bool value) { mClientBreakpoint = value; }

private:
    friend class BreakpointInstance;  // consumes the stop-in-next flag under the server lock

    /// The binding of `id`, null when none; no check, no assertion.
    VariableInstance* findVariable(uint32_t id) const;
    /// Raises "mIsAttached" with `message` when the instance is not attached.
    void checkAttached(char const* message) const;

    BasicString<char> const mName;
    ObjectType* mType;
    uint32_t mID;
    NodeIDMap<VariableInstance> mRegisteredVariables;
    Container::List<uint32_t> mWatchpointList;  ///< watched variable IDs in the client's order
    bool mClientBreakpoint;
    bool mIsAttached;
    ClientInfo* mClientConnected;
    std::atomic<bool> mStopInNextBreakpoint;  ///< the host sets it on any thread
    DebuggerVariableAccessor* mVariableAccessor;
};

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

#endif
