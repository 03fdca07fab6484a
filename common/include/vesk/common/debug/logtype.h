#ifndef VESK_COMMON_DEBUG_LOGTYPE_H
#define VESK_COMMON_DEBUG_LOGTYPE_H

#include <vesk/common/api.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Debug {

/// Kinds of log records; bit values that masks combine. A record's type may combine bits
/// (the fixed underlying type makes every 32-bit value a valid LogType).
enum LogType : uint32_t {
    LT_DBGMSG = 1,
    LT_DBGERR = 2,
    LT_MESSAGE = 4,
    LT_WARNING = 8,
    LT_ERROR = 16
};

/// "DbgMsg", "DbgErr", "Message", "Warning", "Error"; "UNKNOWN" for any value that is not
/// exactly one of the five bits.
VESKCOMMON_API char const* getLogTypeName(unsigned int type);

}  // namespace Debug
}  // namespace Common
}  // namespace VESK

#endif
