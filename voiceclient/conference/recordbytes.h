#ifndef VESK_VOICECLIENT_CONFERENCE_RECORDBYTES_H
#define VESK_VOICECLIENT_CONFERENCE_RECORDBYTES_H

#include "audio/littleendian.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace VESK {
namespace VoiceClient {
namespace RecordBytes {

// Fields of the conference records, little-endian at fixed offsets of a zeroed record.

inline void putInt(std::vector<uint8_t>& record, std::size_t at, int32_t value) {
    LittleEndian::put32(&record[at], static_cast<uint32_t>(value));
}

inline int32_t getInt(uint8_t const* record, std::size_t at) {
    return static_cast<int32_t>(LittleEndian::get32(record + at));
}

/// An IEEE 754 double in 8 bytes.
inline void putDouble(std::vector<uint8_t>& record, std::size_t at, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    LittleEndian::put32(&record[at], static_cast<uint32_t>(bits));
    LittleEndian::put32(&record[at + 4], static_cast<uint32_t>(bits >> 32));
}

/// At most `maxBytes` bytes of `text` at `at`; the record's zeros after them terminate it.
inline void putText(std::vector<uint8_t>& record, std::size_t at, std::string const& text, std::size_t maxBytes) {
    std::size_t const length = std::min(text.size(), maxBytes);
    std::memcpy(&record[at], text.data(), length);
}

/// The text in the `room` bytes at `at`, up to its zero or the room's end.
inline std::string getText(uint8_t const* record, std::size_t at, std::size_t room) {
    char const* const begin = reinterpret_cast<char const*>(record + at);
    return std::string(begin, std::find(begin, begin + room, '\0'));
}

}  // namespace RecordBytes
}  // namespace VoiceClient
}  // namespace VESK

#endif
