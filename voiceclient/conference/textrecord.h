#ifndef VESK_VOICECLIENT_CONFERENCE_TEXTRECORD_H
#define VESK_VOICECLIENT_CONFERENCE_TEXTRECORD_H

#include "conference/recordbytes.h"
#include "conference/recordhead.h"

#include <string>
#include <vector>

namespace VESK {
namespace VoiceClient {

/// The layout that RoomEventRecord and RoleNameRecord share: `bytes` in all, the head, zeros,
/// and at `textOffset` at most `maxTextBytes` bytes of `text` followed by zeros.
inline std::vector<uint8_t> textRecordBytes(RecordHead const& head, std::string const& text, std::size_t bytes,
                                            std::size_t textOffset, std::size_t maxTextBytes) {
    std::vector<uint8_t> record(bytes, 0);
    head.writeTo(record.data());
    RecordBytes::putText(record, textOffset, text, maxTextBytes);
    return record;
}

}  // namespace VoiceClient
}  // namespace VESK

#endif
