/*
 * Clears the object instance pointer on destruction without deleting the instance, and meets a
 * request for a function registrar with an assertion and null.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/debugger/debuggervariableaccessor.h>

namespace VESK {
namespace Common {
namespace Debugger {

DebuggerVariableAccessor::~DebuggerVariableAccessor() { mObjectInstance = nullptr; }

Reflection::Function::FunctionRegistrar* DebuggerVariableAccessor::getFunctionRegistrar() const {
    VESK_ASSERT_ALWAYS("not needed - not implemented");
    return nullptr;
}

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK
