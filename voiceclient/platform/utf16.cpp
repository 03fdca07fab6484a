/*
 * Converts between UTF-8 and UTF-16 one code point at a time. utf16FromUtf8() takes code points
 * from nextCodePoint() and splits those above 0xFFFF into surrogate pairs; utf8FromUtf16() joins
 * the pairs again and hands each code point to appendUtf8(). Malformed input never fails a
 * conversion: REPLACEMENT takes its place and reading goes on, so such text does not survive a
 * round trip.
 */
#include "platform/utf16.h"

#include <cstdint>

namespace VESK {
namespace VoiceClient {

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

/// The code point that starts at `text[at]`, advancing `at` past it; REPLACEMENT (one byte
/// consumed) for anything that is not a well-formed sequence.
char32_t nextCodePoint(std::string const& text, std::size_t& at) {
    unsigned char const lead = static_cast<unsigned char>(text[at]);
    std::size_t length;
    char32_t code;
    // The lowest code point that needs this length. It exposes overlong forms: C0 80 decodes to 0,
    // below 0x80, and is refused.
    char32_t least;
    if (lead < 0x80) {
        ++at;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, code = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07, least = 0x10000;
    } else {
        ++at;
        return REPLACEMENT;
    }
    // The sequence is cut off by the end of the text; checked first so that the loop below stays
    // inside it.
    if (text.size() - at < length) {
        ++at;
        return REPLACEMENT;
    }
    for (std::size_t i = 1; i < length; ++i) {
        unsigned char const next = static_cast<unsigned char>(text[at + i]);
        if (!isContinuation(next)) {
            // Only the lead byte is given up, so the byte that broke the sequence is read afresh:
            // E2 41 gives REPLACEMENT, then "A".
            ++at;
            return REPLACEMENT;
        }
        code = code << 6 | (next & 0x3F);
    }
    // Surrogates are no characters of their own: ED A0 80 decodes to 0xD800 and ends up as three
    // REPLACEMENTs, one for each byte.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        ++at;
        return REPLACEMENT;
    }
    at += length;
    return code;
}

// Relies on its caller for a code point up to 0x10FFFF that is no surrogate. 0x20AC becomes E2 82
// AC.
void appendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

std::u16string utf16FromUtf8(std::string const& text) {
    std::u16string out;
    // Enough for any text, as no sequence gives more units than it has bytes.
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        char32_t const code = nextCodePoint(text, at);
        if (code >= 0x10000) {
            // 0x1F600 less 0x10000 is 0xF600; its upper bits 0x3D give D83D and its lower ten,
            // 0x200, give DE00.
            out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(code);
        }
    }
    return out;
}

std::string utf8FromUtf16(std::u16string const& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        char32_t code = text[at];
        // A high surrogate counts only with a low one right behind it; a lone half of either kind,
        // also at the end of the text, falls to the next branch.
        if (code >= 0xD800 && code <= 0xDBFF && at + 1 < text.size() && text[at + 1] >= 0xDC00 &&
            text[at + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[at + 1] - 0xDC00);
            // Steps over the low half, which would otherwise be read again as a lone surrogate.
            ++at;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = REPLACEMENT;
        }
        appendUtf8(out, code);
    }
    return out;
}

}  // namespace VoiceClient
}  // namespace VESK
