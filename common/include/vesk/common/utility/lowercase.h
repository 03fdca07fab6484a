#ifndef VESK_COMMON_UTILITY_LOWERCASE_H
#define VESK_COMMON_UTILITY_LOWERCASE_H

#include <vesk/common/utility/basicstring.h>

namespace VESK {
namespace Common {

/// `c` with 'A' to 'Z' lowered; every other byte (those from 0x80 included) as it is. The
/// host's locale plays no part: names and keywords of the kit's files are plain ASCII.
constexpr char toLowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

/// A copy of `text` with every byte lowered as toLowerAscii does; the length, characters 0
/// included, is kept.
inline BasicString<char> toLowerCase(BasicString<char> const& text) {
    BasicString<char> lowered(text);
    unsigned int length = lowered.getLength();
    for (unsigned int i = 0; i < length; ++i) {
        lowered[i] = toLowerAscii(lowered[i]);
    }
    return lowered;
}

}  // namespace Common
}  // namespace VESK

#endif
