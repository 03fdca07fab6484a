#ifndef VESK_VOICECLIENT_PIPES_UNADATAPROXYTHREAD_H
#define VESK_VOICECLIENT_PIPES_UNADATAPROXYTHREAD_H

#include "api.h"
#include "platform/thread.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace VESK {
namespace VoiceClient {

class unavclInOutPipe;

/// The queue and thread of a pipe whose `enableDataProxy` is set: providers queue chunks here on
/// their own threads and return at once, and this thread writes them into the pipe in order.
///
/// The queue is a ring of SLOT_COUNT slots with one kept free, so at most SLOT_COUNT - 1 chunks
/// wait; a chunk that finds the ring full is dropped. Each slot's buffer grows to the largest
/// chunk it held and is kept. The thread starts with the first chunk queued, wakes when one is
/// queued or every WAKE_UP_MS, and writes each chunk with the pipe's writeChunk() (appending it
/// to the pipe's input dump when that is on); an exception thrown there loses that chunk, is
/// reported to the ErrorLog, and the queue goes on.
///
/// Ownership: made and owned by its pipe, which must outlive it. The provider handed on to
/// writeChunk() is the one that queued the chunk; it may have been unlinked since, so it is
/// fit for comparing, not for calls.
/// Threads: write() and stopAndDrop() may be called from any thread; stopAndDrop() called from
/// inside a chunk's write only asks the thread to end after that chunk.
class TOLVARVOICE_API unaDataProxyThread : public Thread {
public:
    static constexpr unsigned SLOT_COUNT = 40;
    /// Longest sleep of the thread between looks at the ring, in real milliseconds.
    static constexpr unsigned WAKE_UP_MS = 50;
    /// How long write() waits for the thread to start, in real milliseconds.
    static constexpr unsigned START_TIMEOUT_MS = 10000;

    /// `pipe`: in, the pipe that the queued chunks are written into.
    explicit unaDataProxyThread(unavclInOutPipe& pipe);
    ~unaDataProxyThread() override;

    /// Queues a copy of `len` bytes of `data` from `provider` (may be null) and starts the
    /// thread if it does not run. Returns `len`, or 0 when the chunk was dropped: `len` is 0,
    /// `data` null, the ring full, the thread did not start, or the proxy is being destroyed.
    unsigned write(void const* data, unsigned len, unavclInOutPipe* provider);
    /// Chunks that wait in the ring (the one being written is not counted).
    unsigned getWaitingCount() const;
    /// Stops the thread (waiting for the chunk being written) and drops the waiting chunks.
    void stopAndDrop();
    /// From now on every write() drops its chunk; called when the pipe is being destroyed.
    void refuseChunks() { mRefusing = true; }

protected:
    void execute() override;

private:
    struct Slot {
        unsigned len = 0;
        unavclInOutPipe* provider = nullptr;
        std::vector<unsigned char> data;
    };

    unavclInOutPipe& mPipe;
    Slot mSlots[SLOT_COUNT];
    /// Slot last filled by write(); moved only by writers, under mWriteLock.
    std::atomic<unsigned> mWriteIndex{0};
    /// Slot last taken by the thread; the thread writes that slot's chunk after moving here,
    /// and writers never fill it, so it stays intact meanwhile.
    std::atomic<unsigned> mReadIndex{0};
    std::mutex mWriteLock;
    std::atomic<bool> mRefusing{false};
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
