#include "parser/xml/xmltext.h"

#include <vesk/common/utility/lowercase.h>

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>

namespace VESK {
namespace Common {
namespace Parser {
namespace XML {
namespace Text {

namespace {

// The value of the digit `c` in `base` (at most 16), or `base` when it is none.
inline unsigned int digitValue(char c, unsigned int base) {
    unsigned int value = base;
    if (c >= '0' && c <= '9') {
        value = static_cast<unsigned int>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
        value = static_cast<unsigned int>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
        value = static_cast<unsigned int>(c - 'A' + 10);
    }
    return value < base ? value : base;
}

inline bool isDigit(char c, unsigned int base = 10) {
    return digitValue(c, base) < base;
}

// Reads blanks, a sign and digits of `base`; a base of 0 chooses it as strtol does ("0x"
// before a hexadecimal digit 16, another leading 0 8, else 10). A magnitude above `limit`
// becomes `limit` and sets `overflow`; answers whether a digit was found, and leaves `cursor`
// after the last digit.
bool readDecimal(char const*& cursor, uint64_t limit, bool& negative, uint64_t& magnitude, bool& overflow,
                 unsigned int base = 10) {
    char const* p = cursor;
    while (isSpace(*p)) {
        ++p;
    }
    negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    if (base == 0) {
        base = 10;
        if (*p == '0') {
            base = 8;
            if ((p[1] == 'x' || p[1] == 'X') && isDigit(p[2], 16)) {
                base = 16;
                p += 2;
            }
        }
    }
    if (!isDigit(*p, base)) {
        return false;
    }
    magnitude = 0;
    overflow = false;
    for (; isDigit(*p, base); ++p) {
        uint64_t digit = digitValue(*p, base);
        if (overflow || magnitude > (limit - digit) / base) {
            overflow = true;
            magnitude = limit;
        } else {
            magnitude = magnitude * base + digit;
        }
    }
    cursor = p;
    return true;
}

// A signed value saturated into [min, max].
template <class T>
bool readSigned(char const*& cursor, T& out, unsigned int base = 10) {
    bool negative;
    bool overflow;
    uint64_t magnitude;
    uint64_t const max = static_cast<uint64_t>(std::numeric_limits<T>::max());
    if (!readDecimal(cursor, max + 1, negative, magnitude, overflow, base)) {
        return false;
    }
    if (negative) {
        out = magnitude > max ? std::numeric_limits<T>::min() : static_cast<T>(-static_cast<T>(magnitude));
    } else {
        out = magnitude > max ? std::numeric_limits<T>::max() : static_cast<T>(magnitude);
    }
    return true;
}

// strtoul/strtoull: the magnitude saturates at the type's maximum, a minus sign negates it
// modulo 2^bits (so "-1" gives the maximum too).
template <class T>
bool readUnsigned(char const*& cursor, T& out) {
    bool negative;
    bool overflow;
    uint64_t magnitude;
    if (!readDecimal(cursor, std::numeric_limits<T>::max(), negative, magnitude, overflow)) {
        return false;
    }
    T value = static_cast<T>(magnitude);
    out = negative && !overflow ? static_cast<T>(T(0) - value) : value;
    return true;
}

locale_t cLocale() {
    static locale_t const locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

}  // namespace

int toInt32(char const* text) {
    int value = 0;
    readSigned(text, value);
    return value;
}

int64_t toInt64(char const* text) {
    int64_t value = 0;
    readSigned(text, value);
    return value;
}

unsigned int toUInt32(char const* text) {
    return static_cast<unsigned int>(static_cast<uint64_t>(toInt64(text)));
}

uint64_t toUInt64(char const* text) {
    uint64_t value = 0;
    readUnsigned(text, value);
    return value;
}

double toDouble(char const* text) {
    return strtod_l(text, nullptr, cLocale());
}

namespace {

// Whether `text` begins with the lower-case `word` in any case.
bool beginsWithWord(char const* text, char const* word) {
    for (; *word != 0; ++text, ++word) {
        if (toLowerAscii(*text) != *word) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool toBool(char const* text) {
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

bool scanUInt64(char const*& cursor, uint64_t& out) {
    return readUnsigned(cursor, out);
}

bool scanInt32(char const*& cursor, int& out) {
    return readSigned(cursor, out);
}

bool scanInt32AnyBase(char const*& cursor, int& out) {
    return readSigned(cursor, out, 0);
}

bool scanUInt32(char const*& cursor, unsigned int& out) {
    return readUnsigned(cursor, out);
}

namespace {

template <class T, T (*Convert)(char const*, char**, locale_t)>
bool scanReal(char const*& cursor, T& out) {
    char* end = nullptr;
    T value = Convert(cursor, &end, cLocale());
    if (end == cursor) {
        return false;
    }
    out = value;
    cursor = end;
    return true;
}

}  // namespace

bool scanFloat(char const*& cursor, float& out) {
    return scanReal<float, strtof_l>(cursor, out);
}

bool scanDouble(char const*& cursor, double& out) {
    return scanReal<double, strtod_l>(cursor, out);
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
