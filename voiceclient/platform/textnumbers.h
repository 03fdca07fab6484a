#ifndef VESK_VOICECLIENT_PLATFORM_TEXTNUMBERS_H
#define VESK_VOICECLIENT_PLATFORM_TEXTNUMBERS_H

#include "api.h"

#include <cstdint>
#include <string>

namespace VESK {
namespace VoiceClient {

/// The 32-bit integer that `text` spells, or `defaultValue` when it spells none.
///
/// Bytes of code 32 or less are dropped from both ends; then an optional "+" or "-", then
/// either decimal digits, or hexadecimal digits (any case) after "$", "x" or "0x" or before
/// "h" ("$1F", "x1f", "0X1F", "1Fh" are all 31). Up to 8 hexadecimal digits are the bit
/// pattern of the result ("$FFFFFFFF" is -1); a sign in front negates it.
///
/// The default comes back for a null or empty text, any other byte ("12abc", "1 2"), a decimal
/// number outside -2147483648..2147483647 and more than 8 hexadecimal digits.
/// `text`: in, zero-terminated, may be null. Thread-safe; independent of the locale.
TOLVARVOICE_API int textToInt(char const* text, int defaultValue);

/// Reads `text` as a plain decimal 32-bit integer: an optional "+" or "-" and at least one digit,
/// nothing else (no blanks, no hexadecimal). Returns true and sets `out`; false, `out`
/// unchanged, for any other text and for values outside -2147483648..2147483647.
TOLVARVOICE_API bool decimalTextToInt(std::string const& text, int& out);
/// `value` in decimal with its digits grouped by three, the groups separated by one blank:
/// "0", "999", "1 234 567", "-1 234". Thread-safe; independent of the locale.
TOLVARVOICE_API std::string intToText(int64_t value);

}  // namespace VoiceClient
}  // namespace VESK

#endif
