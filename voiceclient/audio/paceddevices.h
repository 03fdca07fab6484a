#ifndef VESK_VOICECLIENT_AUDIO_PACEDDEVICES_H
#define VESK_VOICECLIENT_AUDIO_PACEDDEVICES_H

#include "audio/audiobackend.h"
#include "audio/chunkqueue.h"
#include "audio/pacedticker.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace VESK {
namespace VoiceClient {

/// A capture device paced by the installed clock: once per chunk period it reads a chunk from
/// its source and delivers it; it stops for good when the source has no more.
class PacedCapture : public AudioBackend::Capture {
public:
    /// Fills up to `len` bytes at `buffer`; answers the bytes filled, 0 at the end.
    using Source = std::function<unsigned(void* buffer, unsigned len)>;

    PacedCapture(WaveFormat const& format, unsigned chunkBytes, Source source, AudioBackend::ChunkHandler onChunk);
    ~PacedCapture() override;

    /// Starts the thread; false when it does not start.
    bool start();
    void close() override;

private:
    bool step();

    Source const mSource;
    AudioBackend::ChunkHandler const mOnChunk;
    std::vector<unsigned char> mBuffer;
    PacedTicker mTicker;
};

/// A playback device paced by the installed clock: once per chunk period it hands the oldest
/// queued chunk to its sink. Closing hands every chunk still queued to the sink, so nothing
/// written is lost, then runs the close action.
class PacedPlayback : public AudioBackend::Playback {
public:
    /// Takes one played chunk.
    using Sink = std::function<void(void const* data, unsigned len)>;

    PacedPlayback(WaveFormat const& format, unsigned chunkBytes, Sink sink, AudioBackend::ChunkHandler onFeedChunk,
                  AudioBackend::ChunkHandler onFeedDone, std::function<void()> onClose);
    ~PacedPlayback() override;

    bool start();
    unsigned write(void const* data, unsigned len) override;
    unsigned getQueuedBytes() override;
    void close() override;

private:
    bool step();
    void play(std::vector<unsigned char> const& chunk);

    Sink const mSink;
    AudioBackend::ChunkHandler const mOnFeedChunk;
    AudioBackend::ChunkHandler const mOnFeedDone;
    std::function<void()> const mOnClose;
    ChunkQueue mQueue;       ///< one second of audio, at least two chunks
    std::mutex mCloseLock;   ///< one close() at a time
    PacedTicker mTicker;
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
