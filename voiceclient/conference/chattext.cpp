/*
 * Converts chat text to and from bytes by shifting, so the result does not depend on the host's
 * byte order.
 */
#include "conference/chattext.h"

namespace VESK {
namespace VoiceClient {

std::vector<uint8_t> chatTextToBytes(std::u16string const& text) {
    std::vector<uint8_t> bytes(2 * text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        bytes[2 * i] = static_cast<uint8_t>(text[i]);
        bytes[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
    }
    return bytes;
}

std::u16string chatTextFromBytes(void const* data, std::size_t len) {
    uint8_t const* const bytes = static_cast<uint8_t const*>(data);
    // Null data gives an empty text whatever `len` says; 5 bytes give 2 units.
    std::u16string text(data == nullptr ? 0 : len / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Low byte first: 0x41, 0x04 becomes 0x0441.
        text[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    }
    return text;
}

}  // namespace VoiceClient
}  // namespace VESK
