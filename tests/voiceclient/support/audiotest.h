#ifndef VESK_TESTS_VOICECLIENT_SUPPORT_AUDIOTEST_H
#define VESK_TESTS_VOICECLIENT_SUPPORT_AUDIOTEST_H

#include "audio/audiobackend.h"
#include "audio/fileaudiobackend.h"
#include "audio/waveformat.h"
#include "platform/clock.h"
#include "platform/manualclock.h"
#include "support/tempdirectory.h"
#include "voiceclient/support/speechlike.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace VoiceTest {

using Samples = std::vector<int16_t>;
using Bytes = std::vector<uint8_t>;

/// Samples as little-endian bytes and back.
inline Bytes bytesOfSamples(Samples const& samples) {
    Bytes bytes(samples.size() * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        bytes[2 * i] = static_cast<uint8_t>(samples[i]);
        bytes[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(samples[i]) >> 8);
    }
    return bytes;
}

inline Samples samplesOfBytes(Bytes const& bytes) {
    Samples samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    }
    return samples;
}

/// A square wave of `count` samples between +`amplitude` and -`amplitude`, `period` samples long.
inline Samples squareWave(std::size_t count, int16_t amplitude, std::size_t period = 40) {
    Samples samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        samples[i] = (i % period) < period / 2 ? amplitude : static_cast<int16_t>(-amplitude);
    }
    return samples;
}

inline Bytes concat(std::vector<Bytes> const& parts) {
    Bytes all;
    for (Bytes const& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

inline Bytes readFileBytes(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFileBytes(std::string const& path, Bytes const& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<char const*>(bytes.data()), bytes.size());
}

/// A PCM WAV file as the 44-byte header and `data`, written here independently of the library.
inline Bytes wavFile(VESK::VoiceClient::WaveFormat const& format, Bytes const& data) {
    Bytes file(44);
    auto put32 = [&file](std::size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            file[at + i] = static_cast<uint8_t>(value >> (8 * i));
        }
    };
    std::memcpy(&file[0], "RIFF", 4);
    put32(4, static_cast<uint32_t>(36 + data.size()));
    std::memcpy(&file[8], "WAVEfmt ", 8);
    put32(16, 16);
    Bytes const record = format.toBytes();
    std::memcpy(&file[20], record.data(), 16);
    std::memcpy(&file[36], "data", 4);
    put32(40, static_cast<uint32_t>(data.size()));
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

/// Tests on the File backend under a ManualClock, at 25 chunks a second. Everything that was
/// installed is put back at the end.
class AudioTest : public testing::Test {
protected:
    void SetUp() override {
        mClock = std::make_shared<VESK::VoiceClient::ManualClock>();
        VESK::VoiceClient::Clock::install(mClock);
        VESK::VoiceClient::setAudioChunksPerSecond(25);
    }
    void TearDown() override {
        VESK::VoiceClient::AudioBackend::setCurrent(nullptr);
        VESK::VoiceClient::Clock::install(nullptr);
        VESK::VoiceClient::setAudioChunksPerSecond(25);
    }

    /// Captures `data` in `format` from the input file; plays into the output file.
    void useFiles(VESK::VoiceClient::WaveFormat const& format, Bytes const& data) {
        writeFileBytes(inputPath(), wavFile(format, data));
        VESK::VoiceClient::AudioBackend::setCurrent(
            std::make_shared<VESK::VoiceClient::FileAudioBackend>(inputPath(), outputPath()));
    }
    std::string inputPath() const { return mFolder / "in.wav"; }
    std::string outputPath() const { return mFolder / "out.wav"; }
    /// The audio bytes of the output file (after its 44-byte header).
    Bytes playedBytes() const {
        Bytes const file = readFileBytes(outputPath());
        return file.size() < 44 ? Bytes() : Bytes(file.begin() + 44, file.end());
    }
    /// Moves the clock by `count` chunks of 40 ms.
    void advanceChunks(unsigned count) { ASSERT_TRUE(mClock->advance(40 * int64_t(count))); }

    VeskTest::TempDirectory mFolder;
    std::shared_ptr<VESK::VoiceClient::ManualClock> mClock;
};

}  // namespace VoiceTest

#endif
