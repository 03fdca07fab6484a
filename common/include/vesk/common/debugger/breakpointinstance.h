#ifndef VESK_COMMON_DEBUGGER_BREAKPOINTINSTANCE_H
#define VESK_COMMON_DEBUGGER_BREAKPOINTINSTANCE_H

#include <vesk/common/api.h>
#include <vesk/common/container/list.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/utility/basicstring.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace IO {
class Stream;
}
namespace Parser {
namespace Formula {
class MathValue;
}
}  // namespace Parser
namespace Debugger {

class BreakpointType;
class ObjectInstance;
class ObjectInstanceMemento;
class ObjectType;

/// One breakpoint of an object type: a place in the host's code, of a breakpoint type of the
/// module, that the host's instances of the type pass. The client switches it on and off; it
/// names the type's variables whose values every history entry of it keeps.
///
/// Made by the object type that registers it, from the type's allocator, and owned by that type.
/// The ID is the breakpoint's slot in its module's table of breakpoint instances (one numbering
/// for all object types of a module, from 0), set once right after creation. The full name
/// "<type name>_<name>_<ID>" names it in the report of a failed hold.
///
/// The host passes a breakpoint with one of its instances:
///
///     hit->enterBreakpoint(tank1);   // records a history entry; may wait for the client
///
/// Failures are assertions (source `common/debugger/breakpointinstance`), after which nothing
/// changes: "Tried to set BreakpointInstanceID for second time", "Tried to set
/// BreakpointInstanceID with INVALID_BREAKPOINT_INSTANCE_ID", "Tried to set Breakpoint active
/// while it is already active", "Tried to set Breakpoint inactive while it is already inactive".
///
/// Threads: made on a host thread; the active flag and the condition are switched under the
/// server lock. enterBreakpoint may be called on any host thread; one at a time passes (the
/// server's breakpoint lock), so while one is held every other waits.
class VESKCOMMON_API BreakpointInstance : public Memory::MemoryManaged {
public:
    /// The ID of a breakpoint that has none yet.
    static constexpr uint32_t INVALID_BREAKPOINT_INSTANCE_ID = 0xFFFFFFFFu;

    typedef Container::List<BasicString<char>> NameList;

    /// `name` ([in], copied; not required to be unique), `type` ([in], the module's),
    /// `objectType` ([in], the owner) and `storedVariables` ([in], copied in order; names of the
    /// type's variables).
    BreakpointInstance(BasicString<char> const& name, BreakpointType* type, ObjectType* objectType,
                       NameList const& storedVariables);
    /// Deletes the condition and switches an active breakpoint off.
    ~BreakpointInstance() override;

    BreakpointInstance(BreakpointInstance const&) = delete;
    BreakpointInstance& operator=(BreakpointInstance const&) = delete;

    /// Sets the ID once and builds the full name again; a second call or the invalid ID raises
    /// the assertions above and keeps the ID as it was.
    void setBreakpointInstanceID(uint32_t id);

    /// The ID; INVALID_BREAKPOINT_INSTANCE_ID before it is set.
    uint32_t getID() const { return mID; }
    /// The name (not the full name).
    BasicString<char> const& getName() const { return mName; }
    /// "<type name>_<name>_<ID>", the ID in decimal (4294967295 before it is set).
    BasicString<char> const& getFullName() const { return mFullName; }
    BreakpointType* getType() const { return mType; }
    ObjectType* getObjectType() const { return mObjectType; }

    /// Appends a copy of each stored-variable name to `out` ([in, out]), in order; `out` is not
    /// cleared first.
    void getStoredVariables(NameList& out) const;

    bool isActive() const { return mActive; }
    /// Switches the breakpoint on or off; switching it to the state it has raises the assertion
    /// above and changes nothing.
    void setActive(bool active);

    /// Deletes the condition, when there is one (a client that leaves takes its conditions of
    /// active breakpoints with it).
    void removeCondition();

    /// Results of setCondition: what the client's set-condition request can report.
    static constexpr uint8_t CONDITION_SET = 0;
    static constexpr uint8_t CONDITION_REFUSED = 1;

    /// Replaces the condition with the one in `conditionStream` ([in], read from its position to
    /// its end): an XML document whose root element is a formula over the object type's
    /// variables, of datatype "Boolean". CONDITION_SET when it is installed, and when the stream
    /// has nothing left (the condition is removed). CONDITION_REFUSED, the breakpoint left
    /// without any condition, for a formula of another datatype ("Tried to set new Condition to
    /// Breakpoint (<name>) that isn't of type bool"), for bytes that are not well-formed XML
    /// and for a formula that does not parse (the exception is caught and deleted here). The
    /// parser, the nodes and the condition come from the breakpoint's allocator. Called on the
    /// server thread under the server lock.
    uint8_t setCondition(IO::Stream* conditionStream);

    /// The host's `triggerObjInst` ([in], an attached instance) passes this breakpoint. Under
    /// the server's breakpoint lock and then the server lock, the first of these rules that
    /// applies decides:
    ///   1. the instance's stop-in-next flag is set: cleared, the thread holds;
    ///   2. the module's stop-in-next flag is set: cleared, the thread holds;
    ///   3. the breakpoint is active and its condition holds (no condition holds): holds;
    ///   4. the instance's client breakpoint flag is set: holds;
    ///   5. the instance's client has its break flag set: holds;
    ///   6. a step is pending and Server::matchesMakeStepFilter accepts the hit: holds;
    ///   7. otherwise the module records one history entry and the call returns.
    /// A hold records the entry, reports it to the module's client (breakpointStateMessage)
    /// and waits until that client continues or steps; without a client it ends at once and
    /// records nothing. Returns when the hit is done.
    ///
    /// Reports: a null instance ("triggerObjInst != NULL" / "Tried to enter Breakpoint with
    /// NULL pointer instead of a valid ObjectInstance"; nothing happens), an unattached one
    /// ("triggerObjInst->isAttached()" / "Tried to enter Breakpoint with unattached
    /// ObjectInstance"; handled as usual), a hold on the debugger server thread, which would
    /// wait for itself ("Tried to enter a holding Breakpoint on the debugger server thread";
    /// recorded as a hit that does not hold), and a hold that failed ("Couldn't enter
    /// breackpoint ( <full name> ) (Breakpoint NOT holding)"). Without a debugger server
    /// nothing happens. A caller that holds the server lock (a message handler, or host code
    /// it calls) would wait for the breakpoint lock that a held thread keeps while it waits for
    /// the server thread: it is refused, nothing recorded, with the Error record "Tried to
    /// enter Breakpoint ( <full name> ) while holding the debugger server lock (a message
    /// handler or a function called under it): refused, nothing recorded".
    void enterBreakpoint(ObjectInstance* triggerObjInst);

    /// A new snapshot of the stored variables of `instance` ([in]), in the stored order, owned
    /// by the caller. A stored name the instance has not bound raises
    /// "objectInstance->getVariableInstance(var, *iter)" / "Breakpoint (<name>) tries to store
    /// unknown Variable (<variable>) for ObjectInstance (<instance>)" and is left out. Throws
    /// Memory::OutOfMemoryException* when the allocator has no room.
    ObjectInstanceMemento* createStoredVariablesMemento(ObjectInstance* instance);

private:
    void buildFullName();
    /// Rules 1-6 of enterBreakpoint, under the server lock.
    bool wantsHold(ObjectInstance* instance);
    /// Whether the condition holds for `instance` (true without a condition).
    bool conditionHolds(ObjectInstance* instance) const;

    BreakpointType* mType;
    BasicString<char> const mName;
    uint32_t mID;
    BasicString<char> mFullName;
    bool mActive;
    ObjectType* mObjectType;
    Parser::Formula::MathValue* mCondition;  ///< owned; null while the breakpoint has no condition
    NameList const mStoredVariables;
};

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

#endif
