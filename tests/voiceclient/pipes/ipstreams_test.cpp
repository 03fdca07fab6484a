// The IP client and server streams against a conference peer of their own (fakeconfpeer.py,
// which frames and checks packets with its own code), over 127.0.0.1 on free ports.

#include "network/packetheader.h"
#include "network/socketerror.h"
#include "network/unavclippacketsstack.h"
#include "pipes/formatexchangerecord.h"
#include "pipes/tunavclipinstream.h"
#include "pipes/tunavclipoutstream.h"
#include "platform/crc32.h"
#include "voiceclient/support/errorlogcapture.h"
#include "voiceclient/support/fakeconfpeer.h"
#include "voiceclient/support/recordingpipe.h"
#include "voiceclient/support/waituntil.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace VESK::VoiceClient;
using VoiceTest::FakeConfPeer;
using VoiceTest::hexOf;
using VoiceTest::Journal;
using VoiceTest::PeerPacket;
using VoiceTest::RecordingPipe;
using VoiceTest::waitUntil;

namespace {

using Bytes = std::vector<uint8_t>;

// Serialises a 16-bit mono record. The rate is the part that varies, so tests use it to tell one
// format from another; fields not set here keep the record's defaults.
Bytes pcmRecord(uint32_t rate) {
    FormatExchangeRecord record;
    record.formatTag = 1;
    record.samplesPerSec = rate;
    record.bitsPerSample = 16;
    record.numChannels = 1;
    return record.toBytes();
}

std::string textOf(Bytes const& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Names other than "tcp" count as UDP; the two suites here pass just "tcp" and "udp".
unavclIpProtocol protoOf(std::string const& name) {
    return name == "tcp" ? unapt_TCP : unapt_UDP;
}

/// Closes a pipe when its scope ends; declared after the state that the pipe's handlers use,
/// so that no handler runs once that state is gone.
struct ClosesAtEnd {
    unavclInOutPipe& pipe;
    ~ClosesAtEnd() { pipe.setActive(false); }
};

/// Makes `server` listen on a free port of 127.0.0.1 over `proto` when it opens.
void onLoopback(TunavclIPInStream& server, unavclIpProtocol proto) {
    // Port "0" lets the system choose a free port when the server opens, so the real number has to
    // be read with getLocalPort after setActive(true).
    server.setPort("0");
    server.setBindTo("127.0.0.1");
    server.setProto(proto);
}

/// A socket of `type` bound to a free port of 127.0.0.1, which goes to `port`; -1 on failure.
int boundOnLoopback(int type, unsigned& port) {
    // SOCK_CLOEXEC keeps the descriptor out of child processes, which could otherwise hold the
    // port after the test closed it. The caller owns the returned descriptor and has to close it.
    int const fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    // Zero-initialised, so the port is 0 and bind picks a free one; getsockname then writes the
    // chosen port back into the same structure, in network byte order.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(local);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        return -1;
    }
    port = ntohs(local.sin_port);
    return fd;
}

/// Points `stream` at `port` of 127.0.0.1 over `proto`.
void aim(TunavclIPOutStream& stream, unsigned port, unavclIpProtocol proto) {
    stream.setHost("127.0.0.1");
    stream.setPort(std::to_string(port));
    stream.setProto(proto);
}

/// A client stream connected to a fake conference server of `proto`, with a recording consumer.
class TunavclIPOutStreamTest : public testing::TestWithParam<std::string> {
protected:
    // The peer has to be running before the stream is aimed at it, because its port is known only
    // then. The stream stays closed here, so that a test can still set its format, byte order or
    // mode before opening it.
    void SetUp() override {
        SKIP_WITHOUT_PYTHON();
        mPeer.reset(new FakeConfPeer("server", GetParam()));
        ASSERT_TRUE(mPeer->started());
        aim(mStream, mPeer->port(), protoOf(GetParam()));
        mStream.addConsumer(&mConsumer);
        mStream.setOnClientConnect([this](unavclInOutPipe*, unsigned, bool) { ++mConnects; });
    }
    void TearDown() override {
        // Closing comes first, so that no data is on its way to the consumer when it is removed.
        // gtest runs this also after a skipped or failed SetUp, when mPeer may be null, so only
        // the stream and the consumer are used. Locals of the test body are gone by now, which is
        // why tests whose handlers use locals close the stream themselves.
        mStream.setActive(false);
        mStream.removeConsumer(&mConsumer);
    }

    /// Opens the stream and waits for its hello at the peer.
    void connect() {
        // A failed ASSERT leaves just this helper, not the test that called it. On success the
        // hello has been taken from the peer's list, so the caller's next nextPacket starts with
        // what followed it.
        ASSERT_TRUE(mStream.setActive(true));
        ASSERT_TRUE(waitUntil([this] { return mStream.isConnected(); })) << mPeer->transcript();
        PeerPacket const hello = mPeer->nextPacketOf(cmd_hello);
        ASSERT_EQ(cmd_hello, hello.cmd) << mPeer->transcript();
    }

    bool isUdp() const { return GetParam() == "udp"; }

    // A pointer, because the peer is created only once SetUp knows that Python is there.
    std::unique_ptr<FakeConfPeer> mPeer;
    Journal mJournal;
    RecordingPipe mConsumer{"out", mJournal};
    // Declared after the journal and the consumer and so destroyed before them; the consumer it
    // refers to outlives it.
    TunavclIPOutStream mStream;
    std::atomic<int> mConnects{0};
};

INSTANTIATE_TEST_SUITE_P(Protocol, TunavclIPOutStreamTest, testing::Values("tcp", "udp"));

}  // namespace

TEST_P(TunavclIPOutStreamTest, SaysHelloAndAnswersTheServersHelloWithAFormatThatCameWhileClosed) {
    Bytes const format = pcmRecord(8000);
    // A closed stream accepts a format and keeps it for the next connection.
    ASSERT_TRUE(mStream.applyFormat(format.data(), unsigned(format.size()), nullptr, true));  // while closed
    // Tells the peer to answer the stream's hello with one of its own; it has to be set before the
    // stream opens.
    mPeer->command("onhello hello");
    ASSERT_TRUE(mStream.setActive(true));

    PeerPacket const hello = mPeer->nextPacket();
    // Command 1, check word 0, sequence 1, fragment byte 128 (0x80, last and only), length 0 and a
    // check the peer found right. Joined in one text, a failure shows the whole header at once.
    EXPECT_EQ("1 0 1 128 0 1", std::to_string(hello.cmd) + " " + std::to_string(hello.check) + " " +
                                   std::to_string(hello.seq) + " " + std::to_string(hello.frag) + " " +
                                   std::to_string(hello.len) + " " + std::to_string(hello.ok))
        << mPeer->transcript();
    PeerPacket const sent = mPeer->nextPacket();
    EXPECT_EQ(cmd_format, sent.cmd);
    // The hello took sequence 1, so the kept format is the second message of the connection.
    EXPECT_EQ(2u, sent.seq);
    EXPECT_TRUE(sent.ok);
    EXPECT_EQ(format, sent.data);
    EXPECT_EQ(1, mConnects.load());

    // A new format while connected goes out at once.
    Bytes const next = pcmRecord(16000);
    ASSERT_TRUE(mStream.applyFormat(next.data(), unsigned(next.size()), nullptr, true));
    PeerPacket const again = mPeer->nextPacket();
    EXPECT_EQ(cmd_format, again.cmd);
    EXPECT_EQ(3u, again.seq);
    EXPECT_EQ(next, again.data);
    // The hello and the two formats; nothing was sent twice.
    EXPECT_EQ(3u, mStream.getPacketsSent());
}

TEST_P(TunavclIPOutStreamTest, AFormatAppliedOnceTheHelloWentOutFollowsItAtOnce) {
    // The peer never answers the hello here: only the stream's own send can carry the format.
    // Each connection's format is applied just after its hello went out, while the connect is
    // still under way: on the thread that sent the hello (from onDataSent), or on another one that
    // stores it while the connect finishes.
    enum Applier { ON_THE_HELLOS_THREAD, ON_ANOTHER_THREAD };
    std::atomic<int> applier{ON_THE_HELLOS_THREAD};
    std::atomic<uint32_t> rate{0};
    std::atomic<bool> helloPending{false};
    std::atomic<bool> helloSent{false};
    std::atomic<bool> handlerGaveUp{false};
    mStream.setOnDataSent([&](unavclInOutPipe*, unsigned, void const*, unsigned) {
        // Sending the format raises onDataSent again. The exchange lets one call per connection
        // through, the one for the hello; without it the handler would apply the format again from
        // inside its own send.
        if (!helloPending.exchange(false)) {
            return;
        }
        Bytes const format = pcmRecord(rate.load());
        if (applier.load() == ON_THE_HELLOS_THREAD) {
            mStream.applyFormat(format.data(), unsigned(format.size()), nullptr, true);
            return;
        }
        // Lets the other thread apply its format; until then it waits, so the format cannot come
        // before the hello.
        helloSent = true;
        // Back to the connect only once the other thread holds the format: the two then race.
        handlerGaveUp = !waitUntil([&] { return mStream.getProviderFormat() == format; });
    });
    ClosesAtEnd const closes{mStream};

    for (Applier const which : {ON_THE_HELLOS_THREAD, ON_ANOTHER_THREAD}) {
        for (uint32_t cycle = 0; cycle < 8; ++cycle) {
            SCOPED_TRACE(std::to_string(which) + " " + std::to_string(cycle));
            applier = which;
            // Gives 8000 to 8007 on the hello's thread and 8100 to 8107 on the other one. As no
            // rate repeats, a format left over from an earlier connection cannot pass for the
            // current one.
            rate = 8000 + 100 * which + cycle;
            Bytes const format = pcmRecord(rate.load());
            helloSent = false;
            // Set last: once it is true the next send runs the handler, which reads applier and
            // rate and sets helloSent, so those must be ready.
            helloPending = true;
            std::thread other;
            if (which == ON_ANOTHER_THREAD) {
                // Captures the cycle's format by reference. The guard below joins the thread
                // before that format goes out of scope.
                other = std::thread([&] {
                    if (waitUntil([&] { return helloSent.load(); })) {
                        mStream.applyFormat(format.data(), unsigned(format.size()), nullptr, true);
                    }
                });
            }
            // A failed ASSERT returns from the middle of the loop, and destroying a std::thread
            // that is still joinable ends the whole program. The guard joins on each way out; in
            // cycles without a second thread, joinable() is false and it does nothing.
            struct Joins {
                std::thread& thread;
                ~Joins() {
                    if (thread.joinable()) {
                        thread.join();
                    }
                }
            } const joins{other};

            ASSERT_TRUE(mStream.setActive(true));
            PeerPacket const hello = mPeer->nextPacket();
            ASSERT_EQ(cmd_hello, hello.cmd) << mPeer->transcript();
            PeerPacket const sent = mPeer->nextPacket();
            ASSERT_EQ(cmd_format, sent.cmd) << mPeer->transcript();
            // The format has to travel on the connection that said hello, as its second message,
            // not on a later one.
            EXPECT_EQ(hello.conn, sent.conn);
            EXPECT_EQ(2u, sent.seq);
            EXPECT_EQ(format, sent.data);
            EXPECT_FALSE(handlerGaveUp.load());
            mStream.setActive(false);
            // Takes the bye off the peer's list, so that the next cycle's first packet is its
            // hello.
            ASSERT_EQ(cmd_bye, mPeer->nextPacket().cmd) << mPeer->transcript();
        }
    }
}

TEST_P(TunavclIPOutStreamTest, SendsNoAudioBeforeItsFormatWentOut) {
    connect();
    Bytes const frame(65, 0x11);
    // 0 bytes taken: without a format sent, the chunk is refused rather than queued. sendPacket
    // reports the same with its own result code.
    EXPECT_EQ(0u, mStream.writeChunk(frame.data(), unsigned(frame.size()), nullptr));
    EXPECT_EQ(unavclIpPacketsStack::SEND_HELD_BACK, mStream.sendPacket(cmd_audio, frame.data(), 65, 80));

    Bytes const format = pcmRecord(8000);
    mStream.applyFormat(format.data(), unsigned(format.size()), nullptr, true);
    EXPECT_EQ(cmd_format, mPeer->nextPacket().cmd);
    EXPECT_EQ(65u, mStream.writeChunk(frame.data(), unsigned(frame.size()), nullptr));
    PeerPacket const audio = mPeer->nextPacket();
    EXPECT_EQ(cmd_audio, audio.cmd);
    EXPECT_EQ(3u, audio.seq);  // hello, format, audio: the held-back audio took no number
    EXPECT_EQ(frame, audio.data);
}

TEST_P(TunavclIPOutStreamTest, SwapsTheSamplesItSendsAndReceivesWhenAsked) {
    // Both directions are set before connecting, so the first sample already passes through the
    // swap.
    mStream.setStreamByteOrderOutput(unasbo_swap);
    mStream.setStreamByteOrderInput(unasbo_swap);
    // The peer answers with a hello and a format. Over TCP the stream passes on no received audio
    // before a format came, so the second half of the test depends on it.
    mPeer->command("onhello hello," + std::string("format:") + hexOf(pcmRecord(8000)));
    Bytes const format = pcmRecord(8000);
    mStream.applyFormat(format.data(), unsigned(format.size()), nullptr, true);
    connect();
    ASSERT_EQ(cmd_format, mPeer->nextPacket().cmd);
    // Waiting here makes sure that the audio the peer sends later is not held back.
    ASSERT_TRUE(waitUntil([this] { return mStream.getStack().getFormatReceived(); }));

    // 104 bytes, just over the 100 that the byte-order step waits for. Their values 0 to 103 are
    // all different, so each swapped pair can be seen.
    Bytes samples(104);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = uint8_t(i);
    }
    Bytes swappedSamples = samples;
    for (std::size_t i = 0; i < swappedSamples.size(); i += 2) {
        std::swap(swappedSamples[i], swappedSamples[i + 1]);
    }
    // The call reports 60 bytes as taken although nothing goes out yet. The next 44 bring the
    // total to 104, and the peer gets them as a single audio packet.
    EXPECT_EQ(60u, mStream.writeChunk(samples.data(), 60, nullptr));  // kept: not more than 100 yet
    EXPECT_EQ(44u, mStream.writeChunk(samples.data() + 60, 44, nullptr));
    PeerPacket const audio = mPeer->nextPacketOf(cmd_audio);
    EXPECT_EQ(swappedSamples, audio.data);

    // Connection 1, command 32, which is audio, then the data in hex. The same 104 bytes come
    // back, so one expected value serves both directions.
    mPeer->command("send 1 32 " + hexOf(samples));
    EXPECT_TRUE(waitUntil([this] { return mConsumer.received().size() == 104; }));
    EXPECT_EQ(swappedSamples, mConsumer.received());
}

TEST_P(TunavclIPOutStreamTest, CarriesBareAudioInRawMode) {
    // Stream and peer are both switched before the connection opens. The connect helper is not
    // used, because it waits for a hello and raw mode carries nothing but audio.
    mStream.setStreamingMode(unasm_RAW);
    mPeer->command("rawmode");
    ASSERT_TRUE(mStream.setActive(true));
    ASSERT_TRUE(waitUntil([this] { return mStream.isConnected(); }));
    EXPECT_EQ(unavclIpPacketsStack::SEND_HELD_BACK, mStream.sendPacket(cmd_text, "x", 1, 80))
        << "only audio travels in raw mode";
    Bytes const frame = {9, 8, 7, 6, 5};
    // No format was applied, yet the chunk is taken: the rule that a format goes first does not
    // hold in raw mode.
    EXPECT_EQ(5u, mStream.writeChunk(frame.data(), 5, nullptr));
    // The peer sees exactly the five bytes, without the 8-byte header.
    EXPECT_EQ("data 1 0908070605", mPeer->waitFor("data "));
    mPeer->command("raw 1 0102");
    EXPECT_TRUE(waitUntil([this] { return mConsumer.received() == Bytes{1, 2}; }));
}

TEST_P(TunavclIPOutStreamTest, TakesAReceivedFormatWithoutItsDriverPartAndHoldsTcpAudioUntilOne) {
    std::string text;
    std::mutex lock;
    mStream.setOnTextData([&](unavclInOutPipe*, unsigned, std::string const& value) {
        // The handler may run on another thread than the test, so both sides take the lock to
        // touch the text.
        std::lock_guard<std::mutex> guard(lock);
        text = value;
    });
    ClosesAtEnd const closes{mStream};
    connect();
    Bytes const audio = {1, 2, 3, 4};
    mPeer->command("send 1 32 " + hexOf(audio));
    mPeer->command("send 1 34 " + hexOf({'h', 'i'}));  // a marker that all before it was dispatched
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard<std::mutex> guard(lock);
        return text == "hi";
    }));
    // Once the marker was handled, the audio sent before it has been dealt with too. On TCP the
    // consumer has nothing at this point.
    EXPECT_EQ(isUdp() ? audio : Bytes(), mConsumer.received()) << "UDP does not hold audio back for a format";

    FormatExchangeRecord planted;
    planted.samplesPerSec = 8000;
    planted.bitsPerSample = 16;
    planted.numChannels = 1;
    // Marks the record as one that carries the driver fields as well, so that there is something
    // to remove.
    planted.full = true;
    planted.driverMode = 3;  // a plug-in library of the peer's choosing
    planted.driverLibrary = "/tmp/not-ours.so";
    Bytes const sent = planted.toBytes();
    Bytes cleared = sent;
    // The first 20 bytes are taken over, the rest arrive as zeros, and the length stays the same.
    std::fill(cleared.begin() + 20, cleared.end(), 0);
    mPeer->command("send 1 16 " + hexOf(sent));
    // A received format also becomes the one the stream would send, so it can be read back here.
    // The journal line below shows that the consumer got the cleared record as well, not the one
    // sent.
    ASSERT_TRUE(waitUntil([&] { return mStream.formatToSend() == cleared; })) << mPeer->transcript();
    EXPECT_NE(std::string::npos, mJournal.text().find("format out " + textOf(cleared)));

    // Emptied so that the last check can show that the refused format did not reach the consumer.
    mJournal.clear();
    Bytes refused = pcmRecord(500);  // no sound card runs at 500 Hz
    mPeer->command("send 1 16 " + hexOf(refused));
    // Sent after the refused format, so its arrival shows that the format has been dealt with.
    mPeer->command("send 1 32 " + hexOf(audio));
    // TCP counts 4 bytes, since the first chunk was held back and is not delivered later; UDP
    // passed both chunks on, which makes 8. The refused format also leaves the earlier one in
    // force, so audio keeps flowing.
    ASSERT_TRUE(waitUntil([&] { return mConsumer.received().size() == (isUdp() ? 8u : 4u); }));
    EXPECT_EQ(cleared, mStream.formatToSend());
    EXPECT_EQ("", mJournal.text());
}

TEST_P(TunavclIPOutStreamTest, ClosesOnTheServersRefusalOrBye) {
    // Both answers run on the same stream, so the second round also shows that it can be opened
    // again after the server closed it.
    for (char const* answer : {"serverfull", "hello,bye"}) {
        SCOPED_TRACE(answer);
        mPeer->command(std::string("onhello ") + answer);
        ASSERT_TRUE(mStream.setActive(true));
        // The stream counts as closed from the moment its close begins; the socket goes last.
        EXPECT_TRUE(waitUntil([this] { return !mStream.getActive() && mStream.getSocketId() == 0; }))
            << mPeer->transcript();
        EXPECT_FALSE(mStream.isConnected());
        EXPECT_FALSE(mConsumer.getActive()) << "the consumers close with the stream";
        // UDP has no connection whose end the peer could notice, so this is checked for TCP alone.
        if (!isUdp()) {
            EXPECT_TRUE(mPeer->arrives("closed ", 120000)) << mPeer->transcript();
        }
    }
}

TEST_P(TunavclIPOutStreamTest, ACloseAskedForInsideASocketEventTakesEffectWhenTheHandlerReturns) {
    std::atomic<bool> openInside{false};
    std::atomic<bool> answered{true};
    std::atomic<int> events{0};
    mStream.setOnSocketEvent([&](unavclInOutPipe*, unsigned, unaSocketEvent event, void const*, unsigned) {
        // Just the first connect event asks for the close. The counter is raised for connect
        // events only, because the comparison in front stops the evaluation for others.
        if (event == unaseClientConnect && events++ == 0) {
            answered = mStream.setActive(false, 100);
            // Looks at the stream after setActive(false) has returned but still inside the
            // handler: active flag, socket and connection must all be in place, since the event
            // that is running uses them.
            openInside = mStream.getActive() && mStream.getSocketId() != 0 && mStream.isConnected();
        }
    });
    ClosesAtEnd const closes{mStream};
    ASSERT_TRUE(mStream.setActive(true));
    ASSERT_TRUE(waitUntil([&] { return events.load() > 0; }));
    // The test does not close the stream itself here; the request made in the handler has to do
    // it.
    EXPECT_TRUE(waitUntil([&] { return !mStream.getActive(); }));
    EXPECT_TRUE(answered.load());
    EXPECT_TRUE(openInside.load());
    EXPECT_EQ(cmd_hello, mPeer->nextPacket().cmd);
    EXPECT_EQ(cmd_bye, mPeer->nextPacket().cmd) << "the close still says bye";
}

TEST_P(TunavclIPOutStreamTest, CarriesLongMessagesAsFragments) {
    connect();
    Bytes message(20000);
    for (std::size_t i = 0; i < message.size(); ++i) {
        // Neighbouring bytes differ by 13, so a lost or doubled byte at a fragment's border would
        // shift the rest and show in the comparison.
        message[i] = uint8_t(i * 13);
    }
    ASSERT_EQ(0, mStream.sendPacket(cmd_userData, message.data(), unsigned(message.size()), 500));
    for (unsigned i = 0; i < 14; ++i) {
        PeerPacket const fragment = mPeer->nextPacket();
        ASSERT_EQ(cmd_userData, fragment.cmd) << mPeer->transcript();
        // Fragments count from 0 and the fourteenth adds the flag: 13 | 0x80 is 141. The sequence
        // stays 2 throughout, as it numbers messages and not fragments.
        EXPECT_EQ(i | (i == 13 ? 0x80u : 0u), fragment.frag);
        EXPECT_EQ(2u, fragment.seq);
    }
    std::string const whole = mPeer->waitFor("message 1 35 ");
    // Compared with == inside EXPECT_TRUE, so that a failure does not print 40000 hex digits
    // twice.
    EXPECT_TRUE(whole == "message 1 35 2 20000 1 " + hexOf(message)) << "the peer joined the fragments";
    // The hello and one message: the fourteen fragments count as one packet sent. The byte counter
    // likewise covers data alone, without 14 headers of 8 bytes.
    EXPECT_EQ(1u + 1u, mStream.getPacketsSent());
    EXPECT_EQ(20000u, mStream.getBytesSent());

    // From the peer: three fragments of 1000 bytes arrive as one message on TCP, as three on UDP.
    std::vector<unsigned> lengths;
    std::mutex lock;
    mStream.setOnUserData([&](unavclInOutPipe*, unsigned, void const*, unsigned len) {
        std::lock_guard<std::mutex> guard(lock);
        lengths.push_back(len);
    });
    ClosesAtEnd const closes{mStream};
    // The trailing 1000 is the size at which the peer cuts the data: 2500 bytes become 1000, 1000
    // and 500.
    mPeer->command("send 1 35 " + hexOf(Bytes(2500, 0x42)) + " 1000");
    std::vector<unsigned> const expected = isUdp() ? std::vector<unsigned>{1000, 1000, 500} : std::vector<unsigned>{2500};
    EXPECT_TRUE(waitUntil([&] {
        std::lock_guard<std::mutex> guard(lock);
        return lengths == expected;
    }));
}

TEST_P(TunavclIPOutStreamTest, AHandlerThatThrowsIsReportedAndTheNextMessageStillArrives) {
    // TCP messages are dispatched on the stack's thread, UDP ones on the socket's: neither ends.
    VoiceTest::ErrorLogCapture errors;
    std::vector<std::string> texts;
    std::mutex lock;
    mStream.setOnTextData([&](unavclInOutPipe*, unsigned, std::string const& value) {
        if (value == "boom") {
            // Thrown before the lock is taken and the text stored, so "boom" must not appear in
            // the list.
            throw std::runtime_error("the handler broke");
        }
        std::lock_guard<std::mutex> guard(lock);
        texts.push_back(value);
    });
    ClosesAtEnd const closes{mStream};
    connect();
    mPeer->command("send 1 34 " + hexOf({'b', 'o', 'o', 'm'}));
    mPeer->command("send 1 34 " + hexOf({'h', 'i'}));
    EXPECT_TRUE(waitUntil([&] {
        std::lock_guard<std::mutex> guard(lock);
        // "hi" alone means that the first message ended in the exception and the second was
        // dispatched all the same.
        return texts == std::vector<std::string>{"hi"};
    })) << errors.text();
    // One report for one failed call, with the exception's own text in it.
    EXPECT_EQ(1u, errors.countOf("failed: the handler broke")) << errors.text();
    EXPECT_TRUE(mStream.isConnected());
}

TEST(TunavclIPOutStream, CountsTheMessagesItDropsWhileItsDispatchLagsAndReportsTheFirst) {
    SKIP_WITHOUT_PYTHON();
    VoiceTest::ErrorLogCapture errors;
    FakeConfPeer peer("server", "tcp");
    ASSERT_TRUE(peer.started());
    TunavclIPOutStream stream;
    aim(stream, peer.port(), unapt_TCP);
    std::atomic<bool> release{false};
    std::atomic<unsigned> dispatched{0};
    stream.setOnTextData([&](unavclInOutPipe*, unsigned, std::string const&) {
        ++dispatched;
        // Blocks the dispatch inside the handler, so that the messages behind this one pile up in
        // the queue.
        while (!release.load()) {  // the first message holds the dispatch up
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    ClosesAtEnd const closes{stream};
    ASSERT_TRUE(stream.setActive(true));
    ASSERT_EQ(cmd_hello, peer.nextPacket().cmd) << peer.transcript();

    // One message sits in the handler and MAX_QUEUED_MESSAGES wait, so 43 of the 44 extra ones
    // find no place.
    unsigned const sent = unsigned(unavclIpPacketsStack::MAX_QUEUED_MESSAGES) + 44;
    for (unsigned i = 0; i < sent; ++i) {
        peer.command("send 1 34 " + hexOf({'m', uint8_t(i)}));
    }
    // One in the held handler and a full queue behind it; every other message is dropped, and
    // each one dropped is counted.
    EXPECT_TRUE(waitUntil([&] {
        // Handled, queued and dropped together must account for every message sent. The three
        // numbers are read one after another and may not match for a moment, so the sum is polled.
        return dispatched.load() + stream.getStack().getQueuedCount() + stream.getDroppedMessages() == sent;
    })) << dispatched.load() << " " << stream.getStack().getQueuedCount() << " " << stream.getDroppedMessages();
    // Lets the held handler return; later calls find the flag set and return at once, so the queue
    // drains. Without it the handler would loop on while the stream is being closed.
    release = true;
    EXPECT_TRUE(waitUntil([&] { return dispatched.load() + stream.getDroppedMessages() == sent; }))
        << dispatched.load() << " " << stream.getDroppedMessages();
    // A little below the 43 worked out above. Just the first drop is logged, so a long lag does
    // not flood the log; the counter holds the full number.
    EXPECT_GE(stream.getDroppedMessages(), 40u);
    EXPECT_EQ(1u, errors.countOf("dropped")) << errors.text();
}

TEST(TunavclIPOutStream, HoldsBackAudioWithoutAUsableFormatCountsItAndReportsARefusedFormatOnce) {
    SKIP_WITHOUT_PYTHON();
    VoiceTest::ErrorLogCapture errors;
    FakeConfPeer peer("server", "tcp");
    ASSERT_TRUE(peer.started());
    Journal journal;
    RecordingPipe consumer{"out", journal};
    TunavclIPOutStream stream;
    aim(stream, peer.port(), unapt_TCP);
    stream.addConsumer(&consumer);
    std::atomic<int> markers{0};
    // The marker is sent last, and TCP keeps the order, so one marker means that the three chunks
    // and two formats before it have been handled.
    stream.setOnTextData([&](unavclInOutPipe*, unsigned, std::string const&) { ++markers; });
    ClosesAtEnd const closes{stream};
    ASSERT_TRUE(stream.setActive(true));
    ASSERT_EQ(cmd_hello, peer.nextPacket().cmd) << peer.transcript();

    Bytes const audio = {1, 2, 3, 4};
    peer.command("send 1 32 " + hexOf(audio));                // before any format
    peer.command("send 1 16 " + hexOf(pcmRecord(500)));       // a format no sound card plays
    peer.command("send 1 32 " + hexOf(audio));
    peer.command("send 1 16 " + hexOf(pcmRecord(500)));       // refused again: not reported again
    peer.command("send 1 32 " + hexOf(audio));
    peer.command("send 1 34 " + hexOf({'m'}));
    ASSERT_TRUE(waitUntil([&] { return markers.load() == 1; })) << peer.transcript();
    // One chunk came before any format and one after each refusal: a refused format does not open
    // the way for audio.
    EXPECT_EQ(3u, stream.getHeldBackChunks());
    EXPECT_EQ(Bytes(), consumer.received());
    // Three chunks were held back and two formats refused, but each kind is reported once; the
    // counter goes on counting.
    EXPECT_EQ(1u, errors.countOf("held back")) << errors.text();
    EXPECT_EQ(1u, errors.countOf("format of connection")) << errors.text();

    peer.command("send 1 16 " + hexOf(pcmRecord(8000)));      // a usable one: the audio flows
    peer.command("send 1 32 " + hexOf(audio));
    // Equal to one chunk of 4 bytes: the three held back earlier are gone and are not delivered
    // once a format arrives.
    EXPECT_TRUE(waitUntil([&] { return consumer.received() == audio; }));
    EXPECT_EQ(3u, stream.getHeldBackChunks());
    // Closed before the consumer is detached, so no chunk is under way to it. The guard closes the
    // stream once more at the end of the scope, or for the first time if an ASSERT returned early.
    stream.setActive(false);
    stream.removeConsumer(&consumer);
}

TEST(TunavclIPOutStream, ASpoofedUdpDatagramNeverReachesTheStream) {
    SKIP_WITHOUT_PYTHON();
    FakeConfPeer peer("server", "udp");
    ASSERT_TRUE(peer.started());
    std::string text;
    std::mutex lock;
    TunavclIPOutStream stream;
    aim(stream, peer.port(), unapt_UDP);
    stream.setOnTextData([&](unavclInOutPipe*, unsigned, std::string const& value) {
        std::lock_guard<std::mutex> guard(lock);
        // Appended rather than assigned, so a text that should not have come would remain visible
        // next to "ok".
        text += value;
    });
    ASSERT_TRUE(stream.setActive(true));
    ASSERT_EQ(cmd_hello, peer.nextPacket().cmd);

    // Two hand-written packets: a bye without data, which would close the stream, and a text "no"
    // of length 2. Both carry sequence 1 and are marked as whole messages.
    uint8_t const bye[] = {cmd_bye, 0, 0, 1, 0, 0x80, 0, 0};
    uint8_t const chat[] = {cmd_text, 0, 0, 1, 0, 0x80, 2, 0, 'n', 'o'};
    peer.command("spoof 1 " + hexOf(Bytes(std::begin(bye), std::end(bye))));
    peer.command("spoof 1 " + hexOf(Bytes(std::begin(chat), std::end(chat))));
    // One wait for each of the two datagrams, so that both have been sent before the real text
    // follows.
    ASSERT_TRUE(peer.arrives("spoofed", 120000));
    ASSERT_TRUE(peer.arrives("spoofed", 120000));
    peer.command("send 1 34 " + hexOf({'o', 'k'}));
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard<std::mutex> guard(lock);
        return !text.empty();
    }));
    EXPECT_EQ("ok", text);
    EXPECT_TRUE(stream.getActive());
    // Just the real message was counted: the two others were left out before the statistics, not
    // merely kept from the handler.
    EXPECT_EQ(1u, stream.getPacketsReceived());
}

TEST(TunavclIPOutStream, CountsWhatTcpReassemblyDropsAndEndsAConnectionThatAnnouncesTooMuch) {
    SKIP_WITHOUT_PYTHON();
    FakeConfPeer peer("server", "tcp");
    ASSERT_TRUE(peer.started());
    TunavclIPOutStream stream;
    aim(stream, peer.port(), unapt_TCP);
    ASSERT_TRUE(stream.setActive(true));
    ASSERT_EQ(cmd_hello, peer.nextPacket().cmd);

    // Writes a packet by hand as hex for the peer's raw command, which lets a test send headers
    // that are wrong on purpose. The high length byte is fixed at 0, so data must stay below 256
    // bytes.
    auto const packet = [](uint8_t cmd, uint16_t check, uint16_t seq, uint8_t frag, std::string const& data) {
        Bytes bytes = {cmd, uint8_t(check), uint8_t(check >> 8), uint8_t(seq), uint8_t(seq >> 8), frag,
                       uint8_t(data.size()), 0};
        bytes.insert(bytes.end(), data.begin(), data.end());
        return hexOf(bytes);
    };
    uint32_t const crc = crc32("ab", 2);
    // Folds the CRC to 16 bits, low half XOR high half. It covers "ab", the whole message, and is
    // used for the half "a" as well, because fragments carry the check word of the joined data.
    uint16_t const check = uint16_t((crc & 0xFFFF) ^ (crc >> 16));
    // Flipping one bit, 0x100, is enough to make the check word wrong. The message is dropped, but
    // its number 1 counts as used, so 2 follows without a break.
    peer.command("raw 1 " + packet(cmd_text, uint16_t(check ^ 0x100), 1, 0x80, "ab"));  // wrong check word
    peer.command("raw 1 " + packet(cmd_text, check, 2, 0x00, "a"));                      // first half ...
    peer.command("raw 1 " + packet(cmd_text, check, 2, 0x00, "a"));                      // ... twice
    // Number 9 comes while message 2 is still half complete: the half is given up, a break is
    // counted, and the packet itself is delivered as the one message received.
    peer.command("raw 1 " + packet(cmd_text, check, 9, 0x80, "ab"));                     // a break
    EXPECT_TRUE(waitUntil([&] {
        return stream.getCheckErrors() == 1 && stream.getDuplicates() == 1 && stream.getSequenceBreaks() == 1 &&
               stream.getPacketsReceived() == 1;
    })) << stream.getCheckErrors() << " " << stream.getDuplicates() << " " << stream.getSequenceBreaks();

    // Read as a header: command 1, check word 0, sequence 10 (0a 00), fragment 0 and length ffff.
    // Sequence 10 follows 9, so it adds no break; the length alone ends the connection, before any
    // data is awaited.
    peer.command("raw 1 0100000a0000ffff");  // 65535 bytes announced
    EXPECT_TRUE(waitUntil([&] { return !stream.getActive(); }));
    // The wrong check word from before and the announced length: the excess is counted as a check
    // error too.
    EXPECT_EQ(2u, stream.getCheckErrors());
}

TEST(TunavclIPOutStream, NumbersMessagesUpTo65535AndThenFrom0) {
    unsigned port = 0;
    // A plain socket is enough as receiver, since a UDP stream counts as connected without an
    // answer to its hello.
    int const receiver = boundOnLoopback(SOCK_DGRAM, port);
    ASSERT_GE(receiver, 0);
    // Two seconds at most for a blocking recv, so that a datagram that was lost fails the test
    // instead of hanging it.
    timeval wait{2, 0};
    ::setsockopt(receiver, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));

    TunavclIPOutStream stream;
    aim(stream, port, unapt_UDP);
    ASSERT_TRUE(stream.setActive(true));
    ASSERT_TRUE(waitUntil([&] { return stream.isConnected(); }));
    uint8_t datagram[64];
    // Sends until 65534 is the last number used. One datagram is read without waiting after each
    // send, because a full receive buffer would make the system drop later ones.
    while (stream.getStack().getSequence() < 65534) {  // the hello was 1
        ASSERT_EQ(0, stream.sendPacket(cmd_text, "x", 1, 80));
        ::recv(receiver, datagram, sizeof(datagram), MSG_DONTWAIT);  // nobody needs these
    }
    // Empties the buffer until recv has nothing left and returns -1, so that the two datagrams
    // read below are the ones sent next.
    while (::recv(receiver, datagram, sizeof(datagram), MSG_DONTWAIT) > 0) {
    }
    ASSERT_EQ(0, stream.sendPacket(cmd_text, "y", 1, 80));
    ASSERT_EQ(0, stream.sendPacket(cmd_text, "z", 1, 80));
    std::vector<unsigned> sequences;
    for (int i = 0; i < 2; ++i) {
        // A header of 8 bytes and one of data. The sequence sits in bytes 3 and 4, low byte first.
        ASSERT_EQ(9, ::recv(receiver, datagram, sizeof(datagram), 0));
        sequences.push_back(datagram[3] | datagram[4] << 8);
    }
    // The number is a 16-bit value that wraps: 0 follows 65535, although a new connection starts
    // with 1.
    EXPECT_EQ((std::vector<unsigned>{65535, 0}), sequences);
    stream.setActive(false);
    ::close(receiver);
}

TEST(TunavclIPOutStream, AConnectionThatCannotBeMadeClosesTheStream) {
    unsigned port = 0;
    // Keeping the port bound stops other programs from listening on it while the test runs.
    int const probe = boundOnLoopback(SOCK_STREAM, port);  // bound, not listening: connects are refused
    ASSERT_GE(probe, 0);

    std::atomic<int> error{0};
    TunavclIPOutStream stream;
    aim(stream, port, unapt_TCP);
    stream.setOnSocketEvent([&](unavclInOutPipe*, unsigned, unaSocketEvent event, void const* data, unsigned len) {
        // The event carries the error as four bytes, low byte first; checking the length keeps the
        // handler from reading past the data.
        if (event == unaseThreadStartupError && len == 4) {
            uint8_t const* code = static_cast<uint8_t const*>(data);
            error = code[0] | code[1] << 8 | code[2] << 16 | code[3] << 24;
        }
    });
    // Before the first opening there is no connection, so a send is answered with an error code
    // instead of being kept.
    EXPECT_EQ(SOCKERR_NOT_CONNECTED, stream.sendPacket(cmd_text, "x", 1, 80));
    // Opening succeeds although the connect will fail: the refusal comes later, as an event, and
    // then the stream closes by itself.
    ASSERT_TRUE(stream.setActive(true));
    EXPECT_TRUE(waitUntil([&] { return !stream.getActive(); }));
    EXPECT_EQ(SOCKERR_CONNECTION_REFUSED, error.load());
    ::close(probe);

    // Ports end at 65535. This is found while opening, so setActive itself returns false here,
    // unlike the refused connection above.
    stream.setPort("70000");
    EXPECT_FALSE(stream.setActive(true)) << "a port that does not parse";
}

// ---- the server stream

namespace {

class TunavclIPInStreamTest : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        SKIP_WITHOUT_PYTHON();
        // Address and protocol are set before opening, and the peer is started after it, since the
        // port it connects to is not known earlier.
        onLoopback(mServer, protoOf(GetParam()));
        // Both handlers write to the journal, which is declared before the server and so destroyed
        // after it.
        mServer.setOnServerNewClient([this](unavclInOutPipe*, unsigned connId, bool) { mJournal.add("new " + std::to_string(connId)); });
        mServer.setOnServerClientDisconnect(
            [this](unavclInOutPipe*, unsigned connId, bool) { mJournal.add("gone " + std::to_string(connId)); });
        ASSERT_TRUE(mServer.setActive(true));
        ASSERT_NE(0u, mServer.getLocalPort());
        mPeer.reset(new FakeConfPeer("client", GetParam(), mServer.getLocalPort()));
    }
    // Ends the connections while the journal and the peer still exist; gtest calls this after a
    // skipped SetUp too.
    void TearDown() override { mServer.setActive(false); }

    bool isUdp() const { return GetParam() == "udp"; }

    Journal mJournal;
    TunavclIPInStream mServer;
    std::unique_ptr<FakeConfPeer> mPeer;
};

INSTANTIATE_TEST_SUITE_P(Protocol, TunavclIPInStreamTest, testing::Values("tcp", "udp"));

}  // namespace

TEST_P(TunavclIPInStreamTest, AnswersHelloWithHelloAndItsFormatAndRefusesTheClientBeyondItsLimit) {
    Bytes const format = pcmRecord(8000);
    // Applied while nobody is connected: the server keeps the format and sends it to a client that
    // joins later, right after its hello.
    mServer.applyFormat(format.data(), unsigned(format.size()), nullptr, true);
    mPeer->command("connect");
    mPeer->command("hello 1");
    PeerPacket const hello = mPeer->nextPacket();
    EXPECT_EQ(cmd_hello, hello.cmd) << mPeer->transcript();
    EXPECT_EQ(1u, hello.seq);
    PeerPacket const sent = mPeer->nextPacket();
    EXPECT_EQ(cmd_format, sent.cmd);
    EXPECT_EQ(format, sent.data);

    // No limit was set in this test, so a second client meets the default, which allows one.
    mPeer->command("connect");
    mPeer->command("hello 2");
    PeerPacket const full = mPeer->nextPacket();
    // Connection 2, command 3 for a full server, check word 0, sequence 1, fragment byte 128 and
    // length 0. The refused client gets this instead of a hello.
    EXPECT_EQ("2 3 0 1 128 0", std::to_string(full.conn) + " " + std::to_string(full.cmd) + " " +
                                   std::to_string(full.check) + " " + std::to_string(full.seq) + " " +
                                   std::to_string(full.frag) + " " + std::to_string(full.len))
        << mPeer->transcript();
    if (!isUdp()) {
        EXPECT_EQ("closed 2", mPeer->waitFor("closed"));
    }
    EXPECT_EQ(1u, mServer.getClientIds().size());
    EXPECT_TRUE(waitUntil([this] { return mJournal.text().find("new") != std::string::npos; }));
    // The journal puts ", " between its entries, so a text without a comma holds a single one: the
    // refused client was not announced.
    EXPECT_EQ(std::string::npos, mJournal.text().find(","));  // one client only

    // The server's audio goes to the client that has its format.
    Bytes const frame(65, 0x33);
    EXPECT_EQ(65u, mServer.writeChunk(frame.data(), unsigned(frame.size()), nullptr));
    PeerPacket const audio = mPeer->nextPacketOf(cmd_audio);
    EXPECT_EQ(1u, audio.conn);
    EXPECT_EQ(frame, audio.data);
}

TEST_P(TunavclIPInStreamTest, AClientThatSaysByeIsOnTheByeListAndItsConnectionEnds) {
    // -1 lifts the limit on clients, so the refusal below can come from the accept handler alone.
    mServer.setMaxClients(-1);
    bool refuseSecond = true;
    mServer.setOnAcceptClient([&](unavclInOutPipe*, unsigned, bool& accept) {
        // Accepts a client while the server has none, so the first gets in and the second is
        // turned away.
        accept = !refuseSecond || mServer.getClientIds().empty();
    });
    ClosesAtEnd const closes{mServer};
    mPeer->command("connect");
    mPeer->command("hello 1");
    ASSERT_EQ(cmd_hello, mPeer->nextPacket().cmd) << mPeer->transcript();
    unsigned const first = mServer.getClientIds().at(0);
    mPeer->command("connect");
    mPeer->command("hello 2");
    EXPECT_EQ(cmd_serverFull, mPeer->nextPacket().cmd) << "onAcceptClient refused it";

    // Command 2 is the bye, and "-" stands for no data.
    mPeer->command("send 1 2 -");
    if (isUdp()) {
        EXPECT_TRUE(waitUntil([&] { return mServer.isOnByeList(first); }));
        EXPECT_TRUE(waitUntil([&] { return mServer.getClientIds().empty(); }));
    } else {
        // The peer sees the TCP connection end, and the client is on the bye list by then. UDP
        // shows the peer nothing, so there the server itself is polled.
        EXPECT_TRUE(mPeer->arrives("closed 1", 120000)) << mPeer->transcript();
        EXPECT_TRUE(mServer.isOnByeList(first));
    }
    // The exact text also proves that the refused client left no entry, neither as new nor as
    // gone.
    EXPECT_TRUE(waitUntil([&] { return mJournal.text() == "new " + std::to_string(first) + ", gone " + std::to_string(first); }))
        << mJournal.text();
    // Sending with nobody connected counts as success and returns 0, not an error.
    EXPECT_EQ(0, mServer.sendPacket(cmd_text, "x", 1, 80, 0)) << "nobody is left to send to";
}

TEST(TunavclIPInStream, ForgetsASilentUdpClientAfterItsTimeOut) {
    SKIP_WITHOUT_PYTHON();
    using Clock = std::chrono::steady_clock;
    // Time stamps in clock ticks, 0 meaning not yet. They are declared before the server, so they
    // outlive the handlers that write them.
    std::atomic<Clock::rep> joined{0};
    std::atomic<Clock::rep> gone{0};
    TunavclIPInStream server;
    onLoopback(server, unapt_UDP);
    server.setUdpTimeout(150);
    server.setOnServerNewClient([&](unavclInOutPipe*, unsigned, bool) { joined = Clock::now().time_since_epoch().count(); });
    server.setOnServerClientDisconnect(
        [&](unavclInOutPipe*, unsigned, bool) { gone = Clock::now().time_since_epoch().count(); });
    ASSERT_TRUE(server.setActive(true));
    FakeConfPeer peer("client", "udp", server.getLocalPort());
    peer.command("connect");
    peer.command("hello 1");
    ASSERT_EQ(cmd_hello, peer.nextPacket().cmd);
    // The peer stays silent after its hello, so the time-out is what removes the client.
    ASSERT_TRUE(waitUntil([&] { return gone.load() != 0; }));
    // Only the lower bound is checked: the client must not go before 150 ms have passed, while a
    // busy machine may well notice it later.
    EXPECT_GE(Clock::duration(gone.load() - joined.load()), std::chrono::milliseconds(150));
    EXPECT_TRUE(server.getClientIds().empty());
}

TEST(TunavclIPInStream, CarriesAudioBothWaysWithAClientStreamOfItsOwn) {
    // Here both ends are the library's own streams, so no Python is needed. A framing mistake
    // shared by both would go unnoticed in this test; the ones with the separate peer cover that.
    for (unavclIpProtocol proto : {unapt_TCP, unapt_UDP}) {
        SCOPED_TRACE(proto);
        Journal journal;
        RecordingPipe atServer("server", journal);
        RecordingPipe atClient("client", journal);
        TunavclIPInStream server;
        onLoopback(server, proto);
        server.addConsumer(&atServer);
        ASSERT_TRUE(server.setActive(true));
        Bytes const format = pcmRecord(8000);
        server.applyFormat(format.data(), unsigned(format.size()), nullptr, true);

        TunavclIPOutStream client;
        // The server is already open at this point, otherwise its port would not be known.
        aim(client, server.getLocalPort(), proto);
        client.addConsumer(&atClient);
        client.applyFormat(format.data(), unsigned(format.size()), nullptr, true);
        ASSERT_TRUE(client.setActive(true));
        // Audio written before the formats were exchanged would be held back and lost, and the
        // byte counts below would not be reached. So both directions are awaited, first at the
        // client and then at the server.
        ASSERT_TRUE(waitUntil([&] { return client.getStack().getFormatSent() && client.getStack().getFormatReceived(); }));
        ASSERT_TRUE(waitUntil([&] {
            std::vector<unsigned> const ids = server.getClientIds();
            // The stack is looked up only when exactly one client is listed, so ids[0] exists.
            return ids.size() == 1 && server.getClientStack(ids[0])->getFormatSent();
        }));

        // Different values for the two directions, so audio that came back to its own sender would
        // show up.
        Bytes const up(65, 0x0A);
        Bytes const down(65, 0x0B);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(65u, client.writeChunk(up.data(), 65, nullptr));
            EXPECT_EQ(65u, server.writeChunk(down.data(), 65, nullptr));
        }
        // Five chunks of 65 bytes make 325 in each direction. The sizes are awaited first and the
        // contents compared afterwards, so a failure shows the bytes.
        EXPECT_TRUE(waitUntil([&] { return atServer.received().size() == 5 * 65 && atClient.received().size() == 5 * 65; }));
        EXPECT_EQ(Bytes(5 * 65, 0x0A), atServer.received());
        EXPECT_EQ(Bytes(5 * 65, 0x0B), atClient.received());

        client.setActive(false);  // says bye
        // The server drops its client when the other side closes; it is not closed here itself.
        EXPECT_TRUE(waitUntil([&] { return server.getClientIds().empty(); }));
        // Detached before the pipes go away. The streams are declared after the pipes and so
        // destroyed first at the end of each round.
        server.removeConsumer(&atServer);
        client.removeConsumer(&atClient);
    }
}
