// The conference client against a conference server of its own (fakeconfpeer.py) on
// 127.0.0.1, with its microphone and speaker on WAV files under a ManualClock.

#include "conference/chattext.h"
#include "conference/unaconfclientclass.h"
#include "network/packetheader.h"
#include "pipes/formatexchangerecord.h"
#include "voiceclient/support/audiotest.h"
#include "voiceclient/support/fakeconfpeer.h"
#include "voiceclient/support/waituntil.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

using namespace VESK::VoiceClient;
using VoiceTest::Bytes;
using VoiceTest::FakeConfPeer;
using VoiceTest::hexOf;
using VoiceTest::PeerPacket;
using VoiceTest::waitUntil;

namespace {

WaveFormat const MONO = WaveFormat::pcm(8000, 16, 1);

// The format the fake server announces before it sends audio. It describes the same PCM as MONO,
// so squareChunks can be sent as audio without coding.
Bytes pcmRecord() {
    FormatExchangeRecord record;
    record.formatTag = WaveFormat::TAG_PCM;
    record.samplesPerSec = 8000;
    record.bitsPerSample = 16;
    record.numChannels = 1;
    return record.toBytes();
}

/// 40 ms chunks of square waves of the given amplitudes.
Bytes squareChunks(std::vector<int16_t> const& amplitudes) {
    // At 8000 samples a second, 320 samples last 40 ms and take 640 bytes. One amplitude thus
    // makes one chunk, and advancing the clock by one chunk moves on to the next amplitude.
    VoiceTest::Samples samples;
    for (int16_t amplitude : amplitudes) {
        VoiceTest::Samples const chunk = VoiceTest::squareWave(320, amplitude);
        samples.insert(samples.end(), chunk.begin(), chunk.end());
    }
    return VoiceTest::bytesOfSamples(samples);
}

/// What the client handed its owner, as lines: "socket <event>", "packet <cmd>".
class OwnerLog {
public:
    // Adding and searching take the same lock, so the client's callbacks may add lines from
    // another thread while the test looks for one.
    void add(std::string const& line) {
        std::lock_guard<std::mutex> guard(mLock);
        mLines.push_back(line);
    }
    bool has(std::string const& line) {
        std::lock_guard<std::mutex> guard(mLock);
        return std::find(mLines.begin(), mLines.end(), line) != mLines.end();
    }

private:
    std::mutex mLock;
    std::vector<std::string> mLines;
};

/// A conference client on the File backend and a fake conference server of the protocol given
/// as the test's parameter, which answers each hello with a hello.
class unaConfClientClassTest : public VoiceTest::AudioTest, public testing::WithParamInterface<std::string> {
protected:
    // The order matters: the peer must run before join() can ask for its port, and it must know
    // how to answer a hello before the client connects. The owner's callbacks are also set before
    // any connection, so no event is missed.
    void SetUp() override {
        AudioTest::SetUp();
        SKIP_WITHOUT_PYTHON();
        mPeer.reset(new FakeConfPeer("server", GetParam()));
        ASSERT_TRUE(mPeer->started());
        mPeer->command("onhello hello");
        // The first two chunks differ in loudness so that the meter test can tell them apart: 1000
        // reads as level 149 and 32767 as 300.
        useFiles(MONO, squareChunks({1000, 32767, 1000, 1000}));
        mClient.setOwnerSocketEvent([this](unaConfClientClass* sender, unsigned, unaSocketEvent event, void const*,
                                           unsigned) {
            // An event that names another sender is logged under a different prefix, so a has()
            // for the plain line fails.
            mOwner.add((sender == &mClient ? "socket " : "foreign socket ") + std::to_string(event));
        });
        mClient.setOwnerPacketEvent([this](unaConfClientClass* sender, unsigned, unsigned char cmd, void const*,
                                           unsigned) {
            mOwner.add((sender == &mClient ? "packet " : "foreign packet ") + std::to_string(cmd));
        });
        // The typed name has blanks and a capital on purpose: the record carries "room 74" and the
        // number 5283 as its key.
        mJoin.head = RecordHead::forRoom(" Room 74 ", "5283");
        mJoin.playerNr = 3;
    }

    int proto() const { return GetParam() == "tcp" ? unapt_TCP : unapt_UDP; }

    /// Connects and takes the hello, the JoinRecord and the format at the peer, in that order.
    /// `again`: the client was connected, so the peer sees a bye first.
    void join(unsigned char formatTag, bool again = false) {
        // The format is set before connecting so that the first format packet already carries
        // `formatTag`. A failed ASSERT in here ends only join(), and the test goes on after it.
        ASSERT_EQ(0, mClient.setAudioFormat(8000, 16, -1, -1, formatTag, 1));
        ASSERT_EQ(0, mClient.connect("127.0.0.1", std::to_string(mPeer->port()), proto(), mJoin));
        if (again) {
            EXPECT_EQ(cmd_bye, mPeer->nextPacket().cmd) << mPeer->transcript();
        }
        EXPECT_EQ(cmd_hello, mPeer->nextPacket().cmd) << mPeer->transcript();
        // The JoinRecord travels as cmd_userData, the same command that carries chat text. It has
        // to be the first packet after the hello, ahead of the stream's format.
        PeerPacket const joined = mPeer->nextPacket();
        EXPECT_EQ(cmd_userData, joined.cmd) << mPeer->transcript();
        EXPECT_EQ(mJoin.toBytes(), joined.data);
        PeerPacket const format = mPeer->nextPacket();
        ASSERT_EQ(cmd_format, format.cmd) << mPeer->transcript();
        // The first byte of the format packet holds the tag. at() throws on an empty packet, where
        // [] would read past its end.
        EXPECT_EQ(formatTag, format.data.at(0));
    }

    // Members are destroyed in reverse order, so mClient goes first. The log its callbacks write
    // to and the peer it talks to still exist at that point, which is why mClient must stay last.
    std::unique_ptr<FakeConfPeer> mPeer;
    OwnerLog mOwner;
    JoinRecord mJoin;
    unaConfClientClass mClient;
};

// Runs each TEST_P below twice, with "tcp" and "udp" as GetParam().
INSTANTIATE_TEST_SUITE_P(Protocol, unaConfClientClassTest, testing::Values("tcp", "udp"));

}  // namespace

TEST_P(unaConfClientClassTest, JoinsTheRoomBeforeTheStreamSendsItsFormat) {
    join(WaveFormat::TAG_GSM610);
    EXPECT_TRUE(mOwner.has("socket " + std::to_string(unaseClientConnect)));
    EXPECT_TRUE(mOwner.has("packet " + std::to_string(cmd_hello)));
    EXPECT_TRUE(mClient.getIpClient().getActive());
    EXPECT_TRUE(mClient.getWaveOut().getActive());

    // Reconnecting leaves the first connection and joins with the JoinRecord of the new call.
    mJoin.playerNr = 4;
    // join() compares the packet with the current mJoin, so a client that sent the record of its
    // first connection again would fail on the player number, 3 instead of 4.
    join(WaveFormat::TAG_GSM610, true);
}

TEST_P(unaConfClientClassTest, SendsEachRecordWithItsCommand) {
    join(WaveFormat::TAG_PCM);
    PlayerInfoRecord info;
    info.head = mJoin.head;
    info.posX = 1.5;
    info.soundOf = 2;
    PlayEventRecord event;
    event.head = mJoin.head;
    event.values[10] = 11;
    RoomEventRecord roomEvent;
    roomEvent.head = mJoin.head;
    // Forty letters are more than the record keeps; the last check of this test looks at what was
    // really sent.
    roomEvent.text = std::string(40, 'e');
    RoleNameRecord role;
    role.head = mJoin.head;
    role.text = "medic";

    EXPECT_EQ(0, mClient.sendPlayerInfoRecord(info));
    EXPECT_EQ(0, mClient.sendPlayEvent(event));
    EXPECT_EQ(0, mClient.sendRoomEvent(roomEvent));
    EXPECT_EQ(0, mClient.sendRoleName(role));
    // An empty text is refused and must send nothing. A packet for it would turn up between the
    // role name and the chat text in the sequence below.
    EXPECT_EQ(E_FAIL, mClient.sendText(u""));
    EXPECT_EQ(0, mClient.sendText(u"Radu says: hi"));

    struct Expected {
        unsigned cmd;
        Bytes data;
    };
    // The peer must see the packets in the order of the calls with nothing between them. The clock
    // is not advanced in this test, so the microphone yields no audio that could mix in.
    for (Expected const& expected : std::vector<Expected>{{cmd_playerInfo, info.toBytes()},
                                                          {cmd_playEvent, event.toBytes()},
                                                          {cmd_roomEvent, roomEvent.toBytes()},
                                                          {cmd_roleName, role.toBytes()},
                                                          {cmd_userData, chatTextToBytes(u"Radu says: hi")}}) {
        SCOPED_TRACE(expected.cmd);
        PeerPacket const packet = mPeer->nextPacket();
        EXPECT_EQ(expected.cmd, packet.cmd) << mPeer->transcript();
        EXPECT_TRUE(packet.ok);
        EXPECT_EQ(expected.data, packet.data);
    }
    Bytes const sentEvent = roomEvent.toBytes();
    // From 272 to the end of the 303 bytes are 31 bytes: thirty letters and the zero.
    EXPECT_EQ(std::string(30, 'e') + std::string(1, '\0'), std::string(sentEvent.begin() + 272, sentEvent.end()));
}

TEST_P(unaConfClientClassTest, MetersTheMicrophoneAndTheSpeaker) {
    join(WaveFormat::TAG_PCM);
    // Nothing has been recorded before the clock first moves, so the level is 0. Each step then
    // delivers one chunk from the file, 1000 first and 32767 next.
    EXPECT_EQ(0, mClient.getLevel(true, 0));
    advanceChunks(1);
    EXPECT_EQ(149, mClient.getLevel(true, 0));
    advanceChunks(1);
    EXPECT_EQ(300, mClient.getLevel(true, 0));
    EXPECT_EQ(0, mClient.getLevel(true, 1));  // a mono microphone has no second channel

    // The format goes first because it tells the client how to take the audio that follows. The
    // format the client sent in join() describes only its own direction.
    mPeer->command("send 1 " + std::to_string(cmd_format) + " " + hexOf(pcmRecord()));
    mPeer->command("send 1 " + std::to_string(cmd_audio) + " " + hexOf(squareChunks({1000})));
    // The audio comes over a socket and is played some time later, so the level is polled. The
    // microphone levels above follow the test's own clock and are read at once.
    EXPECT_TRUE(waitUntil([this] { return mClient.getLevel(false, 0) == 149; })) << mClient.getLevel(false, 0);
    mPeer->command("send 1 " + std::to_string(cmd_audio) + " " + hexOf(squareChunks({32767})));
    EXPECT_TRUE(waitUntil([this] { return mClient.getLevel(false, 0) == 300; })) << mClient.getLevel(false, 0);
}

TEST_P(unaConfClientClassTest, StopSaysByeAndClosesTheChain) {
    join(WaveFormat::TAG_PCM);
    mClient.stop();
    EXPECT_EQ(cmd_bye, mPeer->nextPacketOf(cmd_bye).cmd) << mPeer->transcript();
    // The five pipes of both directions, in the order of the chain. Every one of them has to be
    // inactive once stop() has returned.
    for (unavclInOutPipe* pipe : std::vector<unavclInOutPipe*>{&mClient.getWaveIn(), &mClient.getCodecIn(),
                                                               &mClient.getIpClient(), &mClient.getCodecOut(),
                                                               &mClient.getWaveOut()}) {
        EXPECT_FALSE(pipe->getActive());
    }
    // After stop() a send is refused just as it is before the first connect.
    EXPECT_EQ(E_FAIL, mClient.sendText(u"late"));
}

TEST(unaConfClientClass, RefusesSendsWhileNotConnectedAndUnknownProtocols) {
    unaConfClientClass client;
    EXPECT_EQ(E_FAIL, client.sendText(u"hello"));
    EXPECT_EQ(E_FAIL, client.sendPlayerInfoRecord(PlayerInfoRecord()));
    EXPECT_EQ(E_FAIL, client.sendPlayEvent(PlayEventRecord()));
    EXPECT_EQ(E_FAIL, client.sendRoomEvent(RoomEventRecord()));
    EXPECT_EQ(E_FAIL, client.sendRoleName(RoleNameRecord()));
    // Pins the value callers get: as a 32-bit int, 0x80004005 is negative, so it cannot be
    // mistaken for the 0 of success.
    EXPECT_EQ(static_cast<int>(0x80004005u), E_FAIL);

    // 99 is not a known protocol. connect() must refuse it without leaving the microphone or the
    // network pipe open.
    EXPECT_EQ(E_FAIL, client.connect("127.0.0.1", "17900", 99, JoinRecord()));
    EXPECT_FALSE(client.getWaveIn().getActive());
    EXPECT_FALSE(client.getIpClient().getActive());
    EXPECT_EQ(0, client.getLevel(true, 0));
    EXPECT_EQ(0, client.getLevel(false, 0));
}

TEST(unaConfClientClass, BuildsItsChainWithTheSettingsOfEachPipe) {
    unaConfClientClass client;
    EXPECT_TRUE(client.getWaveIn().getCalcVolume());
    // The two codecs are set up as opposites. The encoder takes PCM and keeps its format tag,
    // while the decoder takes coded data and leaves its tag free to change.
    EXPECT_TRUE(client.getCodecIn().getInputIsPcm());
    EXPECT_TRUE(client.getCodecIn().getFormatTagImmunable());
    EXPECT_TRUE(client.getIpClient().getIsFormatProvider());
    EXPECT_FALSE(client.getCodecOut().getInputIsPcm());
    EXPECT_FALSE(client.getCodecOut().getFormatTagImmunable());
    EXPECT_TRUE(client.getWaveOut().getCalcVolume());
    // Sound passes from the microphone through the encoder to the network pipe, and from there
    // through the decoder to the speaker. Each pipe's consumer is the next one in that line.
    EXPECT_EQ(&client.getCodecIn(), client.getWaveIn().getConsumer());
    EXPECT_EQ(&client.getIpClient(), client.getCodecIn().getConsumer());
    EXPECT_EQ(&client.getCodecOut(), client.getIpClient().getConsumer());
    EXPECT_EQ(&client.getWaveOut(), client.getCodecOut().getConsumer());
    EXPECT_TRUE(client.getRecordingEnabled());
    EXPECT_TRUE(client.getPlaybackEnabled());
}

TEST(unaConfClientClass, RecordingAndPlaybackLinkTheirPipesWithoutResendingTheFormat) {
    unaConfClientClass client;
    int formatsTaken = 0;
    // Counts the formats offered to the encoder. Linking the microphone again must not offer one,
    // so the count has to stay at 0 through the whole off and on.
    client.getCodecIn().setOnFormatChangeBefore(
        [&formatsTaken](unavclInOutPipe*, unavclInOutPipe*, void const*, unsigned, bool&) { ++formatsTaken; });

    client.setRecordingEnabled(false);
    EXPECT_FALSE(client.getRecordingEnabled());
    // The link is checked from both ends, since the microphone must lose its consumer and the
    // encoder its provider.
    EXPECT_EQ(0u, client.getWaveIn().getConsumerCount());
    EXPECT_EQ(0u, client.getCodecIn().getProviderCount());
    client.setRecordingEnabled(true);
    EXPECT_EQ(&client.getCodecIn(), client.getWaveIn().getConsumer());
    EXPECT_EQ(0, formatsTaken);

    client.setPlaybackEnabled(false);
    EXPECT_EQ(0u, client.getCodecOut().getConsumerCount());
    client.setPlaybackEnabled(true);
    EXPECT_EQ(&client.getWaveOut(), client.getCodecOut().getConsumer());
}

TEST(unaConfClientClass, MutesAndChoosesTheSilenceDetection) {
    unaConfClientClass client;
    client.setMuted(true);
    // Muting switches off the data processing of the microphone pipe, whereas
    // setRecordingEnabled(false) takes away its link to the encoder.
    EXPECT_FALSE(client.getWaveIn().getEnableDataProcessing());
    client.setMuted(false);
    EXPECT_TRUE(client.getWaveIn().getEnableDataProcessing());

    struct Case {
        int level;
        unsigned activeTime;
        SilenceDetectionMode mode;
    };
    // The level also selects the mode: -1 turns detection off, -2 leaves it to the DSP, and the
    // positive levels here use the VC mode. The case with 2000 and 250 must stay last, because the
    // check after the loop reads those two values back.
    for (Case const& c : std::vector<Case>{{800, 100, unasdm_VC}, {-1, 0, unasdm_none}, {-2, 0, unasdm_DSP},
                                           {2000, 250, unasdm_VC}}) {
        SCOPED_TRACE(c.level);
        client.setSilenceDetection(c.level, c.activeTime);
        EXPECT_EQ(c.mode, client.getWaveIn().getSilenceDetectionMode());
    }
    int level = 0;
    unsigned activeTime = 0;
    client.getSilenceParams(level, activeTime);
    EXPECT_EQ(2000, level);
    EXPECT_EQ(250u, activeTime);
}

TEST(unaConfClientClass, SetsTheAudioFormatOfTheDevicesAndTheEncoder) {
    unaConfClientClass client;
    // The third argument is the speaker's device and the fourth the microphone's, so 2 ends up at
    // getWaveOut() and 1 at getWaveIn().
    ASSERT_EQ(0, client.setAudioFormat(8000, 16, 2, 1, WaveFormat::TAG_GSM610, 1));
    EXPECT_EQ(1, client.getWaveIn().getDeviceId());
    EXPECT_EQ(2, client.getWaveOut().getDeviceId());
    EXPECT_EQ(MONO, client.getWaveIn().getPcmFormat());
    EXPECT_EQ(MONO, client.getCodecIn().getPcmFormat());
    EXPECT_EQ(WaveFormat::TAG_GSM610, client.getCodecIn().getFormatTag());

    // Refused formats change nothing.
    EXPECT_EQ(E_FAIL, client.setAudioFormat(500, 16, -1, -1, WaveFormat::TAG_PCM, 1));
    // Each refused call has one bad value: a rate of 500, a tag of 85 or 12 bits. Their device
    // numbers of -1 must not be stored either, so everything has to be checked before anything is
    // set.
    EXPECT_EQ(E_FAIL, client.setAudioFormat(8000, 16, -1, -1, 85, 1));
    EXPECT_EQ(E_FAIL, client.setAudioFormat(8000, 12, -1, -1, WaveFormat::TAG_PCM, 1));
    EXPECT_EQ(1, client.getWaveIn().getDeviceId());
    EXPECT_EQ(MONO, client.getWaveIn().getPcmFormat());
    EXPECT_EQ(WaveFormat::TAG_GSM610, client.getCodecIn().getFormatTag());
}
