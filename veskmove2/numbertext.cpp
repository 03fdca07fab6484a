#include "numbertext.h"

#include <charconv>

namespace VESK {
namespace VeskMove2 {

Common::BasicString<char> fixedText(double value) {
    // The largest double has 309 integer digits; with the sign, the point and six decimals
    // everything fits.
    char digits[320];
    std::to_chars_result const written = std::to_chars(digits, digits + sizeof(digits), value,
                                                       std::chars_format::fixed, 6);
    return Common::BasicString<char>(digits, static_cast<unsigned int>(written.ptr - digits));
}

}  // namespace VeskMove2
}  // namespace VESK
