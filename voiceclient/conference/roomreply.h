#ifndef VESK_VOICECLIENT_CONFERENCE_ROOMREPLY_H
#define VESK_VOICECLIENT_CONFERENCE_ROOMREPLY_H

#include "api.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace VESK {
namespace VoiceClient {

/// The server's answer to a client entering or leaving a room, received as cmd_userData of
/// exactly BYTES bytes. Little-endian:
///
///     offset  width  field
///      0      4      (not read)
///      4      4      action: ACTION_ENTER or ACTION_LEAVE
///      8      4      result: 0 success, else the server's error code
///     12      256    roomName, zero-terminated
///     268     4      seat
///     272     4      playerNr
///
/// Threads: a plain value.
struct TOLVARVOICE_API RoomReply {
    static constexpr std::size_t BYTES = 276;
    static constexpr std::size_t ROOM_NAME_OFFSET = 12;
    static constexpr std::size_t ROOM_NAME_ROOM = 256;

    enum Action { ACTION_ENTER = 1, ACTION_LEAVE = 2 };

    int32_t action = 0;
    int32_t result = 0;
    /// The name up to its zero; all ROOM_NAME_ROOM bytes when the server sent none.
    std::string roomName;
    int32_t seat = 0;
    int32_t playerNr = 0;

    /// Reads a reply from the `len` bytes at `data` into `out`. Returns false, `out` unchanged,
    /// unless `len` is exactly BYTES (null `data` only with `len` 0). The values are not
    /// checked.
    static bool fromBytes(void const* data, std::size_t len, RoomReply& out);
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
