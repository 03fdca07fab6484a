#ifndef VESK_COMMON_PLATFORM_ENDIAN_H
#define VESK_COMMON_PLATFORM_ENDIAN_H

#include <vesk/common/api.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Platform {

/// Byte orders of stored data and the machine's own. The numeric values are written into
/// stored files; the enumerators avoid the names <endian.h> defines as macros.
class VESKCOMMON_API Endian {
public:
    enum Endiness {
        ENDIAN_LITTLE = 1,  ///< least significant byte first (this platform)
        ENDIAN_BIG = 2      ///< most significant byte first
    };

    /// The byte order of this machine: ENDIAN_LITTLE.
    static Endiness getSystemEncoding();

    /// The value with its bytes in reverse order.
    static uint16_t swap16(uint16_t value) { return __builtin_bswap16(value); }
    static uint32_t swap32(uint32_t value) { return __builtin_bswap32(value); }
    static uint64_t swap64(uint64_t value) { return __builtin_bswap64(value); }
};

}  // namespace Platform
}  // namespace Common
}  // namespace VESK

#endif
