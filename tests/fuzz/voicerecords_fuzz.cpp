// Reads arbitrary bytes as the conference server's messages: as a room reply and as chat text.
// A reply is accepted only at its exact size and keeps its room name within its field; chat
// text written back gives the same bytes (a last odd byte aside).

#include "conference/chattext.h"
#include "conference/roomreply.h"

#include <cstdint>
#include <string>
#include <vector>

using namespace VESK::VoiceClient;

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    // Exactly the input: a read past it is a finding.
    std::vector<uint8_t> const bytes(data, data + size);

    RoomReply reply;
    bool const accepted = RoomReply::fromBytes(bytes.data(), bytes.size(), reply);
    if (accepted != (size == RoomReply::BYTES) || reply.roomName.size() > RoomReply::ROOM_NAME_ROOM) {
        __builtin_trap();
    }

    std::u16string const text = chatTextFromBytes(bytes.data(), bytes.size());
    std::vector<uint8_t> const back = chatTextToBytes(text);
    if (back != std::vector<uint8_t>(bytes.begin(), bytes.begin() + (size & ~size_t(1)))) {
        __builtin_trap();
    }
    return 0;
}
