/*
 * Turns the stored text of XML files into booleans and small vectors, and doubles into text. The
 * vector readers share two templates that start from zeros and let scanList fill them through the
 * scanner given as template argument. The two formatters share one routine on std::to_chars, which
 * ignores the locale.
 */
#include "parser/xml/xmltext.h"

#include <vesk/common/utility/lowercase.h>

#include <charconv>
#include <cstring>

namespace VESK {
namespace Common {
namespace Parser {
namespace XML {
namespace Text {

namespace {

// Whether `text` begins with the lower-case `word` in any case.
bool beginsWithWord(char const* text, char const* word) {
    // A text shorter than the word stops here too: its terminator differs from the word's next
    // letter, so nothing behind it is read.
    for (; *word != 0; ++text, ++word) {
        if (toLowerAscii(*text) != *word) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool toBool(char const* text) {
    // Digits count only as the whole text, so "10" is false, while "TRUE" and "trueish" are both
    // true.
    if (std::strcmp(text, "1") == 0) {
        return true;
    }
    if (std::strcmp(text, "0") == 0) {
        return false;
    }
    return beginsWithWord(text, "true");
}

bool attributeToBool(char const* value, bool& out) {
    if (std::strcmp(value, "1") == 0 || std::strcmp(value, "0") == 0) {
        // The comparisons above let only two texts through, so the first character settles it.
        out = value[0] == '1';
        return true;
    }
    // The first five characters decide: "true" must be the whole value, "false" a prefix.
    if (beginsWithWord(value, "true") && value[4] == 0) {
        out = true;
        return true;
    }
    if (beginsWithWord(value, "false")) {
        out = false;
        return true;
    }
    return false;
}

namespace {

template <class T, bool (*Scan)(char const*&, T&)>
Math::Vec3<T> scanVec3(char const* text) {
    T values[3] = {0, 0, 0};
    scanList<T, Scan>(text, values, 3);
    return Math::Vec3<T>(values[0], values[1], values[2]);
}

template <class T, bool (*Scan)(char const*&, T&)>
Math::Vec2<T> scanVec2(char const* text) {
    T values[2] = {0, 0};
    scanList<T, Scan>(text, values, 2);
    return Math::Vec2<T>(values[0], values[1]);
}

}  // namespace

Math::Vec3<float> toVec3f(char const* text) {
    return scanVec3<float, scanFloat>(text);
}

Math::Vec3<int> toVec3i32(char const* text) {
    return scanVec3<int, scanInt32>(text);
}

Math::Vec3<unsigned int> toVec3u32(char const* text) {
    return scanVec3<unsigned int, scanUInt32>(text);
}

Math::Vec2<float> toVec2f(char const* text) {
    return scanVec2<float, scanFloat>(text);
}

Math::Vec2<int> toVec2i32(char const* text) {
    return scanVec2<int, scanInt32>(text);
}

Math::Vec2<unsigned int> toVec2u32(char const* text) {
    return scanVec2<unsigned int, scanUInt32>(text);
}

namespace {

unsigned int format(char* out, unsigned int size, double value, std::chars_format form) {
    if (size == 0) {
        return 0;
    }
    // One byte is held back because to_chars writes no terminator. With size 4 in the general
    // form, 0.5 fits as three characters plus the 0, while 0.25 fails and leaves an empty text and
    // the answer 0.
    std::to_chars_result result = std::to_chars(out, out + size - 1, value, form, 6);
    if (result.ec != std::errc()) {
        out[0] = 0;
        return 0;
    }
    *result.ptr = 0;
    return static_cast<unsigned int>(result.ptr - out);
}

}  // namespace

unsigned int formatGeneral(char* out, unsigned int size, double value) {
    return format(out, size, value, std::chars_format::general);
}

unsigned int formatFixed(char* out, unsigned int size, double value) {
    return format(out, size, value, std::chars_format::fixed);
}

}  // namespace Text
}  // namespace XML
}  // namespace Parser
}  // namespace Common
}  // namespace VESK
