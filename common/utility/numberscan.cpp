#include "utility/numberscan.h"

#include "utility/charclass.h"

#include <clocale>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace VESK {
namespace Common {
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

}  // namespace Text
}  // namespace Common
}  // namespace VESK
