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
namespace Debugger {

class ClientInfo;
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
/// Threads: registerVariable, unregisterVariable and attach hold the server lock for their whole
/// run; enterBreakArea and leaveBreakArea take the server's break-area mutex (re-entrant; each
/// enter matched by a leave on the same thread).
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
    /// Unattached: "Tried to get variable value pointer of an unattached ObjectInstance".
    bool getVariableInstance(VariableInstance*& out, BasicString<char> const& name);
    /// The binding of variable `id` into `out` ([out]): true; false, without a further
    /// assertion, when not bound. Unattached: as the lookup by name.
    bool getVariableInstance(VariableInstance*& out, uint32_t id);
    /// The watched variable IDs in the order in which they were watched.
    Container::List<uint32_t> const& getWatchedVariables() const { return mWatchpointList; }

    /// Whether every breakpoint this instance enters holds: the client's flag on the instance,
    /// cleared when the client goes away. Read and set under the server lock.
    bool hasClientBreakpoint() const { return mClientBreakpoint; }
    void setClientBreakpoint(bool value) { mClientBreakpoint = value; }

private:
    friend class BreakpointInstance;  // consumes the stop-in-next flag under the server lock

    BasicString<char> const mName;
    ObjectType* mType;
    uint32_t mID;
    NodeIDMap<VariableInstance> mRegisteredVariables;
    Container::List<uint32_t> mWatchpointList;  ///< watched variable IDs in the client's order
    bool mClientBreakpoint;
    bool mIsAttached;
    ClientInfo* mClientConnected;
    std::atomic<bool> mStopInNextBreakpoint;  ///< the host sets it on any thread
};

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

#endif
