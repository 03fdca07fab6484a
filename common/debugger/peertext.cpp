#include "debugger/peertext.h"

#include <cstdint>

namespace VESK {
namespace Common {
namespace Debugger {

namespace {

// The bytes of the UTF-8 character at `text` (`left` bytes readable, at least 1): 1 to 4, or
// 0 when they are no character (a stray continuation byte, an overlong form, a surrogate, a
// value above U+10FFFF, or a sequence that the readable bytes end).
unsigned int characterBytes(unsigned char const* text, unsigned int left) {
    unsigned char const lead = text[0];
    if (lead < 0x80) {
        return 1;
    }
    unsigned int bytes = 0;
    // The lowest and highest second byte of each lead, so that overlong forms, surrogates
    // and values above U+10FFFF are refused.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        bytes = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        bytes = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        bytes = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (left < bytes || text[1] < low || text[1] > high) {
        return 0;
    }
    for (unsigned int i = 2; i < bytes; ++i) {
        if ((text[i] & 0xC0) != 0x80) {
            return 0;
        }
    }
    return bytes;
}

}  // namespace

unsigned int peerTextCut(char const* text, unsigned int length) {
    unsigned char const* bytes = reinterpret_cast<unsigned char const*>(text);
    unsigned int at = 0;
    while (at < ClientInfo::MAX_TEXT_BYTES) {
        unsigned int const character = characterBytes(bytes + at, length - at);
        if (character == 0) {
            return ClientInfo::MAX_TEXT_BYTES;  // no UTF-8: bytes of no known encoding
        }
        if (at + character > ClientInfo::MAX_TEXT_BYTES) {
            return at;  // the bound falls inside this character
        }
        at += character;
    }
    return at;
}

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK
