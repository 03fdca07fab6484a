/*
 * Converts the stream format between its fields and a fixed little-endian layout, in a short form
 * and a longer one that adds the codec's driver.
 */
#include "audio/littleendian.h"
#include "pipes/formatexchangerecord.h"

#include <algorithm>
#include <cstring>

namespace VESK {
namespace VoiceClient {

std::vector<uint8_t> FormatExchangeRecord::toBytes() const {
    // The zero fill supplies the reserved bytes and the zero that ends the library name.
    std::vector<uint8_t> bytes(full ? FULL_BYTES : SHORT_BYTES, 0);
    LittleEndian::put32(&bytes[0], formatTag);
    LittleEndian::put32(&bytes[4], samplesPerSec);
    LittleEndian::put32(&bytes[8], bitsPerSample);
    LittleEndian::put32(&bytes[12], numChannels);
    if (full) {
        bytes[DRIVER_MODE_OFFSET] = driverMode;
        // A 200-byte name is cut to 129, leaving the last byte of the record zero.
        std::size_t const length = std::min(driverLibrary.size(), LIBRARY_ROOM - 1);
        std::memcpy(&bytes[LIBRARY_OFFSET], driverLibrary.data(), length);
    }
    return bytes;
}

bool FormatExchangeRecord::fromBytes(void const* data, std::size_t len, FormatExchangeRecord& out) {
    uint8_t const* bytes = static_cast<uint8_t const*>(data);
    if (bytes == nullptr || len < SHORT_BYTES) {
        return false;
    }
    FormatExchangeRecord record;
    record.formatTag = LittleEndian::get32(&bytes[0]);
    record.samplesPerSec = LittleEndian::get32(&bytes[4]);
    record.bitsPerSample = LittleEndian::get32(&bytes[8]);
    record.numChannels = LittleEndian::get32(&bytes[12]);
    // Lengths from 20 to 153 are read as the short form, ignoring the extra bytes.
    if (len >= FULL_BYTES) {
        record.full = true;
        record.driverMode = bytes[DRIVER_MODE_OFFSET];
        char const* library = reinterpret_cast<char const*>(&bytes[LIBRARY_OFFSET]);
        // The text may lack its zero; strnlen then stops at 130 and the cut below makes it 129.
        record.driverLibrary.assign(library, ::strnlen(library, LIBRARY_ROOM));
        if (record.driverLibrary.size() > LIBRARY_ROOM - 1) {
            record.driverLibrary.resize(LIBRARY_ROOM - 1);
        }
    }
    out = std::move(record);
    return true;
}

}  // namespace VoiceClient
}  // namespace VESK
