/*
 * Holds the process-wide audio backend and chunk rate, and derives chunk sizes from that rate. The
 * backend is created on first request under a lock; the rate is a separate atomic that
 * audioChunkBytes reads at each call.
 */
#include "audio/alsaaudiobackend.h"
#include "audio/audiobackend.h"
#include "audio/nullaudiobackend.h"

#include <atomic>
#include <mutex>

namespace VESK {
namespace VoiceClient {

namespace {

constexpr unsigned DEFAULT_CHUNKS_PER_SECOND = 25;

std::atomic<unsigned> gChunksPerSecond{DEFAULT_CHUNKS_PER_SECOND};
std::mutex gCurrentLock;
std::shared_ptr<AudioBackend> gCurrent;  ///< guarded by gCurrentLock; null until first asked for

std::shared_ptr<AudioBackend> makeDefaultBackend() {
    if (AlsaAudioBackend::isBuiltIn()) {
        return std::make_shared<AlsaAudioBackend>();
    }
    return std::make_shared<NullAudioBackend>();
}

}  // namespace

AudioBackend::~AudioBackend() = default;
AudioBackend::Capture::~Capture() = default;
AudioBackend::Playback::~Playback() = default;

void AudioBackend::setCurrent(std::shared_ptr<AudioBackend> backend) {
    if (!backend) {
        backend = makeDefaultBackend();
    }
    std::lock_guard<std::mutex> guard(gCurrentLock);
    gCurrent = std::move(backend);
}

std::shared_ptr<AudioBackend> AudioBackend::getCurrent() {
    // The lock spans both the test and the creation, so threads asking at the same time get the
    // same default backend.
    std::lock_guard<std::mutex> guard(gCurrentLock);
    if (!gCurrent) {
        gCurrent = makeDefaultBackend();
    }
    return gCurrent;
}

bool setAudioChunksPerSecond(unsigned chunksPerSecond) {
    if (chunksPerSecond == 0 || chunksPerSecond > MAX_AUDIO_CHUNKS_PER_SECOND) {
        return false;
    }
    gChunksPerSecond = chunksPerSecond;
    return true;
}

unsigned getAudioChunksPerSecond() {
    return gChunksPerSecond.load();
}

unsigned audioChunkBytes(WaveFormat const& format) {
    if (format.blockAlign == 0) {
        return 0;
    }
    // The rate is never 0, because the setter refuses it. At 16000 bytes a second, 30 chunks and
    // 2-byte blocks, 16000 / 30 = 533, then 266 blocks, so 532 bytes.
    unsigned const blocks = format.avgBytesPerSec / getAudioChunksPerSecond() / format.blockAlign;
    return (blocks == 0 ? 1 : blocks) * format.blockAlign;
}

}  // namespace VoiceClient
}  // namespace VESK
