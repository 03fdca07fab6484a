#ifndef VESK_COMMON_DEBUGGER_BREAKPOINTTYPE_H
#define VESK_COMMON_DEBUGGER_BREAKPOINTTYPE_H

#include <vesk/common/api.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/utility/basicstring.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Debugger {

class Module;

/// A kind of breakpoint ("Attack", "Think"), registered by name on a module before the module
/// is attached (Module::registerBreakpointType). Every object type of the module may use it; a
/// client learns the module's types when it connects and may limit a step to one of them.
///
/// Made and owned by its module, which deletes it with itself; the ID is the type's slot in the
/// module's table of breakpoint types (from 0 in every module).
///
/// Failures are assertions (source `common/debugger/breakpointtype`) after which nothing
/// changes: "Tried to set BreakpointTypeID for second time", "Tried to set BreakpointTypeID with
/// INVALID_BREAKPOINT_TYPE_ID".
///
/// Threads: made on a host thread; read from any thread.
class VESKCOMMON_API BreakpointType : public Memory::MemoryManaged {
public:
    /// The ID of a type that has none yet.
    static constexpr uint32_t INVALID_BREAKPOINT_TYPE_ID = 0xFFFFFFFFu;

    /// `name` ([in], copied) the type's name, unique within `module` ([in], not owned).
    BreakpointType(BasicString<char> const& name, Module* module);
    /// Forgets the module.
    ~BreakpointType() override;

    BreakpointType(BreakpointType const&) = delete;
    BreakpointType& operator=(BreakpointType const&) = delete;

    /// Sets the ID once (the module does it at registration); a second call or the invalid ID
    /// raises the assertions above and keeps the ID as it was.
    void setBreakpointTypeID(uint32_t id);

    /// The ID; INVALID_BREAKPOINT_TYPE_ID before it is set.
    uint32_t const& getID() const { return mID; }
    BasicString<char> const& getName() const { return mName; }
    Module* getModule() const { return mModule; }

    /// True while the type's module, or any module of the server, has a holding breakpoint.
    bool isBreakflagActivated() const;

private:
    BasicString<char> mName;
    uint32_t mID;
    Module* mModule;
};

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

#endif
