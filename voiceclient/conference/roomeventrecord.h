#ifndef VESK_VOICECLIENT_CONFERENCE_ROOMEVENTRECORD_H
#define VESK_VOICECLIENT_CONFERENCE_ROOMEVENTRECORD_H

#include "api.h"
#include "conference/recordhead.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace VESK {
namespace VoiceClient {

/// Command of the RoomEventRecord on the conference connection.
constexpr unsigned char cmd_roomEvent = 82;

/// A short text that the host announces to the room. 303 bytes, little-endian:
///
///     offset  width  field
///      0      264    head
///     264     8      0
///     272     31     text: at most MAX_TEXT_BYTES bytes, zero-terminated, rest zero
///
/// The text is single-byte; a longer one is cut to its first MAX_TEXT_BYTES bytes when written.
/// Threads: a plain value.
struct TOLVARVOICE_API RoomEventRecord {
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
