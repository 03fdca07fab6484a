#ifndef VESK_COMMON_SERIALIZE_CHECKNAME_H
#define VESK_COMMON_SERIALIZE_CHECKNAME_H

#include <vesk/common/api.h>

namespace VESK {
namespace Common {
namespace Serialize {

/// The check that the readers of stored values make after each item: the name the storage
/// gave (`found`, null for a stream without names) against the name the reader expects.
/// A difference raises condition "!strcmp(_name,\"<expected>\")" with "Serialization error:
/// attribute with type: \"<found>\"  found, but expected: <expected> in object: <label>"
/// (two blanks before "found"; `label` names the object being read). Reading goes on: the
/// value read stays. A null `found` is not checked.
VESKCOMMON_API void checkName(char const* found, char const* expected, char const* label);

}  // namespace Serialize
}  // namespace Common
}  // namespace VESK

#endif
