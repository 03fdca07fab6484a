#ifndef VESK_COMMON_REFLECTION_DATATYPE_DATATYPEID_H
#define VESK_COMMON_REFLECTION_DATATYPE_DATATYPEID_H

#include <vesk/common/utility/idwrapper.h>

namespace VESK {
namespace Common {
namespace Reflection {
namespace Datatype {

class DatatypeManager;

/// The number of a datatype: its index in the DatatypeManager's table (0 to n-1, handed
/// out in registration order and never reused), VOID_DATATYPE_ID for the result type of a
/// function without result, or the default-constructed invalid ID (all ones).
typedef IDWrapper<unsigned int, DatatypeManager, 0> DatatypeID;

/// "void": never an index of the table, so no datatype object answers for it.
constexpr DatatypeID VOID_DATATYPE_ID(0xFFFFFFFEu);

}  // namespace Datatype
}  // namespace Reflection
}  // namespace Common
}  // namespace VESK

#endif
