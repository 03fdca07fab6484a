/*
 * Hands chunks from provider threads to one worker thread through a ring of reused slots. write()
 * copies a chunk into the slot after the write index, publishes it with a release store and wakes
 * the worker; execute() reads that index with acquire, moves the read index on and passes the slot
 * to the pipe.
 */
#include "pipes/unadataproxythread.h"
#include "pipes/unavclinoutpipe.h"
#include "platform/errorlog.h"

#include <cstring>

namespace VESK {
namespace VoiceClient {

unaDataProxyThread::unaDataProxyThread(unavclInOutPipe& pipe) : Thread("unaDataProxy"), mPipe(pipe) {}

unaDataProxyThread::~unaDataProxyThread() {
    // Refusing comes first, so that a write() made after stop() cannot start the thread again.
    refuseChunks();
    stop();
}

unsigned unaDataProxyThread::write(void const* data, unsigned len, unavclInOutPipe* provider) {
    if (mRefusing.load() || len == 0 || data == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> guard(mWriteLock);
    unsigned const next = (mWriteIndex.load(std::memory_order_relaxed) + 1) % SLOT_COUNT;
    // With 40 slots, a write index of 39 gives next 0; if the read index is also 0 the ring is
    // full, and the worker may still be using that slot.
    if (next == mReadIndex.load(std::memory_order_acquire)) {
        return 0;
    }
    if (getStatus() != STATUS_RUNNING && !start(START_TIMEOUT_MS)) {
        return 0;
    }
    Slot& slot = mSlots[next];
    if (slot.data.size() < len) {
        slot.data.resize(len);
    }
    std::memcpy(slot.data.data(), data, len);
    slot.len = len;
    slot.provider = provider;
    mWriteIndex.store(next, std::memory_order_release);
    wakeUp();
    return len;
}

unsigned unaDataProxyThread::getWaitingCount() const {
    unsigned const written = mWriteIndex.load(std::memory_order_acquire);
    unsigned const read = mReadIndex.load(std::memory_order_acquire);
    // Adding SLOT_COUNT keeps the unsigned difference from wrapping: written 2 and read 38 give (2
    // + 40 - 38) % 40 = 4.
    return (written + SLOT_COUNT - read) % SLOT_COUNT;
}

void unaDataProxyThread::stopAndDrop() {
    stop();
    std::lock_guard<std::mutex> guard(mWriteLock);
    // Equal indexes mean an empty ring.
    mReadIndex.store(mWriteIndex.load(std::memory_order_relaxed), std::memory_order_release);
}

void unaDataProxyThread::execute() {
    while (!shouldStop()) {
        waitForWakeUp(WAKE_UP_MS);
        while (!shouldStop()) {
            unsigned const read = mReadIndex.load(std::memory_order_relaxed);
            if (read == mWriteIndex.load(std::memory_order_acquire)) {
                break;
            }
            unsigned const next = (read + 1) % SLOT_COUNT;
            mReadIndex.store(next, std::memory_order_release);
            Slot const& slot = mSlots[next];
            // A chunk that could not be written is lost; the queue goes on.
            ErrorLog::runGuarded("writing a proxied chunk",
                                 [this, &slot] { mPipe.writeProxiedChunk(slot.data.data(), slot.len, slot.provider); });
        }
    }
}

}  // namespace VoiceClient
}  // namespace VESK
