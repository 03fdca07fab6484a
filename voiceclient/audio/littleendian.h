#ifndef VESK_VOICECLIENT_AUDIO_LITTLEENDIAN_H
#define VESK_VOICECLIENT_AUDIO_LITTLEENDIAN_H

#include <cstdint>

namespace VESK {
namespace VoiceClient {
namespace LittleEndian {

// Fields of records and files, written and read byte by byte whatever the host's byte order.

inline void put16(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}
inline void put32(uint8_t* at, uint32_t value) {
    for (unsigned i = 0; i < 4; ++i) {
        at[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}
inline uint16_t get16(uint8_t const* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }
inline uint32_t get32(uint8_t const* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

}  // namespace LittleEndian
}  // namespace VoiceClient
}  // namespace VESK

#endif
