#ifndef VESK_VOICECLIENT_PLATFORM_BASE64_H
#define VESK_VOICECLIENT_PLATFORM_BASE64_H

#include "api.h"

#include <cstddef>
#include <string>
#include <vector>

namespace VESK {
namespace VoiceClient {

/// Base64 in the standard alphabet ("A"-"Z", "a"-"z", "0"-"9", "+", "/"), padded with "=" to a
/// multiple of four characters, without line breaks. This is how settings keep binary records.
/// `data`: in, `length` bytes (null only with `length` 0). Thread-safe.
TOLVARVOICE_API std::string base64Encode(void const* data, std::size_t length);

/// The bytes that `text` encodes in the standard alphabet. Blanks, tabs and line breaks are
/// skipped; the padding may be missing or partial ("QQ", "QQ=" and "QQ==" all give "A").
/// Returns no bytes, as for an empty text, when `text` holds any other character, an "=" that
/// is not at the end, more padding than the last group lacks, or a last group of a single
/// character. Thread-safe.
TOLVARVOICE_API std::vector<unsigned char> base64Decode(std::string const& text);

}  // namespace VoiceClient
}  // namespace VESK

#endif
