/*
 * Turns text into 32-bit integers and integers into grouped text, without the C library's
 * locale-dependent number functions. textToInt() and decimalTextToInt() strip the sign themselves
 * and leave the digits to parseMagnitude(), which yields an unsigned 64-bit magnitude. They then
 * check the range, which depends on the sign, and apply the sign in unsigned arithmetic.
 * intToText() goes the other way, building its digits from the last to the first.
 */
#include "platform/textnumbers.h"
#include "platform/texttrim.h"

#include <cstring>
#include <iterator>

namespace VESK {
namespace VoiceClient {

namespace {

/// Hexadecimal digits that still fit 32 bits.
constexpr std::size_t MAX_HEX_DIGITS = 8;

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

/// The magnitude spelled by [begin, end): the bit pattern of up to 8 hexadecimal digits when
/// `hex`, else a decimal value up to 2^31. False for anything else.
bool parseMagnitude(char const* begin, char const* end, bool hex, uint64_t& magnitude) {
    // Catches what is left of "-", "$" or "h" once the sign and the hexadecimal mark are gone.
    if (begin == end) {
        return false;
    }
    magnitude = 0;
    if (hex) {
        // Leading zeros count too: "$000000001" has nine digits and is refused.
        if (static_cast<std::size_t>(end - begin) > MAX_HEX_DIGITS) {
            return false;
        }
        for (char const* c = begin; c != end; ++c) {
            int const digit = hexDigit(*c);
            if (digit < 0) {
                return false;
            }
            magnitude = magnitude * 16 + static_cast<uint64_t>(digit);
        }
        return true;
    }
    for (char const* c = begin; c != end; ++c) {
        if (*c < '0' || *c > '9') {
            return false;
        }
        magnitude = magnitude * 10 + static_cast<uint64_t>(*c - '0');
        // Checked after each digit, so that a text of any length cannot overflow the 64 bits. 2^31
        // itself passes because -2147483648 needs it; the callers refuse it without a minus.
        if (magnitude > (uint64_t(1) << 31)) {
            return false;
        }
    }
    return true;
}

}  // namespace

int textToInt(char const* text, int defaultValue) {
    if (text == nullptr) {
        return defaultValue;
    }
    char const* begin = text;
    char const* end = text + std::strlen(text);
    while (begin < end && isBlankCode(*begin)) {
        ++begin;
    }
    while (end > begin && isBlankCode(end[-1])) {
        --end;
    }
    bool negative = false;
    if (begin < end && (*begin == '+' || *begin == '-')) {
        negative = *begin == '-';
        ++begin;
    }
    // The first mark found wins and only one is removed: in "$1Fh" the "h" stays behind as a bad
    // digit, and the default is returned.
    bool hex = true;
    if (begin < end && *begin == '$') {
        ++begin;
    } else if (end - begin >= 2 && begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X')) {
        begin += 2;
    } else if (begin < end && (*begin == 'x' || *begin == 'X')) {
        ++begin;
    } else if (begin < end && (end[-1] == 'h' || end[-1] == 'H')) {
        --end;
    } else {
        hex = false;
    }
    uint64_t magnitude = 0;
    if (!parseMagnitude(begin, end, hex, magnitude)) {
        return defaultValue;
    }
    // Hexadecimal is exempt, being a bit pattern: "$80000000" gives -2147483648, while decimal
    // "2147483648" gives the default.
    if (!hex && !negative && magnitude > 0x7FFFFFFFu) {
        return defaultValue;
    }
    uint32_t const pattern = static_cast<uint32_t>(magnitude);
    // Unsigned negation wraps instead of overflowing: "-2147483648" has the pattern 0x80000000,
    // which negates to itself, and "-$FFFFFFFF" gives 1.
    return static_cast<int>(negative ? 0u - pattern : pattern);
}

bool decimalTextToInt(std::string const& text, int& out) {
    char const* begin = text.data();
    char const* const end = begin + text.size();
    bool negative = false;
    if (begin < end && (*begin == '+' || *begin == '-')) {
        negative = *begin == '-';
        ++begin;
    }
    uint64_t magnitude = 0;
    if (!parseMagnitude(begin, end, false, magnitude) || (!negative && magnitude > 0x7FFFFFFFu)) {
        return false;
    }
    out = static_cast<int>(negative ? 0u - static_cast<uint32_t>(magnitude) : static_cast<uint32_t>(magnitude));
    return true;
}

std::string intToText(int64_t value) {
    // Negated as unsigned, since the lowest int64_t has no positive counterpart.
    uint64_t magnitude = value < 0 ? 0u - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    // The longest result takes 26 characters: 19 digits, 6 blanks and a minus.
    char reversed[32];
    std::size_t length = 0;
    unsigned digits = 0;
    do {
        // The blank is added only once a further digit is known to follow, so 999 gets none; 1234
        // is stored as "432 1" and read backwards below.
        if (digits > 0 && digits % 3 == 0) {
            reversed[length++] = ' ';
        }
        reversed[length++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
        ++digits;
    } while (magnitude != 0);
    if (value < 0) {
        reversed[length++] = '-';
    }
    return std::string(std::make_reverse_iterator(reversed + length), std::make_reverse_iterator(reversed));
}

}  // namespace VoiceClient
}  // namespace VESK
