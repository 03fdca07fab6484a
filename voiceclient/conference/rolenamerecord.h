#ifndef VESK_VOICECLIENT_CONFERENCE_ROLENAMERECORD_H
#define VESK_VOICECLIENT_CONFERENCE_ROLENAMERECORD_H

#include "api.h"
#include "conference/recordhead.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace VESK {
namespace VoiceClient {

/// Command of the RoleNameRecord on the conference connection.
constexpr unsigned char cmd_roleName = 83;

/// The role the host's player takes in the room. The same 303-byte layout as RoomEventRecord:
/// head, 8 bytes 0, at 272 the role name (at most MAX_TEXT_BYTES bytes, zero-terminated, rest
/// zero; a longer one is cut when written).
/// Threads: a plain value.
struct TOLVARVOICE_API RoleNameRecord {
    static constexpr std::size_t BYTES = 303;
    static constexpr std::size_t TEXT_OFFSET = 272;
    static constexpr std::size_t MAX_TEXT_BYTES = 30;

    RecordHead head;
    std::string text;

    /// The record's BYTES.
    std::vector<uint8_t> toBytes() const;
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
