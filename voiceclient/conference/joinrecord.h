#ifndef VESK_VOICECLIENT_CONFERENCE_JOINRECORD_H
#define VESK_VOICECLIENT_CONFERENCE_JOINRECORD_H

#include "api.h"
#include "conference/recordhead.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace VESK {
namespace VoiceClient {

/// The request to join a room, which a client sends as cmd_userData when the server's hello
/// arrives (see unaConfClientClass). 668 bytes, little-endian:
///
///     offset  width  field
///      0      264    head (RecordHead)
///     264     268    0
///     532     4      playerNr
///     536     132    0
///
/// Threads: a plain value.
struct TOLVARVOICE_API JoinRecord {
    static constexpr std::size_t BYTES = 668;
    static constexpr std::size_t PLAYER_NR_OFFSET = 532;

    RecordHead head;
    int32_t playerNr = 0;

    /// The record's BYTES.
    std::vector<uint8_t> toBytes() const;
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
