#ifndef VESK_VOICECLIENT_AUDIO_CHUNKQUEUE_H
#define VESK_VOICECLIENT_AUDIO_CHUNKQUEUE_H

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

namespace VESK {
namespace VoiceClient {

/// The chunks written to a playback device and not yet played, oldest first, bounded in bytes.
/// Threads: every operation may be called from any thread.
class ChunkQueue {
public:
    /// `limitBytes`: the most the queue holds.
    explicit ChunkQueue(unsigned limitBytes) : mLimit(limitBytes) {}

    /// Queues a copy of `len` bytes of `data`. False, nothing queued, when it would pass the
    /// limit or the queue is closed.
    bool push(void const* data, unsigned len) {
        std::lock_guard<std::mutex> guard(mLock);
        if (mClosed || len > mLimit - mBytes) {
            return false;
        }
        unsigned char const* bytes = static_cast<unsigned char const*>(data);
        mChunks.emplace_back(bytes, bytes + len);
        mBytes += len;
        mChanged.notify_all();
        return true;
    }
    /// Moves the oldest chunk into `chunk`, waiting up to `waitMs` real milliseconds for one.
    /// False when none came.
    bool pop(std::vector<unsigned char>& chunk, unsigned waitMs = 0) {
        std::unique_lock<std::mutex> lock(mLock);
        if (waitMs > 0) {
            mChanged.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return !mChunks.empty() || mClosed; });
        }
        if (mChunks.empty()) {
            return false;
        }
        chunk.swap(mChunks.front());
        mChunks.pop_front();
        mBytes -= static_cast<unsigned>(chunk.size());
        return true;
    }
    /// Refuses further chunks and wakes a waiting pop(); the queued ones stay. False when it
    /// was closed already.
    bool close() {
        std::lock_guard<std::mutex> guard(mLock);
        bool const wasOpen = !mClosed;
        mClosed = true;
        mChanged.notify_all();
        return wasOpen;
    }
    unsigned getBytes() {
        std::lock_guard<std::mutex> guard(mLock);
        return mBytes;
    }

private:
    unsigned const mLimit;
    std::mutex mLock;
    std::condition_variable mChanged;
    std::deque<std::vector<unsigned char>> mChunks;
    unsigned mBytes = 0;
    bool mClosed = false;
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
