#ifndef VESK_COMMON_DEBUGGER_IDSETTER_H
#define VESK_COMMON_DEBUGGER_IDSETTER_H

#include <vesk/common/debug/assert.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Debugger {

/// The ID of a debugger node that has none yet, whatever its kind.
constexpr uint32_t INVALID_NODE_ID = 0xFFFFFFFFu;

/// Sets a node's `id` ([in, out]) to `newID` once: an ID already set raises `secondTimeText`, the
/// invalid value raises `invalidText`; both keep `id` as it was. True when the ID was stored.
inline bool setNodeIDOnce(uint32_t& id, uint32_t newID, char const* secondTimeText, char const* invalidText) {
    if (id != INVALID_NODE_ID) {
        VESK_ASSERT_ALWAYS(secondTimeText);
        return false;
    }
    if (newID == INVALID_NODE_ID) {
        VESK_ASSERT_ALWAYS(invalidText);
        return false;
    }
    id = newID;
    return true;
}

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

#endif
