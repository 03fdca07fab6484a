#ifndef VESK_COMMON_UTILITY_NUMBERSCAN_H
#define VESK_COMMON_UTILITY_NUMBERSCAN_H

// Numbers read from text in the C locale whatever the host's locale, as the C library's
// conversions read them and as the kit's stored files and its types' string forms expect:
// leading blanks, an optional sign, then as many digits as fit; text that is no number
// gives 0. Integers that do not fit saturate at the type's limits.

#include <cstdint>

namespace VESK {
namespace Common {
namespace Text {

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

}  // namespace Text
}  // namespace Common
}  // namespace VESK

#endif
