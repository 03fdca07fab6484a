/*
 * Serialises a join request into a zero-filled buffer, so the bytes outside head and playerNr stay
 * 0.
 */
#include "conference/joinrecord.h"
#include "conference/recordbytes.h"


namespace VESK {
namespace VoiceClient {

std::vector<uint8_t> JoinRecord::toBytes() const {
    std::vector<uint8_t> record(BYTES, 0);
    head.writeTo(record.data());
    RecordBytes::putInt(record, PLAYER_NR_OFFSET, playerNr);
    return record;
}

}  // namespace VoiceClient
}  // namespace VESK
