/*
 * Builds the role name's bytes through textRecordBytes(), where a full 30-byte text still leaves
 * byte 302 zero.
 */
#include "conference/rolenamerecord.h"
#include "conference/textrecord.h"


namespace VESK {
namespace VoiceClient {

std::vector<uint8_t> RoleNameRecord::toBytes() const {
    return textRecordBytes(head, text, BYTES, TEXT_OFFSET, MAX_TEXT_BYTES);
}

}  // namespace VoiceClient
}  // namespace VESK
