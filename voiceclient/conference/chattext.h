#ifndef VESK_VOICECLIENT_CONFERENCE_CHATTEXT_H
#define VESK_VOICECLIENT_CONFERENCE_CHATTEXT_H

#include "api.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace VESK {
namespace VoiceClient {

/// Chat travels as cmd_userData whose data is the text in UTF-16LE, two bytes a unit, without
/// a terminator. Thread-safe.
TOLVARVOICE_API std::vector<uint8_t> chatTextToBytes(std::u16string const& text);

/// The text in the `len` bytes at `data` (null only with `len` 0): `len` / 2 units, a last odd
/// byte ignored.
TOLVARVOICE_API std::u16string chatTextFromBytes(void const* data, std::size_t len);

}  // namespace VoiceClient
}  // namespace VESK

#endif
