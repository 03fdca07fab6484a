/*
 * Serialises a play event into a zeroed buffer, the head first and then the values, the last
 * ending at 288 + 44 = 332.
 */
#include "conference/playeventrecord.h"
#include "conference/recordbytes.h"


namespace VESK {
namespace VoiceClient {

std::vector<uint8_t> PlayEventRecord::toBytes() const {
    std::vector<uint8_t> record(BYTES, 0);
    head.writeTo(record.data());
    for (std::size_t i = 0; i < VALUE_COUNT; ++i) {
        RecordBytes::putInt(record, VALUES_OFFSET + 4 * i, values[i]);
    }
    return record;
}

}  // namespace VoiceClient
}  // namespace VESK
