/*
 * Builds the announcement's bytes through textRecordBytes(), which cuts only the written copy, not
 * the record's text.
 */
#include "conference/roomeventrecord.h"
#include "conference/textrecord.h"


namespace VESK {
namespace VoiceClient {

std::vector<uint8_t> RoomEventRecord::toBytes() const {
    return textRecordBytes(head, text, BYTES, TEXT_OFFSET, MAX_TEXT_BYTES);
}

}  // namespace VoiceClient
}  // namespace VESK
