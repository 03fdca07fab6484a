#ifndef VESK_COMMON_REFLECTION_FUNCTION_SIGNATURETEXT_H
#define VESK_COMMON_REFLECTION_FUNCTION_SIGNATURETEXT_H

// The pieces of the texts that show a function's signature in reports (a signature
// mismatch, the list of functions a registrar misses).

#include <vesk/common/container/vector.h>
#include <vesk/common/reflection/datatype/datatypeid.h>
#include <vesk/common/utility/basicstring.h>

namespace VESK {
namespace Common {
namespace Reflection {
namespace Function {

/// Element 0 of `fullSignature`, the return type; the invalid ID for an empty list.
inline Datatype::DatatypeID returnTypeOf(Container::Vector<Datatype::DatatypeID> const& fullSignature) {
    return fullSignature.empty() ? Datatype::DatatypeID() : fullSignature[0];
}

/// The name the stored datatype manager gives `id`: "void" for VOID_DATATYPE_ID, empty for
/// an ID it does not hold (any ID but void while no manager is stored).
BasicString<char> datatypeNameOf(Datatype::DatatypeID id);

/// Appends to `text` (in-out) "(", the names of the argument types of `fullSignature` (all
/// elements but the first) each separated from the next by ",", and ")".
void appendArgumentTypes(BasicString<char>& text, Container::Vector<Datatype::DatatypeID> const& fullSignature);

}  // namespace Function
}  // namespace Reflection
}  // namespace Common
}  // namespace VESK

#endif
