/*
 * Converts a packet header between its fields and the 8 wire bytes, one field at a time, so struct
 * padding never reaches the wire.
 */
#include "audio/littleendian.h"
#include "network/packetheader.h"
#include "platform/crc32.h"


namespace VESK {
namespace VoiceClient {

void PacketHeader::write(uint8_t* out) const {
    out[0] = command;
    LittleEndian::put16(&out[1], checkWord);
    LittleEndian::put16(&out[3], sequence);
    out[5] = fragment;
    LittleEndian::put16(&out[6], length);
}

PacketHeader PacketHeader::read(uint8_t const* in) {
    PacketHeader header;
    header.command = in[0];
    header.checkWord = LittleEndian::get16(&in[1]);
    header.sequence = LittleEndian::get16(&in[3]);
    header.fragment = in[5];
    header.length = LittleEndian::get16(&in[6]);
    return header;
}

uint16_t PacketHeader::checkWordOf(void const* data, std::size_t len) {
    uint32_t const crc = crc32(data, len);
    // Folds both halves into one word: a CRC of 0x12345678 gives 0x5678 ^ 0x1234 = 0x444C.
    return static_cast<uint16_t>((crc & 0xFFFF) ^ (crc >> 16));
}

}  // namespace VoiceClient
}  // namespace VESK
