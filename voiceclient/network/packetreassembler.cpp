/*
 * Rebuilds messages from a byte stream that may be cut anywhere. feed() first completes the packet
 * left over in mPending, then reads further packets in place from the input and keeps the
 * incomplete rest for the next call. Both paths hand whole packets to takePacket(), which collects
 * fragments in mSlots until the message is complete and passes it to the sink. A length beyond the
 * limit goes through fail(), which counts it and drops the waiting bytes and fragments.
 */
#include "network/packetreassembler.h"

#include <algorithm>

namespace VESK {
namespace VoiceClient {

PacketReassembler::PacketReassembler() {
    mPending.reserve(PacketHeader::BYTES + PacketHeader::MAX_PACKET_DATA);
}

void PacketReassembler::reset() {
    mPending.clear();
    emptySlots();
    mExpected = 1;
}

void PacketReassembler::emptySlots() {
    // Clears just the flags, up to the highest slot filled; the vectors keep their memory for
    // later messages.
    for (unsigned i = 0; i < mSlotsInUse; ++i) {
        mSlots[i].used = false;
    }
    mSlotsInUse = 0;
    mStored = 0;
    mLastSeen = false;
    mLastIndex = 0;
}

bool PacketReassembler::fail() {
    ++mCounts.checkErrors;
    reset();
    return false;
}

bool PacketReassembler::feed(void const* bytes, std::size_t len, Sink& sink) {
    uint8_t const* in = static_cast<uint8_t const*>(bytes);
    std::size_t left = bytes == nullptr ? 0 : len;
    // First the packet begun by an earlier call.
    if (!mPending.empty()) {
        // The header itself may arrive in pieces, and its length can't be read before 8 bytes are
        // there. With 5 bytes waiting and 10 arriving, 3 complete the header and 7 remain for the
        // data.
        if (mPending.size() < PacketHeader::BYTES) {
            std::size_t const take = std::min(PacketHeader::BYTES - mPending.size(), left);
            mPending.insert(mPending.end(), in, in + take);
            in += take;
            left -= take;
            if (mPending.size() < PacketHeader::BYTES) {
                return true;
            }
        }
        PacketHeader const header = PacketHeader::read(mPending.data());
        if (header.length > PacketHeader::MAX_PACKET_DATA) {
            return fail();
        }
        std::size_t const total = PacketHeader::BYTES + header.length;
        std::size_t const take = std::min(total - mPending.size(), left);
        mPending.insert(mPending.end(), in, in + take);
        in += take;
        left -= take;
        if (mPending.size() < total) {
            return true;
        }
        takePacket(header, mPending.data() + PacketHeader::BYTES, sink);
        mPending.clear();
    }
    // Then whole packets straight from the input.
    while (left >= PacketHeader::BYTES) {
        PacketHeader const header = PacketHeader::read(in);
        if (header.length > PacketHeader::MAX_PACKET_DATA) {
            return fail();
        }
        std::size_t const total = PacketHeader::BYTES + header.length;
        if (left < total) {
            break;
        }
        takePacket(header, in + PacketHeader::BYTES, sink);
        in += total;
        left -= total;
    }
    mPending.assign(in, in + left);
    return true;
}

void PacketReassembler::takePacket(PacketHeader const& header, uint8_t const* data, Sink& sink) {
    if (header.sequence != mExpected) {
        ++mCounts.sequenceBreaks;
        emptySlots();
        mExpected = header.sequence;
    }
    if (mStored == 0 && header.fragment == PacketHeader::LAST_FRAGMENT) {
        // A message of one packet (most are): checked and handed on without a copy.
        if (PacketHeader::checkWordOf(data, header.length) == header.checkWord) {
            sink.onMessage(header, data, header.length);
        } else {
            ++mCounts.checkErrors;
        }
        // The 16-bit number wraps, so 65535 is followed by 0.
        ++mExpected;
        return;
    }
    unsigned const index = header.fragment & PacketHeader::FRAGMENT_INDEX;
    Slot& slot = mSlots[index];
    if (slot.used) {
        ++mCounts.duplicates;
    } else {
        slot.used = true;
        slot.checkWord = header.checkWord;
        slot.data.assign(data, data + header.length);
        ++mStored;
        mSlotsInUse = std::max(mSlotsInUse, index + 1);
    }
    if (header.fragment & PacketHeader::LAST_FRAGMENT) {
        mLastIndex = index;
        mLastSeen = true;
    }
    // mStored counts different indexes, so the fragments may come in any order: with the last
    // index 2, the third stored slot completes the message.
    if (!mLastSeen || mLastIndex + 1 != mStored) {
        return;
    }
    mJoined.clear();
    Slot const* lastJoined = nullptr;
    // Joining stops at the first gap, as the count alone doesn't prove that the slots from 0 on
    // are filled; lastJoined stays null if slot 0 is empty.
    for (Slot const& part : mSlots) {
        if (!part.used) {
            break;
        }
        mJoined.insert(mJoined.end(), part.data.begin(), part.data.end());
        lastJoined = &part;
    }
    if (lastJoined != nullptr && PacketHeader::checkWordOf(mJoined.data(), mJoined.size()) == lastJoined->checkWord) {
        PacketHeader message = header;
        message.length = static_cast<uint16_t>(mJoined.size());
        sink.onMessage(message, mJoined.data(), mJoined.size());
    } else {
        ++mCounts.checkErrors;
    }
    emptySlots();
    ++mExpected;
}

}  // namespace VoiceClient
}  // namespace VESK
