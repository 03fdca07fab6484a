#ifndef VESK_COMMON_UTILITY_FIXEDTEXT_H
#define VESK_COMMON_UTILITY_FIXEDTEXT_H

#include <vesk/common/utility/basicstring.h>

#include <charconv>

namespace VESK {
namespace Common {

/// `value` as printf's "%f" writes it in the C locale (six decimals, '.' whatever the host's
/// locale), for the numbers in exception and assertion messages.
inline BasicString<char> fixedText(double value) {
    // The largest double has 309 integer digits; with the sign, the point and six decimals
    // everything fits.
    char digits[320];
    std::to_chars_result const written =
        std::to_chars(digits, digits + sizeof(digits), value, std::chars_format::fixed, 6);
    return BasicString<char>(digits, static_cast<unsigned int>(written.ptr - digits));
}

}  // namespace Common
}  // namespace VESK

#endif
