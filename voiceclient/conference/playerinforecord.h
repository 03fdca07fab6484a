#ifndef VESK_VOICECLIENT_CONFERENCE_PLAYERINFORECORD_H
#define VESK_VOICECLIENT_CONFERENCE_PLAYERINFORECORD_H

#include "api.h"
#include "conference/recordhead.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace VESK {
namespace VoiceClient {

/// Command of the PlayerInfoRecord on the conference connection.
constexpr unsigned char cmd_playerInfo = 80;

/// A player's state (place, heading, modes of the training session), which the client sends
/// to the room twice a second. 404 bytes, little-endian, every other byte 0:
///
///     offset  width  field              offset  width  field
///      0      264    head                316    4      dataExtra2
///     264     4      seat                324    4      dataExtra1
///     268     4      playerNr            328    4      recordMode
///     272     4      persId              332    4      recordAction
///     276     4      voiceMode           336    4      reviewMode
///     280     4      p_status            340    4      reviewAction
///     284     8      posX (double)       352    4      tickCount
///     292     8      posY (double)       360    4      fadePlayBack
///     300     8      posZ (double)       400    4      soundOf
///     308     8      heading (double)
///
/// Doubles are IEEE 754 binary64; the integers are signed 32-bit.
/// Threads: a plain value.
struct TOLVARVOICE_API PlayerInfoRecord {
    static constexpr std::size_t BYTES = 404;

    /// Values of `recordMode` and `reviewMode`.
    enum Mode { MODE_NONE = 0, MODE_RECORD = 1, MODE_REPLAY = 2 };

    RecordHead head;
    int32_t seat = 0;          ///< the seat the server allocated (RoomReply)
    int32_t playerNr = 0;
    int32_t persId = 0;
    int32_t voiceMode = 0;
    int32_t p_status = 0;
    double posX = 0;
    double posY = 0;
    double posZ = 0;
    double heading = 0;
    int32_t dataExtra2 = 0;
    int32_t dataExtra1 = 0;
    int32_t recordMode = MODE_NONE;
    int32_t recordAction = 0;
    int32_t reviewMode = MODE_NONE;
    int32_t reviewAction = 0;
    int32_t tickCount = 0;
    int32_t fadePlayBack = 0;
    int32_t soundOf = 0;

    /// The record's BYTES.
    std::vector<uint8_t> toBytes() const;
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
