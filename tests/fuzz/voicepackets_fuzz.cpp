// Feeds arbitrary bytes to the voice transport's readers: as TCP bytes in splits chosen by the
// first input byte (to a packet reassembler, and to a TCP stream's packet stack whose messages
// are dispatched, format records included, to the stream and a codec behind it), and as UDP
// datagrams (2-byte little-endian lengths in front) to a UDP stream. Nothing is sent: the
// streams are closed. Reassembly must never hold more than one packet's bytes.

#include "network/packetheader.h"
#include "network/packetreassembler.h"
#include "network/unavcidesocks.h"
#include "network/unavclippacketsstack.h"
#include "pipes/tunavclipoutstream.h"
#include "pipes/tunavclwavecodecdevice.h"
#include "platform/errorlog.h"
#include "platform/thread.h"

#include <algorithm>
#include <cstdint>
#include <vector>

using namespace VESK::VoiceClient;

namespace {

/// Stands in for a server's master thread, so that a stack reassembles without a thread.
class IdleMaster : public Thread {
public:
    IdleMaster() : Thread("fuzzMaster") {}

protected:
    void execute() override {}
};

struct CountingSink : PacketReassembler::Sink {
    void onMessage(PacketHeader const&, uint8_t const*, std::size_t len) override {
        if (len > PacketHeader::MAX_FRAGMENTS * PacketHeader::MAX_PACKET_DATA) {
            __builtin_trap();
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Held-back audio and refused formats are reported once per stream, and every input makes
    // new streams: the reports would only slow the search down.
    ErrorLog::setSink([](std::string const&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    // Exactly the input: a read past it is a finding.
    std::vector<uint8_t> const bytes(data + 1, data + size);
    uint32_t split = data[0] | 1u;

    static IdleMaster master;
    TunavclIPOutStream tcp;
    tcp.setProto(unapt_TCP);
    tcp.setStreamByteOrderInput(static_cast<unavclStreamByteOrder>(data[0] & 3));
    TunavclWaveCodecDevice decoder;
    decoder.setInputIsPcm(false);
    tcp.addConsumer(&decoder);
    unavclIpPacketsStack& stack = tcp.getStack();
    stack.setMaster(&master);

    PacketReassembler reassembler;
    CountingSink sink;
    for (std::size_t at = 0; at < bytes.size();) {
        split = split * 1103515245u + 12345u;
        std::size_t const take = std::min<std::size_t>(bytes.size() - at, 1 + (split >> 16) % 3000);
        // A copy of exactly the piece, so that each feed reads only what it was given.
        std::vector<uint8_t> const piece(bytes.begin() + at, bytes.begin() + at + take);
        if (!reassembler.feed(piece.data(), piece.size(), sink)) {
            reassembler.reset();
        }
        if (reassembler.getPendingBytes() > PacketHeader::BYTES + PacketHeader::MAX_PACKET_DATA) {
            __builtin_trap();
        }
        if (!stack.receive(piece.data(), static_cast<unsigned>(piece.size()))) {
            stack.clearReceived();
        }
        while (stack.dispatchNext()) {
        }
        at += take;
    }
    stack.setMaster(nullptr);
    tcp.removeConsumer(&decoder);

    TunavclIPOutStream udp;
    for (std::size_t at = 0; at + 2 <= bytes.size();) {
        std::size_t const length = std::min<std::size_t>(bytes[at] | bytes[at + 1] << 8, bytes.size() - at - 2);
        std::vector<uint8_t> const datagram(bytes.begin() + at + 2, bytes.begin() + at + 2 + length);
        udp.getStack().receive(datagram.data(), static_cast<unsigned>(datagram.size()));
        at += 2 + length;
    }
    return 0;
}
