/*
 * Builds the type names and argument lists for signature reports, looking each name up in the
 * datatype manager stored at the time of the call.
 */
#include <vesk/common/reflection/reflectioninterface.h>

#include "reflection/function/signaturetext.h"

namespace VESK {
namespace Common {
namespace Reflection {
namespace Function {

BasicString<char> datatypeNameOf(Datatype::DatatypeID id) {
    SharedPtr<Datatype::DatatypeManager> const& manager = ReflectionInterface::getDatatypeManager();
    if (manager.isNull()) {
        return id == Datatype::VOID_DATATYPE_ID ? BasicString<char>("void") : BasicString<char>();
    }
    return manager->getDatatypeName(id);
}

void appendArgumentTypes(BasicString<char>& text, Container::Vector<Datatype::DatatypeID> const& fullSignature) {
    text += '(';
    // Index 0 is the return type, so a signature of one element, or none, gives "()".
    for (size_t i = 1; i < fullSignature.size(); ++i) {
        if (i > 1) {
            text += ',';
        }
        text += datatypeNameOf(fullSignature[i]);
    }
    text += ')';
}

}  // namespace Function
}  // namespace Reflection
}  // namespace Common
}  // namespace VESK
