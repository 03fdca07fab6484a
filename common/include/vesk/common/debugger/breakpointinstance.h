#ifndef VESK_COMMON_DEBUGGER_BREAKPOINTINSTANCE_H
#define VESK_COMMON_DEBUGGER_BREAKPOINTINSTANCE_H

#include <vesk/common/api.h>
#include <vesk/common/container/list.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/utility/basicstring.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Parser {
namespace Formula {
class MathValue;
}
}  // namespace Parser
namespace Debugger {

class BreakpointType;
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
/// Failures are assertions (source `common/debugger/breakpointinstance`), after which nothing
/// changes: "Tried to set BreakpointInstanceID for second time", "Tried to set
/// BreakpointInstanceID with INVALID_BREAKPOINT_INSTANCE_ID", "Tried to set Breakpoint active
/// while it is already active", "Tried to set Breakpoint inactive while it is already inactive".
///
/// Threads: made on a host thread; the active flag is switched under the server lock.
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

private:
    void buildFullName();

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
