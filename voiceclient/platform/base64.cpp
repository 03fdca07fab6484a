/*
 * Converts bytes to base64 text and back, using an alphabet for encoding and a reverse table built
 * from it at compile time for decoding. Both directions work on groups of 24 bits, three bytes
 * against four characters, and treat a shorter last group separately. Decoding is all or nothing:
 * an error discards the bytes already decoded.
 */
#include "platform/base64.h"

#include <array>

namespace VESK {
namespace VoiceClient {

namespace {

constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr signed char NOT_BASE64 = -1;
constexpr signed char SKIPPED = -2;

constexpr std::array<signed char, 256> makeValues() {
    std::array<signed char, 256> values{};
    for (signed char& value : values) {
        // Zero is the value of "A", so unused codes need a mark of their own.
        value = NOT_BASE64;
    }
    for (int i = 0; i < 64; ++i) {
        // The cast keeps the index from going negative where char is signed. The loop stops at 64
        // to leave out the string's terminating null.
        values[static_cast<unsigned char>(ALPHABET[i])] = static_cast<signed char>(i);
    }
    values[' '] = SKIPPED;
    values['\t'] = SKIPPED;
    values['\r'] = SKIPPED;
    values['\n'] = SKIPPED;
    return values;
}

constexpr std::array<signed char, 256> VALUES = makeValues();

}  // namespace

std::string base64Encode(void const* data, std::size_t length) {
    unsigned char const* bytes = static_cast<unsigned char const*>(data);
    std::string text;
    text.reserve((length + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        unsigned const group = (unsigned(bytes[i]) << 16) | (unsigned(bytes[i + 1]) << 8) | bytes[i + 2];
        text += ALPHABET[(group >> 18) & 63];
        text += ALPHABET[(group >> 12) & 63];
        text += ALPHABET[(group >> 6) & 63];
        text += ALPHABET[group & 63];
    }
    if (i < length) {
        bool const two = i + 1 < length;
        // Missing bytes count as zero bits. "A" (0x41) gives 0x410000, whose first two digits are
        // 16 and 16, hence "QQ=="; "AB" gives "QUI=".
        unsigned const group = (unsigned(bytes[i]) << 16) | (two ? unsigned(bytes[i + 1]) << 8 : 0u);
        text += ALPHABET[(group >> 18) & 63];
        text += ALPHABET[(group >> 12) & 63];
        text += two ? ALPHABET[(group >> 6) & 63] : '=';
        text += '=';
    }
    return text;
}

std::vector<unsigned char> base64Decode(std::string const& text) {
    std::vector<unsigned char> bytes;
    bytes.reserve(text.size() / 4 * 3 + 2);
    unsigned group = 0;
    unsigned digits = 0;   // in `group`, 0..3
    std::size_t total = 0;  // alphabet characters seen
    unsigned padding = 0;
    for (char const c : text) {
        unsigned char const code = static_cast<unsigned char>(c);
        if (code == '=') {
            ++padding;
            continue;
        }
        signed char const value = VALUES[code];
        if (value == SKIPPED) {
            continue;
        }
        // After the first "=" only further "=" and skipped characters are accepted.
        if (value == NOT_BASE64 || padding > 0) {
            return {};
        }
        group = (group << 6) | static_cast<unsigned>(value);
        ++total;
        if (++digits == 4) {
            bytes.push_back(static_cast<unsigned char>(group >> 16));
            bytes.push_back(static_cast<unsigned char>(group >> 8));
            bytes.push_back(static_cast<unsigned char>(group));
            group = 0;
            digits = 0;
        }
    }
    // Two digits in the last group lack two characters, three lack one and a full group none, so
    // "QQ===" and "QUJD=" are both rejected.
    unsigned const missing = (4 - total % 4) % 4;
    if (digits == 1 || padding > missing) {
        return {};
    }
    // Two digits hold 12 bits, of which the lowest 4 are dropped unchecked: "QQ" is 0x410 and
    // gives 0x41, and "QR" gives the same. Three digits hold 18 bits and drop 2.
    if (digits == 2) {
        bytes.push_back(static_cast<unsigned char>(group >> 4));
    } else if (digits == 3) {
        bytes.push_back(static_cast<unsigned char>(group >> 10));
        bytes.push_back(static_cast<unsigned char>(group >> 2));
    }
    return bytes;
}

}  // namespace VoiceClient
}  // namespace VESK
