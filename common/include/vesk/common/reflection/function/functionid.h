#ifndef VESK_COMMON_REFLECTION_FUNCTION_FUNCTIONID_H
#define VESK_COMMON_REFLECTION_FUNCTION_FUNCTIONID_H

#include <vesk/common/utility/idwrapper.h>

namespace VESK {
namespace Common {
namespace Reflection {
namespace Function {

class FunctionDeclarationManager;

/// The number of a function declaration: its index in its FunctionDeclarationManager's
/// table, handed out in declaration order and never reused; the default-constructed ID
/// (all ones) is invalid.
typedef IDWrapper<unsigned int, FunctionDeclarationManager, 0> FunctionID;

}  // namespace Function
}  // namespace Reflection
}  // namespace Common
}  // namespace VESK

#endif
