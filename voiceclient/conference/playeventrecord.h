#ifndef VESK_VOICECLIENT_CONFERENCE_PLAYEVENTRECORD_H
#define VESK_VOICECLIENT_CONFERENCE_PLAYEVENTRECORD_H

#include "api.h"
#include "conference/recordhead.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace VESK {
namespace VoiceClient {

/// Command of the PlayEventRecord on the conference connection.
constexpr unsigned char cmd_playEvent = 81;

/// An event of the training session with eleven values of the host's choosing. 332 bytes,
/// little-endian:
///
///     offset  width  field
///      0      264    head
///     264     24     0
///     288     44     values[0] .. values[10], signed 32-bit each
///
/// Threads: a plain value.
struct TOLVARVOICE_API PlayEventRecord {
    static constexpr std::size_t BYTES = 332;
    static constexpr std::size_t VALUE_COUNT = 11;
    static constexpr std::size_t VALUES_OFFSET = 288;

    RecordHead head;
    int32_t values[VALUE_COUNT] = {};

    /// The record's BYTES.
    std::vector<uint8_t> toBytes() const;
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
