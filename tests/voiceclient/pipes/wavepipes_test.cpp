/*
 * Checks how the wave-in, codec and wave-out pipes exchange formats, move audio and detect
 * silence. Audio comes from useFiles() or a NullAudioBackend, and advanceChunks() moves time on in
 * steps of 40 ms, so byte counts can be compared exactly. Linking pipes with addConsumer() hands a
 * format record downstream, and opening or closing the first pipe does the same to those behind
 * it. Settings that shape the records, such as an encoder's tag, are therefore made before
 * linking. Results are read from callbacks, from a RecordingPipe as last consumer, or from what
 * was played.
 */
#include "audio/nullaudiobackend.h"
#include "codecs/gsm610decoder.h"
#include "codecs/gsm610encoder.h"
#include "pipes/formatexchangerecord.h"
#include "pipes/tunavclwavecodecdevice.h"
#include "pipes/tunavclwaveindevice.h"
#include "pipes/tunavclwaveoutdevice.h"
#include "voiceclient/support/audiotest.h"
#include "voiceclient/support/libgsmreference.h"
#include "voiceclient/support/recordingpipe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace VESK::VoiceClient;
using VoiceTest::Bytes;
using VoiceTest::Journal;
using VoiceTest::RecordingPipe;
using VoiceTest::Samples;

namespace {

WaveFormat const MONO = WaveFormat::pcm(8000, 16, 1);

/// What a pipe produced, chunk by chunk (from its `onDataAvailable`).
class Produced {
public:
    // The callback keeps `this`, so the pipe must have stopped producing before this object goes.
    // The tests declare it after the chain, which means it dies first, and close the chain
    // beforehand.
    explicit Produced(unavclInOutPipe& pipe) {
        pipe.setOnDataAvailable([this](unavclInOutPipe*, void* data, unsigned len) {
            std::lock_guard<std::mutex> guard(mLock);
            uint8_t const* bytes = static_cast<uint8_t const*>(data);
            mBytes.insert(mBytes.end(), bytes, bytes + len);
            ++mChunks;
        });
    }
    // Returns a copy made under the lock, so the caller can compare it while the callback goes on
    // appending.
    Bytes bytes() {
        std::lock_guard<std::mutex> guard(mLock);
        return mBytes;
    }
    unsigned chunks() {
        std::lock_guard<std::mutex> guard(mLock);
        return mChunks;
    }

private:
    std::mutex mLock;
    Bytes mBytes;
    unsigned mChunks = 0;
};

// ASSERT_TRUE needs a function returning void, which lets the Chain constructor use these checks
// through a call. A failure here leaves only this helper; the calling test runs on, marked as
// failed.
void makeMono(unavclInOutWavePipe& pipe) {
    ASSERT_TRUE(pipe.setPcmSamplesPerSec(8000));
    ASSERT_TRUE(pipe.setPcmBitsPerSample(16));
    ASSERT_TRUE(pipe.setPcmNumChannels(1));
}

/// The voice path of a client: microphone (8000 Hz, 16 bits, mono), encoder, decoder, speaker.
/// A test sets the encoder up before link(); the decoder follows the encoder's records.
struct Chain {
    Chain() {
        makeMono(in);
        // The decoder's input is the coded side, so it turns coded blocks into PCM instead of
        // coding what arrives.
        decoder.setInputIsPcm(false);
    }
    // Linked from the microphone onwards, so that each pipe has its provider's format before it
    // hands its own to the next one.
    void link() {
        in.addConsumer(&encoder);
        encoder.addConsumer(&decoder);
        decoder.addConsumer(&out);
    }

    TunavclWaveInDevice in;
    TunavclWaveCodecDevice encoder;
    TunavclWaveCodecDevice decoder;
    TunavclWaveOutDevice out;
};

/// A format record as bytes.
Bytes record(uint32_t tag, uint32_t rate, uint32_t bits, uint32_t channels, bool full = false, uint8_t mode = 0,
             std::string const& library = "") {
    FormatExchangeRecord r;
    r.formatTag = tag;
    r.samplesPerSec = rate;
    r.bitsPerSample = bits;
    r.numChannels = channels;
    // Decides the length: a short record is 20 bytes and carries neither mode nor library, a full
    // one is 154 bytes and carries both.
    r.full = full;
    r.driverMode = mode;
    r.driverLibrary = library;
    return r.toBytes();
}

bool applyRecord(unavclInOutPipe& pipe, Bytes const& bytes) {
    return pipe.applyFormat(bytes.data(), static_cast<unsigned>(bytes.size()), nullptr, true);
}

/// "tag rate/bits/channels" of a wave pipe.
std::string formatOf(unavclInOutWavePipe& pipe) {
    WaveFormat const pcm = pipe.getPcmFormat();
    return std::to_string(pipe.getFormatTag()) + " " + std::to_string(pcm.samplesPerSec) + "/" +
           std::to_string(pcm.bitsPerSample) + "/" + std::to_string(pcm.channels);
}

/// Chunks of 320 samples (40 ms at 8000 Hz), each a square wave of the given amplitude.
Bytes squareChunks(std::vector<int16_t> const& amplitudes) {
    Samples samples;
    for (int16_t amplitude : amplitudes) {
        Samples const chunk = VoiceTest::squareWave(320, amplitude);
        samples.insert(samples.end(), chunk.begin(), chunk.end());
    }
    return VoiceTest::bytesOfSamples(samples);
}

/// Which of the 640-byte chunks of `captured` reached `received` (matched by amplitude), as
/// a text of 0 and 1.
std::string passedChunks(std::vector<int16_t> const& amplitudes, Bytes const& received) {
    std::string passed;
    std::size_t at = 0;
    for (int16_t amplitude : amplitudes) {
        // Looks at the first sample only, so chunks must arrive whole and in order. `at` moves on
        // only after a match: with amplitudes 100, 5000 and just the second chunk received, 100
        // fails against 5000 at offset 0, then 5000 matches there, giving "01". The size check
        // comes first and keeps the read inside `received` once it is used up.
        bool const here = at + 640 <= received.size() && VoiceTest::samplesOfBytes(Bytes(
                                                             received.begin() + at, received.begin() + at + 2))[0] ==
                                                             amplitude;
        passed += here ? '1' : '0';
        at += here ? 640 : 0;
    }
    return passed;
}

}  // namespace

class WavePipesTest : public VoiceTest::AudioTest {
protected:
    struct Detection {
        std::string passed;      ///< per chunk, 1 when it reached the consumer
        std::string thresholds;  ///< the `onThreshold` events, "on, off, ..."
    };

    /// Captures one 40 ms square-wave chunk per amplitude through a wave-in pipe set up by
    /// `setUp` and reports what silence detection did.
    Detection detect(std::vector<int16_t> const& amplitudes, std::function<void(TunavclWaveInDevice&)> const& setUp) {
        useFiles(MONO, squareChunks(amplitudes));
        TunavclWaveInDevice in;
        makeMono(in);
        setUp(in);
        Journal thresholds;
        in.setOnThreshold([&thresholds](unavclInOutPipe*, bool pass) { thresholds.add(pass ? "on" : "off"); });
        Journal journal;
        RecordingPipe sink("S", journal);
        in.addConsumer(&sink);
        EXPECT_TRUE(in.setActive(true));
        // One step more than there are chunks; the step past the end of the file adds no audio.
        advanceChunks(static_cast<unsigned>(amplitudes.size() + 1));
        in.setActive(false);
        return {passedChunks(amplitudes, sink.received()), thresholds.text()};
    }
};

TEST_F(WavePipesTest, PcmChainPlaysExactlyWhatItCaptures) {
    Bytes const data = VoiceTest::bytesOfSamples(VoiceTest::speechLike(8000));
    useFiles(MONO, data);
    Chain chain;  // format tag 1: PCM passes the codecs unchanged
    // Atomic because the feed callbacks need not run on the test's thread.
    std::atomic<unsigned> fed{0};
    std::atomic<unsigned> done{0};
    chain.out.setOnFeedChunk([&fed](unavclInOutPipe*, void*, unsigned len) { fed += len; });
    chain.out.setOnFeedDone([&done](unavclInOutPipe*, void*, unsigned len) { done += len; });
    chain.link();

    // Only the microphone is opened and closed by hand; the other three pipes follow it.
    ASSERT_TRUE(chain.in.setActive(true));
    EXPECT_TRUE(chain.encoder.getActive());
    EXPECT_TRUE(chain.decoder.getActive());
    EXPECT_TRUE(chain.out.getActive());
    EXPECT_EQ("1 8000/16/1", formatOf(chain.out));
    // 8000 samples make 25 chunks of 320, or 16000 bytes; the 26th step finds the file used up.
    // All bytes must be fed while the pipe is still open, whereas the done count is compared only
    // after the close.
    advanceChunks(26);
    EXPECT_EQ(data.size(), fed.load());
    chain.in.setActive(false);
    EXPECT_FALSE(chain.out.getActive());
    EXPECT_EQ(data.size(), done.load());
    EXPECT_EQ(data, playedBytes());
    EXPECT_EQ(data.size(), chain.in.getOutBytes());
}

TEST_F(WavePipesTest, GsmChainCodesAndPlaysAsTheReferenceCodecDoes) {
    Samples const speech = VoiceTest::speechLike(8000);
    useFiles(MONO, VoiceTest::bytesOfSamples(speech));
    Chain chain;
    // Setting a tag also makes it immune to incoming records, so linking to the PCM microphone
    // does not turn the encoder back to tag 1.
    ASSERT_TRUE(chain.encoder.setFormatTag(WaveFormat::TAG_GSM610));
    Produced coded(chain.encoder);
    chain.link();
    EXPECT_EQ("49 8000/16/1", formatOf(chain.decoder));  // the receiving codec takes the sender's tag
    // The tag travels on to the speaker although the decoder's output is PCM, as the comparison
    // with playedBytes() shows below.
    EXPECT_EQ("49 8000/16/1", formatOf(chain.out));

    ASSERT_TRUE(chain.in.setActive(true));
    advanceChunks(26);
    chain.in.setActive(false);

    // A block codes 320 samples, or 640 bytes of PCM, into 65 bytes, so the 16000 bytes of speech
    // become 1625.
    Bytes expectedCoded(25 * 65);
    Samples expectedPlayed(25 * 320);
#ifdef VESK_TEST_WITH_LIBGSM
    VoiceTest::LibGsm referenceEncoder;
    VoiceTest::LibGsm referenceDecoder;
#else
    Gsm610Encoder referenceEncoder;  // libgsm is not installed: the codec's own classes
    Gsm610Decoder referenceDecoder;
#endif
    // GSM 6.10 carries state from one block to the next. One encoder and one decoder must
    // therefore run through all blocks in order, as those in the chain do; fresh ones per block
    // would give other bytes.
    for (int b = 0; b < 25; ++b) {
        referenceEncoder.encodeBlock(&speech[320 * b], &expectedCoded[65 * b]);
        referenceDecoder.decodeBlock(&expectedCoded[65 * b], &expectedPlayed[320 * b]);
    }
    EXPECT_EQ(25u, coded.chunks());  // one 65-byte block per 40 ms chunk
    EXPECT_EQ(expectedCoded, coded.bytes());
    EXPECT_EQ(VoiceTest::bytesOfSamples(expectedPlayed), playedBytes());
}

TEST_F(WavePipesTest, WavePipesSendTwentyByteRecordsAndCodecsTheFull154) {
    TunavclWaveInDevice in;
    makeMono(in);
    // Little-endian 32-bit fields: tag 1, rate 0x1F40 = 8000, 16 bits, 1 channel, then four zero
    // bytes.
    EXPECT_EQ((Bytes{1, 0, 0, 0, 0x40, 0x1F, 0, 0, 16, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}), in.formatToSend());

    TunavclWaveCodecDevice codec;
    ASSERT_TRUE(codec.setDriverMode(unacdm_internal));
    codec.setDriverLibrary("codec.so");
    // The codec still has its initial 44100 Hz (0xAC44) in stereo. The driver mode follows at
    // offset 20 and the library name at offset 24, with zeros filling the record up to 154 bytes.
    Bytes expected{1, 0, 0, 0, 0x44, 0xAC, 0, 0, 16, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0,
                   'c', 'o', 'd', 'e', 'c', '.', 's', 'o'};
    expected.resize(154, 0);
    EXPECT_EQ(expected, codec.formatToSend());
}

TEST_F(WavePipesTest, ShortRecordsAndZeroModeBytesNeverChangeTheDriverMode) {
    TunavclWaveCodecDevice codec;
    ASSERT_TRUE(codec.setDriverMode(unacdm_internal));
    codec.setDriverLibrary("kept.so");

    EXPECT_TRUE(applyRecord(codec, record(1, 8000, 16, 1, false)));
    EXPECT_EQ(unacdm_internal, codec.getDriverMode());
    // With mode 0 the library in the record is ignored as well, even though the record is a full
    // one.
    EXPECT_TRUE(applyRecord(codec, record(1, 8000, 16, 1, true, 0, "other.so")));
    EXPECT_EQ(unacdm_internal, codec.getDriverMode());
    EXPECT_EQ("kept.so", codec.getDriverLibrary());

    // A full record with a mode does change both.
    EXPECT_FALSE(applyRecord(codec, record(1, 8000, 16, 1, true, unacdm_installable, "other.so")));  // no driver
    EXPECT_EQ(unacdm_installable, codec.getDriverMode());
    EXPECT_EQ("other.so", codec.getDriverLibrary());
    EXPECT_FALSE(codec.setActive(true));  // installable drivers do not exist here
}

TEST_F(WavePipesTest, AnImmunableCodecKeepsItsTagWhateverArrives) {
    TunavclWaveCodecDevice encoder;
    ASSERT_TRUE(encoder.setFormatTag(WaveFormat::TAG_GSM610));
    EXPECT_TRUE(encoder.getFormatTagImmunable());
    EXPECT_TRUE(applyRecord(encoder, record(1, 8000, 16, 1)));
    EXPECT_EQ("49 8000/16/1", formatOf(encoder));
    // False does not mean untouched here: the codec reports that it cannot work in the format it
    // now has, and opening it fails for the same reason.
    EXPECT_FALSE(applyRecord(encoder, record(1, 22050, 16, 2)));  // taken, but GSM cannot code it
    EXPECT_EQ(49u, encoder.getFormatTag());
    EXPECT_FALSE(encoder.setActive(true));

    // Without the immunity the same PCM record replaces the tag, and its 8000 Hz mono makes the
    // codec usable again.
    encoder.setFormatTagImmunable(false);
    EXPECT_TRUE(applyRecord(encoder, record(1, 8000, 16, 1)));
    EXPECT_EQ(1u, encoder.getFormatTag());

    TunavclWaveOutDevice out;  // not immunable
    EXPECT_TRUE(applyRecord(out, record(49, 8000, 16, 1)));
    EXPECT_EQ("49 8000/16/1", formatOf(out));
}

TEST_F(WavePipesTest, PluginModeMakesThePcmSideSixteenBitMonoAtThePluginsRate) {
    TunavclWaveCodecDevice codec;
    ASSERT_TRUE(codec.setDriverMode(unacdm_openH323plugin));
    codec.setDriverLibrary(VESK_TEST_MULAW_PLUGIN);
    ASSERT_TRUE(codec.setFormatTag(0));
    // The record asks for 44100 Hz, 8 bits and stereo. It is accepted, but the plug-in's own rate,
    // 16 bits and mono win.
    EXPECT_TRUE(applyRecord(codec, record(0, 44100, 8, 2)));
    EXPECT_EQ("0 8000/16/1", formatOf(codec));
    EXPECT_FALSE(codec.setFormatTag(1));  // the plug-in has one codec
    EXPECT_FALSE(applyRecord(codec, record(1, 8000, 16, 1)));

    TunavclWaveCodecDevice missing;
    // Choosing the mode succeeds without a library. A library that cannot be loaded shows up only
    // when a tag is set or the pipe is opened.
    ASSERT_TRUE(missing.setDriverMode(unacdm_openH323plugin));
    missing.setDriverLibrary(mFolder / "no-such-plugin.so");
    EXPECT_FALSE(missing.setFormatTag(0));
    EXPECT_FALSE(missing.setActive(true));
}

TEST_F(WavePipesTest, PluginChainCodesThroughThePluginAndTheDecoderFollowsItsRecord) {
    Samples const speech = VoiceTest::speechLike(4000);
    useFiles(MONO, VoiceTest::bytesOfSamples(speech));
    Chain chain;
    ASSERT_TRUE(chain.encoder.setDriverMode(unacdm_openH323plugin));
    chain.encoder.setDriverLibrary(VESK_TEST_MULAW_PLUGIN);
    ASSERT_TRUE(chain.encoder.setFormatTag(0));
    Produced coded(chain.encoder);
    chain.link();
    // The decoder takes the mode and the library from the encoder's full record.
    EXPECT_EQ(unacdm_openH323plugin, chain.decoder.getDriverMode());
    EXPECT_EQ(VESK_TEST_MULAW_PLUGIN, chain.decoder.getDriverLibrary());

    ASSERT_TRUE(chain.in.setActive(true));
    // 4000 samples are twelve and a half chunks, so the last chunk is only 160 samples long and
    // must come through without being dropped or padded.
    advanceChunks(14);
    chain.in.setActive(false);
    EXPECT_EQ(speech.size(), coded.bytes().size());  // a byte a sample
    Samples const played = VoiceTest::samplesOfBytes(playedBytes());
    ASSERT_EQ(speech.size(), played.size());
    for (std::size_t i = 0; i < speech.size(); ++i) {
        // Mu-law quantises in steps that grow with the amplitude, so the allowed error does too: 8
        // for a sample of 0, and 8000 / 16 + 8 = 508 for one of 8000.
        ASSERT_LE(std::abs(speech[i] - played[i]), std::abs(speech[i]) / 16 + 8) << i;  // mu-law's step
    }
}

TEST_F(WavePipesTest, RefusedFormatsChangeNothing) {
    TunavclWaveOutDevice out;
    makeMono(out);
    int before = 0;
    // Must stay at 0: a bad record is turned down before this event is raised, so nobody hears of
    // a change that will not happen.
    out.setOnFormatChangeBefore([&before](unavclInOutPipe*, unavclInOutPipe*, void const*, unsigned, bool&) { ++before; });
    struct Case {
        char const* name;
        Bytes bytes;
    };
    // Asks for 16000 Hz, so that taking it despite the missing byte would show in formatOf().
    Bytes shortRecord = record(1, 16000, 16, 1);
    shortRecord.pop_back();
    // Each record breaks one rule and is otherwise acceptable, so a refusal can be put down to the
    // rule named.
    Case const cases[] = {
        {"19 bytes", shortRecord},
        {"rate below 1000 Hz", record(1, 999, 16, 1)},
        {"rate above 192000 Hz", record(1, 192001, 16, 1)},
        {"12 bits", record(1, 8000, 12, 1)},
        {"no channels", record(1, 8000, 16, 0)},
        {"three channels", record(1, 8000, 16, 3)},
        {"a tag nobody knows", record(2, 8000, 16, 1)},
        {"a driver mode outside the enumeration", record(1, 8000, 16, 1, true, 7)},
        {"a plug-in that does not load", record(0, 8000, 16, 1, true, unacdm_openH323plugin, "/no/such.so")},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(applyRecord(out, c.bytes));
        EXPECT_EQ("1 8000/16/1", formatOf(out));
        EXPECT_EQ(unacdm_acm, out.getDriverMode());
    }
    EXPECT_EQ(0, before);

    // This handler replaces the counting one. The record below is valid, so only the veto through
    // `allow` can refuse it.
    out.setOnFormatChangeBefore([](unavclInOutPipe*, unavclInOutPipe*, void const*, unsigned, bool& allow) {
        allow = false;
    });
    EXPECT_FALSE(applyRecord(out, record(1, 16000, 16, 2)));
    EXPECT_EQ("1 8000/16/1", formatOf(out));

    // The setters refuse bad values as the records do. Index 3 lies past the three PCM values, 9
    // and 5 lie outside their enumerations, and the over number keeps its initial 4.
    EXPECT_FALSE(out.setPcmSamplesPerSec(500));
    EXPECT_FALSE(out.setPcmBitsPerSample(24));
    EXPECT_FALSE(out.setPcmValue(3, 1));
    EXPECT_FALSE(out.setFormatTag(2));
    EXPECT_FALSE(out.setDriverMode(static_cast<AcmDriverMode>(9)));
    EXPECT_FALSE(out.setOverNum(0));
    EXPECT_FALSE(out.setSilenceDetectionMode(static_cast<SilenceDetectionMode>(5)));
    EXPECT_EQ("1 8000/16/1", formatOf(out));
    EXPECT_EQ(unacdm_acm, out.getDriverMode());
    EXPECT_EQ(4u, out.getOverNum());
}

TEST_F(WavePipesTest, PcmValuesByIndexReopenAnOpenPipeInTheNewFormat) {
    AudioBackend::setCurrent(std::make_shared<NullAudioBackend>());
    TunavclWaveInDevice in;  // 44100 Hz, 16 bits, stereo
    Journal journal;
    RecordingPipe sink("S", journal);
    std::vector<std::string> formats;
    // Set before addConsumer(), so that the initial 44100/16/2 is noted too.
    sink.setOnFormatChangeAfter([&formats](unavclInOutPipe*, unavclInOutPipe*, void const* format, unsigned len) {
        FormatExchangeRecord r;
        FormatExchangeRecord::fromBytes(format, len, r);
        formats.push_back(std::to_string(r.samplesPerSec) + "/" + std::to_string(r.bitsPerSample) + "/" +
                          std::to_string(r.numChannels));
    });
    in.addConsumer(&sink);
    ASSERT_TRUE(in.setActive(true));
    advanceChunks(1);
    // 40 ms at 44100 Hz are 1764 samples, times 2 channels and 2 bytes. In 8000 Hz mono the chunk
    // shrinks to 320 * 2 = 640.
    EXPECT_EQ(std::vector<unsigned>{7056}, sink.chunkSizes());

    ASSERT_TRUE(in.setPcmValue(unavclInOutWavePipe::PCM_SAMPLES_PER_SEC, 8000));
    EXPECT_TRUE(in.getActive());
    ASSERT_TRUE(in.setPcmValue(unavclInOutWavePipe::PCM_NUM_CHANNELS, 1));
    ASSERT_TRUE(in.setPcmValue(unavclInOutWavePipe::PCM_NUM_CHANNELS, 1));  // unchanged: nothing happens
    EXPECT_TRUE(in.getActive());
    advanceChunks(1);
    EXPECT_EQ((std::vector<unsigned>{7056, 640}), sink.chunkSizes());
    // Three entries for four settings: the initial format and two real changes. Setting one
    // channel again sends no record.
    EXPECT_EQ((std::vector<std::string>{"44100/16/2", "8000/16/2", "8000/16/1"}), formats);
    EXPECT_EQ(8000u, in.getPcmValue(0));
    EXPECT_EQ(16u, in.getPcmValue(1));
    EXPECT_EQ(1u, in.getPcmValue(2));
    // An index past the last value reads as 0.
    EXPECT_EQ(0u, in.getPcmValue(3));
}

TEST_F(WavePipesTest, VolumeIsTheLargestSampleOfTheLastChunkPerChannel) {
    WaveFormat const stereo = WaveFormat::pcm(8000, 16, 2);
    Samples samples;
    // Samples are interleaved, left before right, so 320 rounds give one 40 ms chunk of 640
    // samples.
    for (int i = 0; i < 320; ++i) {  // chunk 1: left +-1000, right +-20000
        samples.push_back(static_cast<int16_t>(i % 2 ? 1000 : -1000));
        samples.push_back(static_cast<int16_t>(i % 2 ? -20000 : 20000));
    }
    for (int i = 0; i < 320; ++i) {  // chunk 2: left at the negative end of the range
        samples.push_back(-32768);
        samples.push_back(7);
    }
    useFiles(stereo, VoiceTest::bytesOfSamples(samples));
    TunavclWaveInDevice in;
    ASSERT_TRUE(in.setPcmSamplesPerSec(8000));
    ASSERT_TRUE(in.setActive(true));
    advanceChunks(1);
    EXPECT_EQ(-1, in.getVolume(0));  // calcVolume is off
    in.setActive(false);

    in.setCalcVolume(true);
    // Reopening reads the file from its start, so the next chunk is chunk 1 again. Until it
    // arrives the volume is 0, while -1 stands for no measurement or no such channel.
    ASSERT_TRUE(in.setActive(true));
    EXPECT_EQ(0, in.getVolume(0));
    advanceChunks(1);
    EXPECT_EQ(1000, in.getVolume(0));
    EXPECT_EQ(20000, in.getVolume(1));
    EXPECT_EQ(-1, in.getVolume(2));
    advanceChunks(1);
    // The magnitude of -32768 does not fit into 16 bits and is capped at 32767.
    EXPECT_EQ(32767, in.getVolume(0));
    EXPECT_EQ(7, in.getVolume(1));
}

// Entering VC turns calcVolume on, because that mode needs the volume. Going from VC to DSP turns
// it off; the other changes in the table leave it as it was.
TEST_F(WavePipesTest, SilenceDetectionModeSetsCalcVolume) {
    struct Case {
        bool calcVolume;
        SilenceDetectionMode from;
        SilenceDetectionMode to;
        bool expected;
    };
    Case const cases[] = {
        {false, unasdm_none, unasdm_VC, true},  {false, unasdm_none, unasdm_DSP, false},
        {true, unasdm_VC, unasdm_DSP, false},   {true, unasdm_VC, unasdm_none, true},
        {true, unasdm_none, unasdm_DSP, true},  {false, unasdm_VC, unasdm_none, false},
        {false, unasdm_DSP, unasdm_VC, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.calcVolume) + " " + std::to_string(c.from) + " -> " + std::to_string(c.to));
        TunavclWaveInDevice in;
        in.setSilenceDetectionMode(c.from);
        // Must follow the starting mode: setting VC turns calcVolume on and would overwrite the
        // value the case starts from.
        in.setCalcVolume(c.calcVolume);
        ASSERT_TRUE(in.setSilenceDetectionMode(c.to));
        EXPECT_EQ(c.expected, in.getCalcVolume());
        EXPECT_EQ(c.to, in.getSilenceDetectionMode());
    }
}

TEST_F(WavePipesTest, VolumeDetectionPassesLoudChunksAndHoldsForTheActiveTime) {
    // The first 5000 opens the gate and holds it for two more chunks, so the third 100 after it is
    // dropped. After the second 5000 the chunks of 100 and 999 use up the hold, and 1000 passes on
    // its own because the level itself counts as loud.
    std::vector<int16_t> const amplitudes{100, 5000, 100, 100, 100, 5000, 100, 999, 1000};
    Detection const detection = detect(amplitudes, [](TunavclWaveInDevice& in) {
        in.setSilenceDetectionMode(unasdm_VC);
        in.setMinVolumeLevel(1000);
        in.setMinActiveTime(80);  // two 40 ms chunks
    });
    EXPECT_EQ("011101111", detection.passed);
    EXPECT_EQ("on, off, on", detection.thresholds);
}

TEST_F(WavePipesTest, DspDetectionPassesSpeechAboveTheNoiseFloorWithAHangover) {
    std::vector<int16_t> amplitudes(5, 200);
    amplitudes.insert(amplitudes.end(), {8000, 8000});
    amplitudes.insert(amplitudes.end(), 8, 200);
    Detection const detection =
        detect(amplitudes, [](TunavclWaveInDevice& in) { in.setSilenceDetectionMode(unasdm_DSP); });
    // Quiet chunks set the floor; the loud ones pass, and the 200 ms (five chunks) after them.
    EXPECT_EQ("000001111111000", detection.passed);
    EXPECT_EQ("on, off", detection.thresholds);
}

TEST_F(WavePipesTest, WithoutDataProcessingWaveInDropsAndTheCodecPassesChunksOn) {
    Bytes const data = squareChunks({3000, 3000});
    useFiles(MONO, data);
    TunavclWaveInDevice in;
    makeMono(in);
    TunavclWaveCodecDevice encoder;
    ASSERT_TRUE(encoder.setFormatTag(WaveFormat::TAG_GSM610));
    Journal journal;
    RecordingPipe sink("S", journal);
    in.addConsumer(&encoder);
    encoder.addConsumer(&sink);
    // A wave-in pipe with processing off neither hands the chunk on nor queues it, so the first
    // 640 bytes are lost for good.
    in.setEnableDataProcessing(false);
    ASSERT_TRUE(in.setActive(true));
    advanceChunks(1);
    EXPECT_TRUE(sink.received().empty());
    EXPECT_EQ(0u, in.bytesWaiting(false));

    in.setEnableDataProcessing(true);
    encoder.setEnableDataProcessing(false);
    advanceChunks(1);
    // Starts at byte 640 because chunk 1 was dropped. The codec hands chunk 2 on uncoded, although
    // its tag is GSM.
    EXPECT_EQ(Bytes(data.begin() + 640, data.end()), sink.received());  // PCM, untouched
}

TEST_F(WavePipesTest, AProviderWithoutConsumersKeepsTheLastSecondOfItsOutput) {
    // Two seconds at 16000 bytes each, or 50 chunks, with every byte holding its chunk's number.
    // The second kept must hold chunks 25 to 49, so a shift by even one chunk would show.
    Bytes data(2 * 16000);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(i / 640);
    }
    useFiles(MONO, data);
    TunavclWaveInDevice in;
    makeMono(in);
    ASSERT_TRUE(in.setActive(true));
    advanceChunks(51);
    EXPECT_EQ(16000u, in.bytesWaiting(false));
    Bytes kept(20000);
    // The buffer is larger than the 16000 bytes waiting, so the returned count, not the buffer,
    // sets the final size.
    kept.resize(in.readChunk(kept.data(), static_cast<unsigned>(kept.size())));
    EXPECT_EQ(Bytes(data.begin() + 16000, data.end()), kept);
    EXPECT_EQ(0u, in.bytesWaiting(false));
}

TEST_F(WavePipesTest, ChangingTheDeviceKeepsAnOpenPipeOpen) {
    AudioBackend::setCurrent(std::make_shared<NullAudioBackend>());
    TunavclWaveOutDevice out;
    makeMono(out);
    ASSERT_TRUE(out.setActive(true));
    EXPECT_TRUE(out.setDeviceId(0));
    EXPECT_EQ(0, out.getDeviceId());
    EXPECT_TRUE(out.getActive());
    EXPECT_EQ(640u, out.getChunkSize());
    EXPECT_EQ(640u, out.getChunkBytes());
    Bytes const chunk(640, 1);
    EXPECT_EQ(640u, out.writeChunk(chunk.data(), 640, nullptr));
    // No time has been advanced since the write, so the whole chunk still waits on the input side.
    EXPECT_EQ(640u, out.bytesWaiting(true));
}

namespace {

/// A wave-in pipe whose next close, once begun, waits for a latch.
class HeldCloseWaveIn : public TunavclWaveInDevice {
public:
    // Closes while this class is still whole. In the base destructor the virtual closeDevice()
    // would no longer reach the override, and the latches would be gone.
    ~HeldCloseWaveIn() override { closeAndUnlink(); }
    void closeDevice() override {
        // exchange() makes the hold work once: the next close waits, and any later one, such as
        // that of the destructor, runs straight through.
        if (holdClose.exchange(false)) {
            closeEntered.open();
            releaseClose.wait();
        }
        TunavclWaveInDevice::closeDevice();
    }
    std::atomic<bool> holdClose{false};
    VoiceTest::Latch closeEntered;
    VoiceTest::Latch releaseClose;
};

}  // namespace

// A new rate reopens an open pipe, so a change that begins during a close might wait for it
// forever or open the pipe again afterwards. The latches stop the close halfway while another
// thread starts the change.
TEST_F(WavePipesTest, ASettingsChangeDuringACloseNeitherHangsNorReopensThePipe) {
    AudioBackend::setCurrent(std::make_shared<NullAudioBackend>());
    HeldCloseWaveIn in;
    Journal journal;
    RecordingPipe sink("S", journal);
    in.addConsumer(&sink);
    ASSERT_TRUE(in.setActive(true));
    in.holdClose = true;
    std::thread closer([&in] { in.setActive(false, WAIT_FOREVER); });
    in.closeEntered.wait();
    std::future<bool> changed = std::async(std::launch::async, [&in] {
        return in.setPcmValue(unavclInOutWavePipe::PCM_SAMPLES_PER_SEC, 8000);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let the change begin
    in.releaseClose.open();
    // Joined before the assertion, because leaving the test with a joinable std::thread would
    // terminate the program.
    closer.join();
    ASSERT_EQ(std::future_status::ready, changed.wait_for(std::chrono::seconds(120))) << "the change hangs";
    EXPECT_TRUE(changed.get());
    EXPECT_EQ(8000u, in.getPcmValue(unavclInOutWavePipe::PCM_SAMPLES_PER_SEC));
    // The new rate is kept for the next opening, but the close wins, for the pipe and for its
    // consumer.
    EXPECT_FALSE(in.getActive()) << "the change undid the close";
    EXPECT_FALSE(sink.getActive());
    in.removeConsumer(&sink);
}
