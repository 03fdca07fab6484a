#ifndef VESK_VOICECLIENT_NETWORK_PACKETHEADER_H
#define VESK_VOICECLIENT_NETWORK_PACKETHEADER_H

#include "api.h"

#include <cstddef>
#include <cstdint>

namespace VESK {
namespace VoiceClient {

/// Commands of the voice transport (PacketHeader::command). Other values are the application's
/// own records; they reach it through the stream's `onPacketEvent` only.
constexpr unsigned char cmd_hello = 1;       ///< no data: a client connects; the server answers
constexpr unsigned char cmd_bye = 2;         ///< no data: the sender leaves
constexpr unsigned char cmd_serverFull = 3;  ///< no data: the server refuses the client
constexpr unsigned char cmd_format = 16;     ///< a FormatExchangeRecord
constexpr unsigned char cmd_formatAlt = 17;  ///< the same; received, never sent
constexpr unsigned char cmd_audio = 32;      ///< encoded audio
constexpr unsigned char cmd_audioAlt = 33;   ///< the same without the byte-order step; never sent
constexpr unsigned char cmd_text = 34;       ///< single-byte text
constexpr unsigned char cmd_userData = 35;   ///< the application's data

/// The 8-byte header in front of every datagram of the voice transport, little-endian:
///
///     offset  width  field
///      0      1      command
///      1      2      checkWord: low XOR high 16 bits of crc32() over the whole message's data
///      3      2      sequence: the message's number
///      5      1      fragment: the fragment's index in bits 0-6, bit 7 on the last fragment
///      6      2      length: data bytes in this datagram
///
/// A message whose data does not fit one datagram goes out as several fragments with the same
/// command, check word and sequence. A message without data is one header, `length` 0, bit 7
/// set: a hello numbered 1 is 01 00 00 01 00 80 00 00.
/// Threads: a plain value.
struct TOLVARVOICE_API PacketHeader {
    static constexpr std::size_t BYTES = 8;
    /// Bit 7 of `fragment`: the message's last fragment.
    static constexpr uint8_t LAST_FRAGMENT = 0x80;
    /// Bits 0-6 of `fragment`: the fragment's index, so a message has at most MAX_FRAGMENTS.
    static constexpr uint8_t FRAGMENT_INDEX = 0x7F;
    static constexpr unsigned MAX_FRAGMENTS = 128;
    /// The largest datagram a conforming peer sends, and the data bytes it can carry.
    static constexpr unsigned MAX_DATAGRAM_BYTES = 8000;
    static constexpr unsigned MAX_PACKET_DATA = MAX_DATAGRAM_BYTES - BYTES;
    /// The datagram size used when the platform reports none.
    static constexpr unsigned DEFAULT_DATAGRAM_BYTES = 1500;

    uint8_t command = 0;
    uint16_t checkWord = 0;
    uint16_t sequence = 0;
    uint8_t fragment = 0;
    uint16_t length = 0;

    /// Writes the header's BYTES to `out`.
    void write(uint8_t* out) const;
    /// The header in the first BYTES at `in` (which must hold them).
    static PacketHeader read(uint8_t const* in);
    /// The check word of a message's `len` bytes of `data` (null only with `len` 0).
    static uint16_t checkWordOf(void const* data, std::size_t len);
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
