/*
 * Checks a type name found during serialization against the expected one and raises an assertion
 * naming both on a mismatch.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/serialize/checkname.h>

#include <cstring>

namespace VESK {
namespace Common {
namespace Serialize {

void checkName(char const* found, char const* expected, char const* label) {
    // A null found name passes unchecked; expected must not be null, since strcmp reads it.
    if (found == nullptr || std::strcmp(found, expected) == 0) {
        return;
    }
    VESK_ASSERT_COND(false, "!strcmp(_name,\"" << expected << "\")",
                     "Serialization error: attribute with type: \"" << found << "\"  found, but expected: " << expected
                                                                     << " in object: " << label);
}

}  // namespace Serialize
}  // namespace Common
}  // namespace VESK
