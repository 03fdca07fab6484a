/*
 * Runs capture and playback on a ticker thread, one step per chunk period. Capture pulls from its
 * source and passes the data to its handler. Playback queues what write() is given; the ticker
 * pops and plays it, and close() plays the rest on the closing thread.
 */
#include "audio/paceddevices.h"

#include <algorithm>

namespace VESK {
namespace VoiceClient {

PacedCapture::PacedCapture(WaveFormat const& format, unsigned chunkBytes, Source source,
                           AudioBackend::ChunkHandler onChunk)
    : mSource(std::move(source)), mOnChunk(std::move(onChunk)), mBuffer(chunkBytes),
      mTicker("voice capture", chunkBytes, format.avgBytesPerSec, [this] { return step(); }) {}

PacedCapture::~PacedCapture() {
    close();
}

bool PacedCapture::start() {
    return mTicker.start();
}

void PacedCapture::close() {
    mTicker.stop();
}

// Every step reuses mBuffer, so the handler's data is overwritten by the next one. A short last
// chunk is delivered with its true length; a source answering 0 ends the ticking.
bool PacedCapture::step() {
    unsigned const got = mSource(mBuffer.data(), static_cast<unsigned>(mBuffer.size()));
    if (got == 0) {
        return false;
    }
    if (mOnChunk) {
        mOnChunk(mBuffer.data(), got);
    }
    return true;
}

// The queue limit takes the larger value: at 16000 bytes per second, 640-byte chunks give 16000,
// while 10000-byte chunks give 20000.
PacedPlayback::PacedPlayback(WaveFormat const& format, unsigned chunkBytes, Sink sink,
                             AudioBackend::ChunkHandler onFeedChunk, AudioBackend::ChunkHandler onFeedDone,
                             std::function<void()> onClose)
    : mSink(std::move(sink)), mOnFeedChunk(std::move(onFeedChunk)), mOnFeedDone(std::move(onFeedDone)),
      mOnClose(std::move(onClose)), mQueue(std::max(format.avgBytesPerSec, 2 * chunkBytes)),
      mTicker("voice playback", chunkBytes, format.avgBytesPerSec, [this] { return step(); }) {}

PacedPlayback::~PacedPlayback() {
    close();
}

bool PacedPlayback::start() {
    return mTicker.start();
}

unsigned PacedPlayback::write(void const* data, unsigned len) {
    if (data == nullptr || len == 0 || !mQueue.push(data, len)) {
        return 0;
    }
    if (mOnFeedChunk) {
        mOnFeedChunk(data, len);
    }
    return len;
}

unsigned PacedPlayback::getQueuedBytes() {
    return mQueue.getBytes();
}

void PacedPlayback::close() {
    // A second caller waits here until the first has finished draining, then finds the queue
    // closed and returns without repeating the close action.
    std::lock_guard<std::mutex> serial(mCloseLock);
    if (!mQueue.close()) {
        return;
    }
    // Stopping the ticker before draining leaves one thread popping, so the remaining chunks reach
    // the sink in order and not alongside a running step.
    mTicker.stop();
    std::vector<unsigned char> chunk;
    while (mQueue.pop(chunk)) {
        play(chunk);
    }
    if (mOnClose) {
        mOnClose();
    }
}

bool PacedPlayback::step() {
    std::vector<unsigned char> chunk;
    if (mQueue.pop(chunk)) {
        play(chunk);
    }
    // An empty queue is only a gap in the audio; answering false would end playback for good.
    return true;
}

void PacedPlayback::play(std::vector<unsigned char> const& chunk) {
    if (mSink) {
        mSink(chunk.data(), static_cast<unsigned>(chunk.size()));
    }
    if (mOnFeedDone) {
        mOnFeedDone(chunk.data(), static_cast<unsigned>(chunk.size()));
    }
}

}  // namespace VoiceClient
}  // namespace VESK
