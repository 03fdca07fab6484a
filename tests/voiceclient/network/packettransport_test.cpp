// The voice transport's framing without sockets: the header, cutting messages into fragments,
// reassembling TCP bytes, and the byte-order step. Packets are written here by hand.

#include "network/byteorderstep.h"
#include "network/packetfragmenter.h"
#include "network/packetheader.h"
#include "network/packetreassembler.h"
#include "network/socketerror.h"
#include "platform/crc32.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace VESK::VoiceClient;

namespace {

using Bytes = std::vector<uint8_t>;

// Folds the 32-bit CRC into the header's 16-bit check word by XORing its low and high halves. No
// data gives CRC 0 and so check word 0, which is why packets without data carry two zero bytes
// there.
uint16_t checkOf(Bytes const& data) {
    uint32_t const crc = crc32(data.data(), data.size());
    return static_cast<uint16_t>((crc & 0xFFFF) ^ (crc >> 16));
}

/// A packet as a peer writes it: command, check word, sequence, fragment, length, data.
Bytes packet(uint8_t cmd, uint16_t check, uint16_t seq, uint8_t frag, Bytes const& data) {
    // Sized once for header and data: appending to a vector of exactly the header's size
    // makes GCC 12 at -O3 see an out-of-bounds copy that cannot happen (-Warray-bounds).
    Bytes bytes;
    bytes.reserve(8 + data.size());
    // Check word, sequence and length go low byte first: sequence 513 (0x0201) is written as 01
    // 02. The length field has 16 bits, so data must stay below 65536 bytes for the header to tell
    // the truth.
    for (uint8_t const byte : {cmd, uint8_t(check), uint8_t(check >> 8), uint8_t(seq), uint8_t(seq >> 8), frag,
                               uint8_t(data.size()), uint8_t(data.size() >> 8)}) {
        bytes.push_back(byte);
    }
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

/// A whole message in one packet.
Bytes single(uint8_t cmd, uint16_t seq, Bytes const& data) {
    // 0x80 is the last-fragment flag with fragment number 0 in the seven bits below it, so the
    // first fragment is also the final one.
    return packet(cmd, checkOf(data), seq, 0x80, data);
}

// Joins packets end to end, the way TCP may deliver several of them in one read.
Bytes concat(std::vector<Bytes> const& parts) {
    Bytes all;
    for (Bytes const& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

/// The messages a reassembler gave, as "cmd:seq:data" texts.
struct Collected : PacketReassembler::Sink {
    void onMessage(PacketHeader const& header, uint8_t const* data, std::size_t len) override {
        // The command is a uint8_t that to_string promotes to int, so it prints as a number: a
        // text message shows up as "34:1:abc". The data is copied by range, so zero bytes in it
        // survive.
        messages.push_back(std::to_string(header.command) + ":" + std::to_string(header.sequence) + ":" +
                           std::string(data, data + len));
    }
    std::vector<std::string> messages;
};

Bytes text(std::string const& value) {
    return Bytes(value.begin(), value.end());
}

}  // namespace

TEST(PacketFragmenter, AHelloNumberedOneIsItsEightBytes) {
    PacketFragmenter fragmenter;
    // Without data the message still yields one datagram, a bare header; the last argument 0
    // leaves the datagram size at its default.
    ASSERT_EQ(0, fragmenter.begin(cmd_hello, 1, nullptr, 0, 0));
    uint8_t const* datagram = nullptr;
    unsigned size = 0;
    ASSERT_TRUE(fragmenter.next(datagram, size));
    // In order: command 1, check word 0 for no data, sequence 1 low byte first, the last-fragment
    // flag with number 0, and length 0.
    EXPECT_EQ((Bytes{0x01, 0x00, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00}), Bytes(datagram, datagram + size));
    EXPECT_FALSE(fragmenter.next(datagram, size));
}

TEST(PacketFragmenter, TwentyThousandBytesGoOutAsFourteenMarkedFragmentsOfOneMessage) {
    Bytes message(20000);
    for (std::size_t i = 0; i < message.size(); ++i) {
        // i * 7 alone would repeat after 256 bytes; adding i / 256 makes neighbouring blocks
        // differ, so a fragment cut at the wrong offset changes the joined bytes.
        message[i] = static_cast<uint8_t>(i * 7 + i / 256);
    }
    PacketFragmenter fragmenter;
    // 513 is 0x0201: its two bytes differ, so a sequence written high byte first would be noticed.
    ASSERT_EQ(0, fragmenter.begin(cmd_userData, 513, message.data(), unsigned(message.size()), 0));
    // A datagram of 1500 bytes leaves 1492 for data after the 8-byte header. Thirteen full
    // fragments carry 19396 bytes and the fourteenth the remaining 604.
    EXPECT_EQ(14u, fragmenter.getFragmentCount());
    Bytes joined;
    uint8_t const* datagram = nullptr;
    unsigned size = 0;
    unsigned index = 0;
    while (fragmenter.next(datagram, size)) {
        SCOPED_TRACE(index);
        ASSERT_GE(size, 8u);
        ASSERT_LE(size, 1500u);
        uint16_t const length = uint16_t(datagram[6] | datagram[7] << 8);
        EXPECT_EQ(size - 8u, length);
        EXPECT_EQ(cmd_userData, datagram[0]);
        // The check word covers the whole message, not the piece in this datagram, and is repeated
        // in each fragment.
        EXPECT_EQ(checkOf(message), uint16_t(datagram[1] | datagram[2] << 8));
        EXPECT_EQ(513, datagram[3] | datagram[4] << 8);
        // The last fragment has number 13 with the flag added: 13 | 0x80 = 0x8D.
        EXPECT_EQ(index | (index == 13 ? 0x80u : 0u), datagram[5]);
        EXPECT_EQ(index < 13 ? 1492u : 20000u - 13u * 1492u, length);
        joined.insert(joined.end(), datagram + 8, datagram + size);
        ++index;
    }
    EXPECT_EQ(14u, index);
    EXPECT_EQ(message, joined);
}

TEST(PacketFragmenter, DatagramsShrinkToTheMessageAndAMessageOfMoreThan128FragmentsIsRefused) {
    EXPECT_EQ(73u, PacketFragmenter::datagramBytes(0, 65));    // one audio frame
    // A size of 0 selects 1500. The next two lines show a requested size being capped at 8000 and
    // a smaller one, 600, being taken as it is; the message is larger than the datagram in these
    // three.
    EXPECT_EQ(1500u, PacketFragmenter::datagramBytes(0, 65000));
    EXPECT_EQ(8000u, PacketFragmenter::datagramBytes(9000, 65000));
    EXPECT_EQ(600u, PacketFragmenter::datagramBytes(600, 65000));

    PacketFragmenter fragmenter;
    // The fragment number has seven bits beside the flag, so 0 to 127 are possible: 128 fragments
    // of 1492 bytes, or 190976 bytes, just fit. One byte more would need a fragment number 128.
    Bytes const fits(128 * 1492);
    EXPECT_EQ(0, fragmenter.begin(cmd_userData, 1, fits.data(), unsigned(fits.size()), 0));
    EXPECT_EQ(128u, fragmenter.getFragmentCount());
    Bytes const tooLong(128 * 1492 + 1);
    EXPECT_EQ(SOCKERR_MESSAGE_SIZE, fragmenter.begin(cmd_userData, 1, tooLong.data(), unsigned(tooLong.size()), 0));
    uint8_t const* datagram = nullptr;
    unsigned size = 0;
    // The message accepted before was not read out, yet nothing comes: a refused begin also
    // discards what an earlier one had prepared.
    EXPECT_FALSE(fragmenter.next(datagram, size));
}

TEST(PacketReassembler, JoinsWhatArrivesAndCountsWhatIsWrong) {
    Bytes const abc = text("abc");
    Bytes const whole = text("hello world");
    // Both fragments carry the check word of the joined text. 0x00 marks fragment 0 with more to
    // come, 0x81 fragment 1 as the last.
    uint16_t const check = checkOf(whole);
    Bytes const first = packet(cmd_userData, check, 1, 0x00, text("hello"));
    Bytes const second = packet(cmd_userData, check, 1, 0x81, text(" world"));
    // Each entry of reads is one call of feed. The three counters are the totals after the last
    // read, and pending is the number of bytes still held for an incomplete packet.
    struct Case {
        char const* name;
        std::vector<Bytes> reads;
        std::vector<std::string> messages;
        uint32_t checkErrors, duplicates, breaks;
        std::size_t pending;
    };
    Bytes const twoPackets = concat({single(cmd_text, 1, abc), single(cmd_audio, 2, text("xy"))});
    // This packet has 8 header bytes and 3 of data. Cutting it at 5 falls inside the header,
    // cutting at 9 leaves one data byte in the first read, which is where the pending 9 comes
    // from.
    Bytes const split = single(cmd_text, 1, abc);
    // In the break case sequence 7 arrives while message 1 is half complete: the half is dropped,
    // one break is counted, and 8 then follows 7 without another. In the slot 0 case fragments 1
    // and 2 come flagged as last with check word 0, the one that fits no data; joining from the
    // absent fragment 0 would produce a valid empty message, so nothing may be delivered.
    std::vector<Case> const cases = {
        {"one packet", {split}, {"34:1:abc"}, 0, 0, 0, 0},
        {"a packet split inside its header",
         {Bytes(split.begin(), split.begin() + 5), Bytes(split.begin() + 5, split.end())}, {"34:1:abc"}, 0, 0, 0, 0},
        {"a packet split inside its data",
         {Bytes(split.begin(), split.begin() + 9), Bytes(split.begin() + 9, split.end())}, {"34:1:abc"}, 0, 0, 0, 0},
        {"only part of a packet", {Bytes(split.begin(), split.begin() + 9)}, {}, 0, 0, 0, 9},
        {"two packets in one read", {twoPackets}, {"34:1:abc", "32:2:xy"}, 0, 0, 0, 0},
        {"two fragments", {concat({first, second})}, {"35:1:hello world"}, 0, 0, 0, 0},
        {"fragments out of order", {second, first}, {"35:1:hello world"}, 0, 0, 0, 0},
        {"a duplicate fragment", {first, first, second}, {"35:1:hello world"}, 0, 1, 0, 0},
        {"a sequence break drops the message begun",
         {first, single(cmd_text, 7, abc), single(cmd_text, 8, abc)}, {"34:7:abc", "34:8:abc"}, 0, 0, 1, 0},
        {"a wrong check word", {packet(cmd_text, uint16_t(checkOf(abc) ^ 1), 1, 0x80, abc), single(cmd_text, 2, abc)},
         {"34:2:abc"}, 1, 0, 0, 0},
        {"the check word of the last joined fragment counts",
         {packet(cmd_userData, check, 1, 0x00, text("hello")), packet(cmd_userData, 0, 1, 0x81, text(" world"))}, {},
         1, 0, 0, 0},
        {"a last fragment before slot 0 never joins an empty message",
         {packet(cmd_userData, 0, 1, 0x80 | 1, abc), packet(cmd_userData, 0, 1, 0x80 | 2, abc)}, {}, 0, 0, 0, 0},
        {"a message without data", {single(cmd_hello, 1, {})}, {"1:1:"}, 0, 0, 0, 0},
        {"the expected sequence grows after a check error",
         {packet(cmd_text, 0, 1, 0x80, abc), single(cmd_text, 2, abc)}, {"34:2:abc"}, 1, 0, 0, 0},
        {"sequence 65535 is followed by 0",
         {single(cmd_text, 65535, abc), single(cmd_text, 0, abc)}, {"34:65535:abc", "34:0:abc"}, 0, 0, 1, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The reassembler keeps the expected sequence, half-built messages and counters between
        // reads, so a shared one would carry them into the next case.
        PacketReassembler reassembler;
        Collected collected;
        for (Bytes const& read : c.reads) {
            // Wrong check words, duplicates and breaks are counted, but feed still returns true:
            // the connection can go on after them.
            EXPECT_TRUE(reassembler.feed(read.data(), read.size(), collected));
        }
        EXPECT_EQ(c.messages, collected.messages);
        EXPECT_EQ(c.checkErrors, reassembler.getCounts().checkErrors);
        EXPECT_EQ(c.duplicates, reassembler.getCounts().duplicates);
        EXPECT_EQ(c.breaks, reassembler.getCounts().sequenceBreaks);
        EXPECT_EQ(c.pending, reassembler.getPendingBytes());
    }
}

TEST(PacketReassembler, EveryWayOfSplittingTheBytesGivesTheSameMessages) {
    // 3000 bytes make fragments of 1492, 1492 and 16. With three headers and the 11-byte packet
    // appended below, the stream is 3035 bytes. 0x5A is 'Z', the letter expected further down.
    Bytes const whole(3000, 0x5A);
    PacketFragmenter fragmenter;
    ASSERT_EQ(0, fragmenter.begin(cmd_userData, 1, whole.data(), unsigned(whole.size()), 0));
    Bytes stream;
    uint8_t const* datagram = nullptr;
    unsigned size = 0;
    while (fragmenter.next(datagram, size)) {
        stream.insert(stream.end(), datagram, datagram + size);
    }
    Bytes const tail = single(cmd_text, 2, text("end"));
    stream.insert(stream.end(), tail.begin(), tail.end());
    // The steps put cuts inside headers, at the header's size and one byte short of a full
    // 1500-byte datagram; the last one hands over the whole stream at once.
    for (std::size_t step : {std::size_t(1), std::size_t(7), std::size_t(8), std::size_t(1499), stream.size()}) {
        SCOPED_TRACE(step);
        PacketReassembler reassembler;
        Collected collected;
        for (std::size_t at = 0; at < stream.size(); at += step) {
            // The last piece may be shorter: in steps of 7, the 3035 bytes end with a piece of 4.
            std::size_t const take = std::min(step, stream.size() - at);
            ASSERT_TRUE(reassembler.feed(&stream[at], take, collected));
        }
        ASSERT_EQ(2u, collected.messages.size());
        EXPECT_EQ("35:1:" + std::string(3000, 'Z'), collected.messages[0]);
        EXPECT_EQ("34:2:end", collected.messages[1]);
    }
}

TEST(PacketReassembler, AHeaderAnnouncingMoreThanAConformingPeerSendsIsACheckErrorThatEndsTheConnection) {
    PacketReassembler reassembler;
    Collected collected;
    // Built without data and then given a length by hand, so the header announces bytes that do
    // not follow. 7992 is the largest datagram, 8000, less the 8-byte header.
    Bytes most = packet(cmd_userData, 0, 1, 0x80, {});
    most[6] = uint8_t(7992);
    most[7] = uint8_t(7992 >> 8);
    EXPECT_TRUE(reassembler.feed(most.data(), most.size(), collected));  // waits for its data
    EXPECT_EQ(8u, reassembler.getPendingBytes());

    // Drops the 8 bytes still waiting, so that the next feed starts at a packet's beginning.
    reassembler.reset();
    Bytes tooMuch = most;
    tooMuch[6] = uint8_t(7993);
    tooMuch[7] = uint8_t(7993 >> 8);
    Bytes const before = single(cmd_text, 1, text("ok"));
    // The first read ends one byte before the length field is complete, so the excess cannot be
    // seen yet and feed returns true. The eighth byte completes 7993, and feed returns false at
    // once instead of waiting for the data.
    Bytes const all = concat({before, Bytes(tooMuch.begin(), tooMuch.begin() + 7)});
    EXPECT_TRUE(reassembler.feed(all.data(), all.size(), collected));
    EXPECT_FALSE(reassembler.feed(&tooMuch[7], 1, collected));
    // The good packet in front of the bad header was still delivered, and the refused header is
    // not kept as pending.
    EXPECT_EQ(std::vector<std::string>{"34:1:ok"}, collected.messages);
    EXPECT_EQ(1u, reassembler.getCounts().checkErrors);
    EXPECT_EQ(0u, reassembler.getPendingBytes());
}

namespace {

/// `count` samples of a slow sine, little-endian.
Bytes smoothSamples(unsigned count, unsigned phase = 0) {
    Bytes bytes;
    for (unsigned i = 0; i < count; ++i) {
        // Neighbouring samples differ by at most about 400, while a reading with swapped or
        // shifted bytes jumps far more. The phase lets a second call continue the same curve: a
        // phase of 52 starts where 52 samples ended.
        int16_t const sample = static_cast<int16_t>(8000 * std::sin((i + phase) * 0.05) + 300);
        bytes.push_back(uint8_t(sample));
        bytes.push_back(uint8_t(uint16_t(sample) >> 8));
    }
    return bytes;
}

Bytes swapped(Bytes bytes) {
    // Works on its own copy. An odd last byte stays in place, and writing the bound as i + 1 keeps
    // an empty vector from underflowing.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        std::swap(bytes[i], bytes[i + 1]);
    }
    return bytes;
}

}  // namespace

TEST(ByteOrderStep, HandlesWholeWordsOnceMoreThan100BytesAreAtHandAndPicksTheSmoothestReading) {
    Bytes const smooth = smoothSamples(52);  // 104 bytes
    Bytes shiftedInput = smooth;
    shiftedInput.insert(shiftedInput.begin(), 0x77);  // a stray byte in front
    // Cutting back to 104 bytes leaves the stray byte, 51 whole samples and half of the last one.
    // Dropping the stray byte and that half gives the 102 bytes expected.
    shiftedInput.resize(104);
    Bytes const shiftedOut(smooth.begin(), smooth.begin() + 102);  // samples 0..50
    Bytes shiftedBigEndian = concat({Bytes{0x77}, swapped(smooth)});
    shiftedBigEndian.resize(104);
    struct Case {
        char const* name;
        unavclStreamByteOrder mode;
        std::vector<Bytes> chunks;
        Bytes expected;
        std::size_t lastOut;  // bytes out of the last chunk
    };
    // Exactly 100 bytes still wait, since more than 100 are needed. Of 103 bytes, 100 are handled
    // and 3 stay, because work is done in units of four. The last two cases send a normal chunk
    // and then a swapped one: deciding once passes the second unchanged, deciding continuously
    // turns it round.
    std::vector<Case> const cases = {
        {"don't care passes everything", unasbo_dontCare, {Bytes{1, 2, 3}}, Bytes{1, 2, 3}, 3},
        {"100 bytes wait", unasbo_swap, {Bytes(smooth.begin(), smooth.begin() + 100)}, {}, 0},
        {"104 bytes are swapped", unasbo_swap, {smooth}, swapped(smooth), 104},
        {"103 bytes give 100, three wait", unasbo_swap, {Bytes(smooth.begin(), smooth.begin() + 103)},
         swapped(Bytes(smooth.begin(), smooth.begin() + 100)), 100},
        {"the wait joins the next chunk", unasbo_swap,
         {Bytes(smooth.begin(), smooth.begin() + 60), Bytes(smooth.begin() + 60, smooth.end())}, swapped(smooth), 104},
        {"detected as they are", unasbo_autoDetectOnce, {smooth}, smooth, 104},
        {"detected as swapped", unasbo_autoDetectOnce, {swapped(smooth)}, smooth, 104},
        {"detected as shifted: two bytes less", unasbo_autoDetectCont, {shiftedInput}, shiftedOut, 102},
        {"detected as shifted and swapped", unasbo_autoDetectCont, {shiftedBigEndian}, shiftedOut, 102},
        {"once keeps its first decision", unasbo_autoDetectOnce, {smooth, swapped(smoothSamples(52, 52))},
         concat({smooth, swapped(smoothSamples(52, 52))}), 104},
        {"continuously decides anew", unasbo_autoDetectCont, {smooth, swapped(smoothSamples(52, 52))},
         concat({smooth, smoothSamples(52, 52)}), 104},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // One step serves all chunks of a case, because it holds the waiting bytes and the
        // decision made on the first chunk.
        ByteOrderStep step;
        Bytes all;
        Bytes out;
        for (Bytes const& chunk : c.chunks) {
            ASSERT_TRUE(step.process(c.mode, chunk.data(), unsigned(chunk.size()), out));
            // process replaces the contents of out on each call, so the chunks are gathered here
            // and out ends up holding just the last one's bytes.
            all.insert(all.end(), out.begin(), out.end());
        }
        EXPECT_EQ(c.expected, all);
        EXPECT_EQ(c.lastOut, out.size());
    }
}
