/*
 * Decodes a server reply into a RoomReply.
 */
#include "conference/recordbytes.h"
#include "conference/roomreply.h"


namespace VESK {
namespace VoiceClient {

bool RoomReply::fromBytes(void const* data, std::size_t len, RoomReply& out) {
    // The exact length keeps the fixed offsets below in bounds: the last field ends at 272 + 4 =
    // 276.
    if (data == nullptr || len != BYTES) {
        return false;
    }
    uint8_t const* const bytes = static_cast<uint8_t const*>(data);
    // Filled aside, so out changes only once the whole reply is read.
    RoomReply reply;
    reply.action = RecordBytes::getInt(bytes, 4);
    reply.result = RecordBytes::getInt(bytes, 8);
    reply.roomName = RecordBytes::getText(bytes, ROOM_NAME_OFFSET, ROOM_NAME_ROOM);
    reply.seat = RecordBytes::getInt(bytes, 268);
    reply.playerNr = RecordBytes::getInt(bytes, 272);
    out = std::move(reply);
    return true;
}

}  // namespace VoiceClient
}  // namespace VESK
