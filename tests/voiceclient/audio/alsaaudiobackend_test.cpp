#include "audio/alsaaudiobackend.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace VESK::VoiceClient;

// ALSA's "null" device swallows playback and captures silence on machines without a sound
// card; the test is skipped where even that does not open (no ALSA, or no configuration).
TEST(AlsaAudioBackend, OpensTheNullDeviceWhereThereIsOne) {
    if (!AlsaAudioBackend::isBuiltIn()) {
        GTEST_SKIP() << "the library was built without ALSA";
    }
    AlsaAudioBackend backend("null");
    backend.getDeviceNames(true);  // lists whatever the machine has, without failing
    backend.getDeviceNames(false);
    WaveFormat const format = WaveFormat::pcm(8000, 16, 1);
    std::atomic<unsigned> captured{0};
    std::unique_ptr<AudioBackend::Capture> capture =
        backend.openCapture({}, format, 640, [&captured](void const*, unsigned len) { captured += len; });
    if (capture == nullptr) {
        GTEST_SKIP() << "ALSA's null device does not open here";
    }
    // The first buffer comes soon; the time is only a hang guard.
    auto const giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (captured.load() == 0 && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    capture->close();
    EXPECT_GT(captured.load(), 0u);
    EXPECT_EQ(0u, captured.load() % 2);

    std::unique_ptr<AudioBackend::Playback> playback = backend.openPlayback({}, format, 640, {}, {});
    ASSERT_NE(nullptr, playback);
    std::vector<unsigned char> const chunk(640, 0);
    EXPECT_EQ(640u, playback->write(chunk.data(), 640));
    playback->close();
    EXPECT_EQ(0u, playback->write(chunk.data(), 640));
    EXPECT_EQ(nullptr, backend.openCapture({}, WaveFormat::gsm610(), 65, {}));  // PCM only
    EXPECT_EQ(-1, backend.getMixerId(false, 100000));                             // no such device
}
