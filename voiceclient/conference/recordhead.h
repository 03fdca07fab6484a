#ifndef VESK_VOICECLIENT_CONFERENCE_RECORDHEAD_H
#define VESK_VOICECLIENT_CONFERENCE_RECORDHEAD_H

#include "api.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace VESK {
namespace VoiceClient {

/// The 264 bytes in front of every record that a client sends to the conference server (the
/// JoinRecord, PlayerInfoRecord, PlayEventRecord, RoomEventRecord and RoleNameRecord), naming
/// the room the record belongs to. Little-endian, written byte by byte:
///
///     offset  width  field
///      0      4      recordTag
///      4      256    roomName: at most MAX_ROOM_NAME_BYTES bytes, zero-terminated, rest zero
///     260     4      roomKey (signed)
///
/// `recordTag` is a value that the conference server expects in every record of every client.
/// The server's value is a setting of the deployment, not of this library: a head carries
/// whatever its builder sets, 0 in a new head.
///
///     RecordHead head = RecordHead::forRoom(" Lobby ", "5283");   // "lobby", 5283
///     head.recordTag = tagFromSettings;
///
/// Threads: a plain value.
struct TOLVARVOICE_API RecordHead {
    static constexpr std::size_t BYTES = 264;
    static constexpr std::size_t ROOM_NAME_OFFSET = 4;
    /// Room of the name field; the name itself has at most MAX_ROOM_NAME_BYTES and a zero.
    static constexpr std::size_t ROOM_NAME_ROOM = 256;
    static constexpr std::size_t MAX_ROOM_NAME_BYTES = ROOM_NAME_ROOM - 1;
    static constexpr std::size_t ROOM_KEY_OFFSET = 260;

    int32_t recordTag = 0;
    /// Written as it stands (its first MAX_ROOM_NAME_BYTES bytes); use normalizeRoomName() to
    /// make it from what a user typed.
    std::string roomName;
    int32_t roomKey = 0;

    /// A head for the room typed as `roomText` with the key typed as `keyText`:
    /// normalizeRoomName(`roomText`), roomKeyFromText(`keyText`), `recordTag` 0.
    static RecordHead forRoom(std::string const& roomText, std::string const& keyText);

    /// Writes the head's BYTES to `out` (which must hold them).
    void writeTo(uint8_t* out) const;
};

/// The room name that records carry for the name a user typed: the bytes of code 32 or less
/// (compared unsigned) trimmed from both ends, ASCII letters in lower case, then cut to
/// RecordHead::MAX_ROOM_NAME_BYTES bytes. Thread-safe.
TOLVARVOICE_API std::string normalizeRoomName(std::string const& text);

/// The room key that records carry for the key a user typed: the number that `text` spells
/// (textToInt(), so " 12 " is 12 and "$10" is 16); when that is -1 (also for a text that spells
/// no number, and for "-1" itself), the crc32() of the text's bytes as typed, taken as a signed
/// value ("" gives -1, "-1" gives -808273963). Thread-safe.
TOLVARVOICE_API int32_t roomKeyFromText(std::string const& text);

}  // namespace VoiceClient
}  // namespace VESK

#endif
