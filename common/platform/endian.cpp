/*
 * Reports the byte order as a constant; the static_assert stops compilation for targets with
 * another order.
 */
#include <vesk/common/platform/endian.h>

namespace VESK {
namespace Common {
namespace Platform {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the kit is built for little-endian machines");

Endian::Endiness Endian::getSystemEncoding() {
    return ENDIAN_LITTLE;
}

}  // namespace Platform
}  // namespace Common
}  // namespace VESK
