// Latency that the conference client's pipeline adds to one 40 ms frame on loopback. The
// microphone is the File backend reading 8000 Hz, 16-bit mono speech-like audio (two tones
// under a swell and noise from a fixed seed) under a manual clock; the frame is encoded (PCM
// or GSM 6.10), sent by the client stream over TCP or UDP to an echo server on 127.0.0.1 that
// sends every audio packet straight back, decoded and handed to the speaker's side. Each
// iteration moves the clock by one frame and waits until that frame's decoded audio arrives;
// the time reported is real milliseconds per 40 ms frame (the audio itself takes no time).

#include "audio/audiobackend.h"
#include "audio/fileaudiobackend.h"
#include "audio/wavefilewriter.h"
#include "conference/unaconfclientclass.h"
#include "network/packetheader.h"
#include "network/unavclippacketsstack.h"
#include "pipes/formatexchangerecord.h"
#include "pipes/tunavclipinstream.h"
#include "platform/clock.h"
#include "platform/manualclock.h"
#include "voiceclient/support/speechlike.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace VESK::VoiceClient;

namespace {

constexpr unsigned FRAME_MS = 40;
constexpr unsigned FRAME_BYTES = 8000 * 2 * FRAME_MS / 1000;
/// Frames measured per run: the WAV file holds them and a few more.
constexpr unsigned FRAMES = 200;
/// Real time a frame may take before the run gives up.
constexpr auto FRAME_LIMIT = std::chrono::seconds(5);

WaveFormat const MONO = WaveFormat::pcm(8000, 16, 1);

/// Counts the decoded bytes that reach the speaker's side and lets the benchmark wait for them.
class Arrivals : public unavclInOutPipe {
public:
    unsigned writeChunk(void const*, unsigned len, unavclInOutPipe*) override {
        std::lock_guard<std::mutex> guard(mLock);
        mBytes += len;
        mChanged.notify_all();
        return len;
    }
    /// Waits until `bytes` have arrived in all; false after FRAME_LIMIT.
    bool waitFor(uint64_t bytes) {
        std::unique_lock<std::mutex> lock(mLock);
        return mChanged.wait_for(lock, FRAME_LIMIT, [this, bytes] { return mBytes >= bytes; });
    }
    uint64_t bytes() {
        std::lock_guard<std::mutex> guard(mLock);
        return mBytes;
    }

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    uint64_t mBytes = 0;
};

/// A folder of its own with the microphone's WAV file; removed with its files at the end.
class Folder {
public:
    Folder() {
        char pattern[] = "/tmp/voiceloopback-XXXXXX";
        mPath = ::mkdtemp(pattern) != nullptr ? pattern : "";
    }
    ~Folder() {
        ::unlink(input().c_str());
        ::unlink(output().c_str());
        ::rmdir(mPath.c_str());
    }
    bool made() const { return !mPath.empty(); }
    std::string input() const { return mPath + "/in.wav"; }
    std::string output() const { return mPath + "/out.wav"; }

private:
    std::string mPath;
};

bool waitReal(std::function<bool()> const& condition) {
    auto const end = std::chrono::steady_clock::now() + FRAME_LIMIT;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

/// Arguments: the format tag (1 PCM, 49 GSM 6.10) and the protocol (unapt_TCP, unapt_UDP).
void BM_LoopbackFrame(benchmark::State& state) {
    uint16_t const tag = static_cast<uint16_t>(state.range(0));
    int const proto = static_cast<int>(state.range(1));
    state.SetLabel(std::string(tag == WaveFormat::TAG_PCM ? "PCM" : "GSM 6.10") +
                   (proto == unapt_TCP ? " TCP" : " UDP"));

    Folder folder;
    WaveFileWriter microphone;
    if (!folder.made() || !microphone.create(folder.input(), MONO)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    std::vector<int16_t> const speech = VoiceTest::speechLike((FRAMES + 10) * FRAME_BYTES / 2);
    std::vector<uint8_t> audio;
    for (int16_t sample : speech) {
        audio.push_back(static_cast<uint8_t>(sample));
        audio.push_back(static_cast<uint8_t>(static_cast<uint16_t>(sample) >> 8));
    }
    microphone.append(audio.data(), static_cast<uint32_t>(audio.size()));
    microphone.close();

    auto clock = std::make_shared<ManualClock>();
    Clock::install(clock);
    setAudioChunksPerSecond(1000 / FRAME_MS);
    AudioBackend::setCurrent(std::make_shared<FileAudioBackend>(folder.input(), folder.output()));

    {
        FormatExchangeRecord record;
        record.formatTag = tag;
        record.samplesPerSec = 8000;
        record.bitsPerSample = 16;
        record.numChannels = 1;
        std::vector<uint8_t> const format = record.toBytes();

        TunavclIPInStream echo;
        echo.setPort("0");
        echo.setBindTo("127.0.0.1");
        echo.setProto(proto);
        echo.setOnPacketEvent([&echo](unavclInOutPipe*, unsigned, unsigned char cmd, void const* data, unsigned len) {
            if (cmd == cmd_audio) {
                echo.writeChunk(data, len, nullptr);
            }
        });
        echo.applyFormat(format.data(), static_cast<unsigned>(format.size()), nullptr, true);

        Arrivals arrivals;
        unaConfClientClass client;
        client.getCodecOut().addConsumer(&arrivals);
        bool ready = echo.setActive(true) && client.setAudioFormat(8000, 16, -1, -1, tag, 1) == 0 &&
                     client.connect("127.0.0.1", std::to_string(echo.getLocalPort()), proto, JoinRecord()) == 0;
        ready = ready && waitReal([&client] {
                    return client.getIpClient().getStack().getFormatSent() &&
                           client.getIpClient().getStack().getFormatReceived();
                });
        if (!ready) {
            state.SkipWithError("the client did not connect to the echo server");
        }

        uint64_t expected = arrivals.bytes();
        for (auto _ : state) {
            if (!ready) {
                break;
            }
            auto const start = std::chrono::steady_clock::now();
            clock->advance(FRAME_MS);
            expected += FRAME_BYTES;
            if (!arrivals.waitFor(expected)) {
                state.SkipWithError("a frame did not come back");
                break;
            }
            state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        client.stop();
        echo.setActive(false);
        client.getCodecOut().removeConsumer(&arrivals);
    }
    AudioBackend::setCurrent(nullptr);
    Clock::install(nullptr);
}

}  // namespace

BENCHMARK(BM_LoopbackFrame)
    ->Args({WaveFormat::TAG_PCM, unapt_TCP})
    ->Args({WaveFormat::TAG_GSM610, unapt_TCP})
    ->Args({WaveFormat::TAG_PCM, unapt_UDP})
    ->Args({WaveFormat::TAG_GSM610, unapt_UDP})
    ->Iterations(FRAMES)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
