#ifndef VESK_VOICECLIENT_PLATFORM_UTF16_H
#define VESK_VOICECLIENT_PLATFORM_UTF16_H

#include "api.h"

#include <string>

namespace VESK {
namespace VoiceClient {

/// Texts of the voice client travel and sit in rich edits as UTF-16 (surrogate pairs above
/// U+FFFF, lengths counted in 16-bit units) and are handed to hosts and single-line controls as
/// UTF-8. These convert between the two; a byte sequence that is not UTF-8 (a stray or missing
/// continuation byte, an overlong form, a surrogate, a code above U+10FFFF) and an unpaired
/// surrogate each become U+FFFD. Thread-safe.
TOLVARVOICE_API std::u16string utf16FromUtf8(std::string const& text);
TOLVARVOICE_API std::string utf8FromUtf16(std::u16string const& text);

}  // namespace VoiceClient
}  // namespace VESK

#endif
