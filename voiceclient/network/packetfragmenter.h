#ifndef VESK_VOICECLIENT_NETWORK_PACKETFRAGMENTER_H
#define VESK_VOICECLIENT_NETWORK_PACKETFRAGMENTER_H

#include "api.h"
#include "network/packetheader.h"

#include <cstdint>
#include <vector>

namespace VESK {
namespace VoiceClient {

/// Cuts one message of the voice transport into datagrams (see PacketHeader): a header with the
/// command, the check word of the whole data and the sequence, then for each fragment its index
/// (bit 7 on the last), its length and its data.
///
///     if (fragmenter.begin(cmd_audio, sequence, data, len, 0) != 0) return error;  // too long
///     uint8_t const* datagram; unsigned size;
///     while (fragmenter.next(datagram, size)) { send(datagram, size); }
///
/// The datagram size D is the platform's largest datagram (PacketHeader::DEFAULT_DATAGRAM_BYTES
/// when it reports none), at most PacketHeader::MAX_DATAGRAM_BYTES and at most the data + 8, so
/// each fragment carries up to D - 8 bytes. A message without data is one bare header.
///
/// Memory: one datagram's buffer, kept between messages. The data given to begin() must stay
/// unchanged until the last next(). Threads: one thread at a time.
class TOLVARVOICE_API PacketFragmenter {
public:
    PacketFragmenter() = default;
    PacketFragmenter(PacketFragmenter const&) = delete;
    PacketFragmenter& operator=(PacketFragmenter const&) = delete;

    /// The datagram size D for `len` data bytes when the platform's largest datagram is
    /// `platformMaxBytes` (0: none reported).
    static unsigned datagramBytes(unsigned platformMaxBytes, unsigned len);

    /// Prepares the message `command` numbered `sequence` with `len` bytes of `data` (null only
    /// with `len` 0). Returns 0, or SOCKERR_MESSAGE_SIZE when it would need more than
    /// PacketHeader::MAX_FRAGMENTS fragments (then next() gives nothing).
    int begin(uint8_t command, uint16_t sequence, void const* data, unsigned len, unsigned platformMaxBytes);
    /// The next datagram in `datagram` (valid until the next call) and its `size` in bytes.
    /// False when the message has gone out.
    bool next(uint8_t const*& datagram, unsigned& size);
    /// Fragments of the message begun last.
    unsigned getFragmentCount() const { return mCount; }

private:
    std::vector<uint8_t> mBuffer;
    PacketHeader mHeader;
    uint8_t const* mData = nullptr;
    unsigned mLength = 0;
    unsigned mPayload = 0;
    unsigned mIndex = 0;
    unsigned mCount = 0;
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
