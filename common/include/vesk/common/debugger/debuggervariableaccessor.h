#ifndef VESK_COMMON_DEBUGGER_DEBUGGERVARIABLEACCESSOR_H
#define VESK_COMMON_DEBUGGER_DEBUGGERVARIABLEACCESSOR_H

#include <vesk/common/api.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/parser/formula/variableaccessor.h>

namespace VESK {
namespace Common {
namespace Debugger {

class ObjectInstance;

/// The context in which a breakpoint condition is evaluated: it names the object instance whose
/// variables the condition's variable nodes (ReferencedDebuggerMathValue) read.
///
/// ObjectInstance::attach makes one from the instance's allocator; the instance hands it out
/// (getVariableAccessor) and deletes it with itself. An evaluation only borrows it.
///
/// Conditions cannot call host functions: getFunctionRegistrar raises "not needed - not
/// implemented" (source `common/debugger/debuggervariableaccessor`) and answers null.
///
/// Threads: holds nothing that changes; the instance's lookups it leads to run under the server
/// lock.
class VESKCOMMON_API DebuggerVariableAccessor : public Memory::MemoryManaged,
                                                public Parser::Formula::VariableAccessor {
public:
    /// Serves `instance` ([in], not owned; outlives the accessor).
    explicit DebuggerVariableAccessor(ObjectInstance* instance) : mObjectInstance(instance) {}
    ~DebuggerVariableAccessor() override;

    DebuggerVariableAccessor(DebuggerVariableAccessor const&) = delete;
    DebuggerVariableAccessor& operator=(DebuggerVariableAccessor const&) = delete;

    /// Null, after the assertion "not needed - not implemented".
    Reflection::Function::FunctionRegistrar* getFunctionRegistrar() const override;

    /// The instance whose variables an evaluation reads.
    ObjectInstance* getObjectInstance() const { return mObjectInstance; }

private:
    ObjectInstance* mObjectInstance;
};

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

#endif
