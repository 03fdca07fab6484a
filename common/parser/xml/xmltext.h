#ifndef VESK_COMMON_PARSER_XML_XMLTEXT_H
#define VESK_COMMON_PARSER_XML_XMLTEXT_H

// Number text of the XML trees, read and written in the C locale whatever the host's locale.
// The readers follow the C library's conversions as the kit's stored files expect them:
// leading blanks, an optional sign, then as many digits as fit; text that is no number
// gives 0. Integers that do not fit saturate at the type's limits.

#include <vesk/common/math/vec2.h>
#include <vesk/common/math/vec3.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Parser {
namespace XML {
namespace Text {

/// Whether `c` is a blank of the C locale's isspace (space, \t, \n, \v, \f, \r).
inline bool isSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

/// `atoi`: 32-bit signed, saturating.
int toInt32(char const* text);
/// The 64-bit `atoi`: signed, saturating.
int64_t toInt64(char const* text);
/// Low 32 bits of toInt64, so "-1" gives 4294967295.
unsigned int toUInt32(char const* text);
/// sscanf's 64-bit "%u": a minus sign negates modulo 2^64, overflow saturates; 0 without
/// digits.
uint64_t toUInt64(char const* text);
/// `atof` in the C locale.
double toDouble(char const* text);

/// A text element's boolean: "1" true, "0" false, else whether it begins with "true" in
/// any case.
bool toBool(char const* text);
/// An attribute's boolean: "1", "0", or exactly "true" or a value beginning with "false",
/// in any case. Any other value answers false and leaves `out` untouched.
bool attributeToBool(char const* value, bool& out);

/// The scanned conversions ("%u" of 64 bits, "%d", "%i", "%u", "%f", "%lf"): each skips
/// leading blanks, reads one number from `*cursor`, advances the cursor past it and answers
/// true; without a number the cursor and `out` stay unchanged and the answer is false.
/// scanInt32AnyBase reads "0x" or "0X" followed by a hexadecimal digit as hexadecimal, any
/// other leading 0 as octal and the rest as decimal; the integers saturate.
bool scanUInt64(char const*& cursor, uint64_t& out);
bool scanInt32(char const*& cursor, int& out);
bool scanInt32AnyBase(char const*& cursor, int& out);
bool scanUInt32(char const*& cursor, unsigned int& out);
bool scanFloat(char const*& cursor, float& out);
bool scanDouble(char const*& cursor, double& out);

/// Scans `count` numbers separated by `separator`, which must follow each number directly,
/// as sscanf with "%x/%x/..." does; stops at the first number or separator missing. A
/// separator of 0 takes the numbers as they follow one another, as "%x %x" does. Answers
/// how many numbers were stored.
template <class T, bool (*Scan)(char const*&, T&)>
unsigned int scanList(char const* text, T* values, unsigned int count, char separator = '/') {
    char const* cursor = text;
    for (unsigned int i = 0; i < count; ++i) {
        if (i > 0 && separator != 0) {
            if (*cursor != separator) {
                return i;
            }
            ++cursor;
        }
        if (!Scan(cursor, values[i])) {
            return i;
        }
    }
    return count;
}

/// Vectors written "x/y/z" or "x/y", scanned as sscanf with "%f/%f/%f", "%d/%d/%d" or
/// "%u/%u/%u" (and the two-component forms) does: a component that the text does not supply,
/// as after a blank before a '/', stays 0.
Math::Vec3<float> toVec3f(char const* text);
Math::Vec3<int> toVec3i32(char const* text);
Math::Vec3<unsigned int> toVec3u32(char const* text);
Math::Vec2<float> toVec2f(char const* text);
Math::Vec2<int> toVec2i32(char const* text);
Math::Vec2<unsigned int> toVec2u32(char const* text);

/// printf's "%g" (six significant digits) and "%f" (six decimals) in the C locale. Write at
/// most `size` bytes including the terminating 0; answer the characters written.
unsigned int formatGeneral(char* out, unsigned int size, double value);
unsigned int formatFixed(char* out, unsigned int size, double value);

}  // namespace Text
}  // namespace XML
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif
