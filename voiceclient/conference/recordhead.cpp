/*
 * Turns what a user typed for room and key into a record head, and lays that head out as bytes.
 */
#include "audio/littleendian.h"
#include "conference/recordhead.h"
#include "platform/crc32.h"
#include "platform/textnumbers.h"
#include "platform/texttrim.h"

#include <algorithm>
#include <cstring>

namespace VESK {
namespace VoiceClient {

RecordHead RecordHead::forRoom(std::string const& roomText, std::string const& keyText) {
    RecordHead head;
    head.roomName = normalizeRoomName(roomText);
    head.roomKey = roomKeyFromText(keyText);
    return head;
}

void RecordHead::writeTo(uint8_t* out) const {
    // Clearing first leaves zeros behind a short name. The copy below stops at 255 bytes, so at
    // least byte 259 stays zero before the key at 260.
    std::memset(out, 0, BYTES);
    LittleEndian::put32(out, static_cast<uint32_t>(recordTag));
    std::memcpy(out + ROOM_NAME_OFFSET, roomName.data(), std::min(roomName.size(), MAX_ROOM_NAME_BYTES));
    LittleEndian::put32(out + ROOM_KEY_OFFSET, static_cast<uint32_t>(roomKey));
}

std::string normalizeRoomName(std::string const& text) {
    std::string name = trimBlanks(text);
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    // The cut comes after the trim, so a name shortened here can end in a blank.
    if (name.size() > RecordHead::MAX_ROOM_NAME_BYTES) {
        name.resize(RecordHead::MAX_ROOM_NAME_BYTES);
    }
    return name;
}

int32_t roomKeyFromText(std::string const& text) {
    int const key = textToInt(text.c_str(), -1);
    if (key != -1) {
        return key;
    }
    // Unlike the room name, this text is not trimmed: blanks around a word give a different key.
    return static_cast<int32_t>(crc32(text.data(), text.size()));
}

}  // namespace VoiceClient
}  // namespace VESK
