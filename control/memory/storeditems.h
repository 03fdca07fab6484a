#ifndef VESK_CONTROL_MEMORY_STOREDITEMS_H
#define VESK_CONTROL_MEMORY_STOREDITEMS_H

#include <vesk/common/reflection/datatype/datatypebase.h>
#include <vesk/common/reflection/datatype/datatypeid.h>
#include <vesk/common/serialize/checkname.h>
#include <vesk/common/serialize/serializestorage.h>
#include <vesk/common/utility/basicstring.h>

namespace VESK {
namespace Control {

/// The datatype object of `id`; null when the reflection layer is stopped or holds no object
/// for it (the invalid ID and "void" included).
Common::Reflection::Datatype::DatatypeBase* datatypeOf(Common::Reflection::Datatype::DatatypeID id);
/// The ID of the datatype called `name`; invalid when the reflection layer is stopped.
Common::Reflection::Datatype::DatatypeID datatypeIDOf(Common::BasicString<char> const& name);
/// The name of datatype `id`; empty when the reflection layer is stopped or has none.
Common::BasicString<char> datatypeNameOf(Common::Reflection::Datatype::DatatypeID id);

/// Reads the next item of `storage` into `target` and checks that it is called `expected`
/// (Serialize::checkName with `label`).
template <class V>
void readItem(Common::Serialize::SerializeStorage* storage, char const* expected, V& target, char const* label) {
    char const* name = nullptr;
    storage->read(name, target);
    Common::Serialize::checkName(name, expected, label);
}

/// Raises "datatypeID != DatatypeID()" with "serialization error: unknown datatype: <datatype>
/// of variable: <variable>": a stored value whose items cannot be passed over.
void reportUnknownDatatype(Common::BasicString<char> const& datatype, Common::BasicString<char> const& variable);

}  // namespace Control
}  // namespace VESK

#endif
