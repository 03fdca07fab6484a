/*
 * Forwards to the kit's registration and its existence check from inside this library, so that
 * both work on the datatype pointers held here, not on the caller's.
 */
#include "common/reflection/secondmodule/secondmodule.h"

#include <vesk/common/reflection/datatype/typeddatatype.h>
#include <vesk/common/reflection/registerstandarddatatypes.h>

namespace VeskTestSecondModule {

void registerStandardDatatypes(
    VESK::Common::SharedPtr<VESK::Common::Reflection::Datatype::DatatypeManager> const& manager) {
    VESK::Common::Reflection::registerStandardDatatypes(manager);
}

bool holdsStandardDatatypes() {
    return VESK::Common::Reflection::Datatype::TypedDatatype<bool>::exists();
}

}  // namespace VeskTestSecondModule
