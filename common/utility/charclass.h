#ifndef VESK_COMMON_UTILITY_CHARCLASS_H
#define VESK_COMMON_UTILITY_CHARCLASS_H

// Character classes of the C locale, whatever the host's locale: the kit's files and the
// texts its types convert are plain ASCII.

namespace VESK {
namespace Common {
namespace Text {

/// Whether `c` is a blank of the C locale's isspace (space, \t, \n, \v, \f, \r).
inline bool isSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace Text
}  // namespace Common
}  // namespace VESK

#endif
