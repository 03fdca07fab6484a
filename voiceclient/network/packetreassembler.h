#ifndef VESK_VOICECLIENT_NETWORK_PACKETREASSEMBLER_H
#define VESK_VOICECLIENT_NETWORK_PACKETREASSEMBLER_H

#include "api.h"
#include "network/packetheader.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace VESK {
namespace VoiceClient {

/// Turns the bytes of a TCP connection of the voice transport back into messages: it cuts
/// them into packets (PacketHeader and `length` bytes; an incomplete rest waits for the next
/// feed()) and joins each message's fragments.
///
/// A packet whose `sequence` is not the expected one counts as a sequence break: the stored
/// fragments are dropped and its sequence becomes the expected one. It is stored in slot
/// `fragment` & 0x7F unless that slot is taken (a duplicate, counted and dropped); bit 7 marks
/// the last index. Once the last fragment was seen and every slot up to it is filled, the
/// slots are joined from slot 0 and the check word of the joined data is compared with the
/// last joined fragment's: a match hands the message to the sink, a mismatch counts as a check
/// error. Either way the slots are emptied and the expected sequence grows by one (the first
/// expected is 1).
///
/// A header that announces more than PacketHeader::MAX_PACKET_DATA bytes cannot come from a
/// conforming peer: it counts as a check error and feed() answers false (the connection must
/// end). So the bytes waiting never pass one packet, and the slots hold at most
/// PacketHeader::MAX_FRAGMENTS packets.
///
/// Memory: the slots, the waiting bytes and the joined message keep their buffers between
/// messages. Threads: one thread at a time.
class TOLVARVOICE_API PacketReassembler {
public:
    /// Receives each complete message: `header` is the last packet's, its `length` the joined
    /// size (cut to 16 bits; `len` is exact); `data` holds `len` bytes, valid during the call.
    class Sink {
    public:
        virtual ~Sink() = default;
        virtual void onMessage(PacketHeader const& header, uint8_t const* data, std::size_t len) = 0;
    };

    /// Totals since construction.
    struct Counts {
        uint32_t checkErrors = 0;
        uint32_t duplicates = 0;
        uint32_t sequenceBreaks = 0;
    };

    PacketReassembler();
    PacketReassembler(PacketReassembler const&) = delete;
    PacketReassembler& operator=(PacketReassembler const&) = delete;

    /// Takes `len` received bytes (null only with `len` 0) and hands every message they
    /// complete to `sink`, in order. False when a header announced too much data: the bytes
    /// after it are dropped and the reassembler starts anew.
    bool feed(void const* bytes, std::size_t len, Sink& sink);
    /// Drops the waiting bytes and the stored fragments; the expected sequence is 1 again.
    void reset();
    Counts const& getCounts() const { return mCounts; }
    /// Received bytes that wait for the rest of their packet.
    std::size_t getPendingBytes() const { return mPending.size(); }

private:
    struct Slot {
        bool used = false;
        uint16_t checkWord = 0;
        std::vector<uint8_t> data;
    };

    void takePacket(PacketHeader const& header, uint8_t const* data, Sink& sink);
    void emptySlots();
    bool fail();

    std::array<Slot, PacketHeader::MAX_FRAGMENTS> mSlots;
    unsigned mStored = 0;
    unsigned mSlotsInUse = 0;  ///< slots from this index on are empty
    unsigned mLastIndex = 0;
    bool mLastSeen = false;
    uint16_t mExpected = 1;
    std::vector<uint8_t> mPending;
    std::vector<uint8_t> mJoined;
    Counts mCounts;
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
