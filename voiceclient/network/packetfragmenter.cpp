/*
 * Splits one message into datagrams, each a header followed by a slice of the data. Starting a
 * message fixes the slice size, the fragment count and the header fields common to all fragments;
 * each following call then builds one datagram in a reused buffer. The message is not copied, so
 * its bytes must stay valid until the last fragment is fetched, and each returned datagram is
 * overwritten by the next.
 */
#include "network/packetfragmenter.h"
#include "network/socketerror.h"

#include <algorithm>
#include <cstring>

namespace VESK {
namespace VoiceClient {

unsigned PacketFragmenter::datagramBytes(unsigned platformMaxBytes, unsigned len) {
    unsigned const platform = platformMaxBytes == 0 ? PacketHeader::DEFAULT_DATAGRAM_BYTES : platformMaxBytes;
    unsigned const bounded = std::min(platform, PacketHeader::MAX_DATAGRAM_BYTES);
    // Testing the length first keeps the addition from overflowing for huge messages.
    unsigned const needed = len > PacketHeader::MAX_DATAGRAM_BYTES ? PacketHeader::MAX_DATAGRAM_BYTES
                                                                   : len + unsigned(PacketHeader::BYTES);
    // At least one payload byte always remains, so begin() never divides by zero.
    return std::max(std::min(bounded, needed), unsigned(PacketHeader::BYTES) + 1);
}

int PacketFragmenter::begin(uint8_t command, uint16_t sequence, void const* data, unsigned len,
                            unsigned platformMaxBytes) {
    unsigned const datagram = datagramBytes(platformMaxBytes, len);
    mPayload = datagram - unsigned(PacketHeader::BYTES);
    // Rounds up: 250 bytes at 100 per fragment give 249 / 100 + 1 = 3. An empty message still
    // sends one fragment.
    unsigned const count = len == 0 ? 1 : (len - 1) / mPayload + 1;
    mIndex = 0;
    if (count > PacketHeader::MAX_FRAGMENTS) {
        // A zero count makes next() return false at once.
        mCount = 0;
        return SOCKERR_MESSAGE_SIZE;
    }
    mCount = count;
    mData = static_cast<uint8_t const*>(data);
    mLength = len;
    mHeader.command = command;
    mHeader.sequence = sequence;
    mHeader.checkWord = PacketHeader::checkWordOf(data, len);
    if (mBuffer.size() < datagram) {
        mBuffer.resize(datagram);
    }
    return 0;
}

bool PacketFragmenter::next(uint8_t const*& datagram, unsigned& size) {
    if (mIndex >= mCount) {
        return false;
    }
    unsigned const offset = mIndex * mPayload;
    // The last fragment takes the remainder, here 50 of 250 bytes.
    unsigned const part = std::min(mPayload, mLength - offset);
    bool const last = mIndex + 1 == mCount;
    mHeader.fragment = static_cast<uint8_t>(mIndex | (last ? PacketHeader::LAST_FRAGMENT : 0));
    mHeader.length = static_cast<uint16_t>(part);
    mHeader.write(mBuffer.data());
    if (part > 0) {
        std::memcpy(mBuffer.data() + PacketHeader::BYTES, mData + offset, part);
    }
    ++mIndex;
    datagram = mBuffer.data();
    size = unsigned(PacketHeader::BYTES) + part;
    return true;
}

}  // namespace VoiceClient
}  // namespace VESK
