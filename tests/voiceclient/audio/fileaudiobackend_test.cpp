/*
 * Drives the file and null audio backends with a clock that the tests move by hand, so chunk
 * timing is exact. A test sets up its files or backend, opens a capture or playback device with a
 * chunk size, then advances time and compares what the handlers received. ChunkLog records those
 * chunks both as sizes and as joined bytes. At the starting rate of 25 chunks per second, a period
 * is 40 ms and 640 bytes of the mono format.
 */
#include "audio/fileaudiobackend.h"
#include "audio/nullaudiobackend.h"
#include "voiceclient/support/audiotest.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

using namespace VESK::VoiceClient;
using VoiceTest::Bytes;

namespace {

/// The chunks a device handed over, as one text of sizes ("640 640 80").
class ChunkLog {
public:
    // The returned handler points back to this log, so the log must outlive the device that calls
    // it. The tests declare it before the device for that reason.
    AudioBackend::ChunkHandler handler() {
        return [this](void const* data, unsigned len) {
            // The handler and both readers take the same lock and the readers return copies, so a
            // chunk arriving on another thread cannot change a result while it is being compared.
            std::lock_guard<std::mutex> guard(mLock);
            uint8_t const* bytes = static_cast<uint8_t const*>(data);
            mBytes.insert(mBytes.end(), bytes, bytes + len);
            mSizes += (mSizes.empty() ? "" : " ") + std::to_string(len);
        };
    }
    std::string sizes() {
        std::lock_guard<std::mutex> guard(mLock);
        return mSizes;
    }
    Bytes bytes() {
        std::lock_guard<std::mutex> guard(mLock);
        return mBytes;
    }

private:
    std::mutex mLock;
    std::string mSizes;
    Bytes mBytes;
};

WaveFormat const MONO = WaveFormat::pcm(8000, 16, 1);

}  // namespace

class FileAudioBackendTest : public VoiceTest::AudioTest {};

TEST_F(FileAudioBackendTest, ChunkSizeIsAChunkPeriodInWholeBlocks) {
    EXPECT_EQ(640u, audioChunkBytes(MONO));
    // 44100 frames of 4 bytes make 176400 bytes a second, and a 25th of that is 7056.
    EXPECT_EQ(7056u, audioChunkBytes(WaveFormat::pcm(44100, 16, 2)));
    EXPECT_EQ(65u, audioChunkBytes(WaveFormat::gsm610()));  // less than a block: one
    EXPECT_TRUE(setAudioChunksPerSecond(30));
    EXPECT_EQ(532u, audioChunkBytes(MONO));  // 533.3 bytes down to whole blocks
    EXPECT_TRUE(setAudioChunksPerSecond(50));
    EXPECT_EQ(320u, audioChunkBytes(MONO));
    // A refused rate leaves the last accepted one in force, which is why 50 is still reported
    // after both refusals.
    EXPECT_FALSE(setAudioChunksPerSecond(0));
    EXPECT_FALSE(setAudioChunksPerSecond(MAX_AUDIO_CHUNKS_PER_SECOND + 1));
    EXPECT_EQ(50u, getAudioChunksPerSecond());
}

TEST_F(FileAudioBackendTest, CaptureDeliversOneChunkPerPeriodAndNothingAfterTheData) {
    // The 1380 bytes make two full chunks and a tail of 100, so the end of the data falls inside a
    // period.
    Bytes data(640 * 2 + 100);
    for (std::size_t i = 0; i < data.size(); ++i) {
        // The pattern repeats after 256 bytes, which does not divide 640, so the two full chunks
        // differ and a repeated or swapped one would show.
        data[i] = static_cast<uint8_t>(i * 7);
    }
    useFiles(MONO, data);
    ChunkLog log;
    std::unique_ptr<AudioBackend::Capture> capture =
        AudioBackend::getCurrent()->openCapture({}, MONO, 640, log.handler());
    ASSERT_NE(nullptr, capture);
    advanceChunks(0);
    EXPECT_EQ("", log.sizes());
    // One millisecond short of the period nothing may arrive; the next millisecond completes it.
    ASSERT_TRUE(mClock->advance(39));
    EXPECT_EQ("", log.sizes());
    ASSERT_TRUE(mClock->advance(1));
    EXPECT_EQ("640", log.sizes());
    // Five more periods pass but just two chunks of data remain, so the later periods must stay
    // silent.
    advanceChunks(5);
    EXPECT_EQ("640 640 100", log.sizes());
    EXPECT_EQ(data, log.bytes());
    capture->close();
}

TEST_F(FileAudioBackendTest, CaptureOpensOnlyForTheFilesOwnFormat) {
    useFiles(MONO, Bytes(640));
    ChunkLog log;
    // The rate differs in the first attempt and the channel count in the second; the device does
    // not convert either.
    EXPECT_EQ(nullptr, AudioBackend::getCurrent()->openCapture({}, WaveFormat::pcm(16000, 16, 1), 640, log.handler()));
    EXPECT_EQ(nullptr, AudioBackend::getCurrent()->openCapture({}, WaveFormat::pcm(8000, 16, 2), 640, log.handler()));
    // Four bytes are too few for a WAV header, so even the right format finds nothing to open.
    VoiceTest::writeFileBytes(inputPath(), Bytes{'R', 'I', 'F', 'F'});
    EXPECT_EQ(nullptr, AudioBackend::getCurrent()->openCapture({}, MONO, 640, log.handler()));
}

TEST_F(FileAudioBackendTest, PlaybackPlaysOneChunkPerPeriodAndLosesNothingAtClose) {
    useFiles(MONO, Bytes());
    ChunkLog queued;
    ChunkLog played;
    // The first handler sees a chunk when it is written, the second when the clock makes it play.
    // Separate logs let the test tell the two moments apart.
    std::unique_ptr<AudioBackend::Playback> playback =
        AudioBackend::getCurrent()->openPlayback({}, MONO, 640, queued.handler(), played.handler());
    ASSERT_NE(nullptr, playback);
    Bytes const a(640, 0x11);
    Bytes const b(640, 0x22);
    Bytes const c(320, 0x33);
    EXPECT_EQ(640u, playback->write(a.data(), 640));
    EXPECT_EQ(640u, playback->write(b.data(), 640));
    EXPECT_EQ(320u, playback->write(c.data(), 320));
    EXPECT_EQ("640 640 320", queued.sizes());
    EXPECT_EQ(1600u, playback->getQueuedBytes());
    advanceChunks(1);
    EXPECT_EQ("640", played.sizes());
    EXPECT_EQ(a, playedBytes());
    // 1600 bytes were queued and one period took 640, which leaves 960.
    EXPECT_EQ(960u, playback->getQueuedBytes());

    // Closing plays what is still queued without waiting for the clock, including the short last
    // chunk, and later writes accept nothing.
    playback->close();
    EXPECT_EQ("640 640 320", played.sizes());
    EXPECT_EQ(VoiceTest::wavFile(MONO, VoiceTest::concat({a, b, c})), VoiceTest::readFileBytes(outputPath()));
    EXPECT_EQ(0u, playback->write(a.data(), 640));
}

TEST_F(FileAudioBackendTest, PlaybackQueueHoldsAtMostASecond) {
    useFiles(MONO, Bytes());
    std::unique_ptr<AudioBackend::Playback> playback = AudioBackend::getCurrent()->openPlayback({}, MONO, 640, {}, {});
    ASSERT_NE(nullptr, playback);
    Bytes const chunk(640);
    for (int i = 0; i < 25; ++i) {
        ASSERT_EQ(640u, playback->write(chunk.data(), 640)) << i;
    }
    EXPECT_EQ(0u, playback->write(chunk.data(), 640));  // 16000 bytes queued: a second
    EXPECT_EQ(16000u, playback->getQueuedBytes());
}

TEST_F(FileAudioBackendTest, NullBackendCapturesSilenceAndSwallowsPlayback) {
    AudioBackend::setCurrent(std::make_shared<NullAudioBackend>());
    EXPECT_EQ(std::vector<std::string>{"Null input"}, AudioBackend::getCurrent()->getDeviceNames(true));
    EXPECT_EQ(-1, AudioBackend::getCurrent()->getMixerId(true, -1));
    ChunkLog log;
    AudioBackend::DeviceSettings settings;
    settings.deviceId = 5;  // every ID opens the one device
    WaveFormat const eightBit = WaveFormat::pcm(8000, 8, 1);
    std::unique_ptr<AudioBackend::Capture> capture =
        AudioBackend::getCurrent()->openCapture(settings, eightBit, audioChunkBytes(eightBit), log.handler());
    ASSERT_NE(nullptr, capture);
    advanceChunks(3);
    EXPECT_EQ("320 320 320", log.sizes());
    EXPECT_EQ(Bytes(960, 0x80), log.bytes());  // 8-bit silence is 128

    ChunkLog played;
    std::unique_ptr<AudioBackend::Playback> playback =
        AudioBackend::getCurrent()->openPlayback(settings, MONO, 640, {}, played.handler());
    ASSERT_NE(nullptr, playback);
    Bytes const chunk(640, 5);
    playback->write(chunk.data(), 640);
    advanceChunks(1);
    EXPECT_EQ("640", played.sizes());
    EXPECT_EQ(0u, playback->getQueuedBytes());
}
