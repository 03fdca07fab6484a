#ifndef VESK_COMMON_PARSER_FORMULA_FORMULADATATYPES_H
#define VESK_COMMON_PARSER_FORMULA_FORMULADATATYPES_H

// Where the untyped formula nodes find the datatype object of a DatatypeID: the manager the
// reflection layer stores. Null when no manager is stored or the ID names no datatype.

#include <vesk/common/reflection/datatype/datatypebase.h>
#include <vesk/common/reflection/datatype/datatypeid.h>
#include <vesk/common/reflection/datatype/datatypemanager.h>
#include <vesk/common/reflection/reflectioninterface.h>

namespace VESK {
namespace Common {
namespace Parser {
namespace Formula {

inline Reflection::Datatype::DatatypeBase* datatypeObjectOf(Reflection::Datatype::DatatypeID id) {
    SharedPtr<Reflection::Datatype::DatatypeManager> const& manager =
        Reflection::ReflectionInterface::getDatatypeManager();
    return manager.isNull() ? nullptr : manager->getDatatype(id);
}

}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif
