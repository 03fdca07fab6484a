/*
 * Keeps one flag under a mutex; waiters sleep on a condition variable until it is set or their
 * deadline passes.
 */
#include "platform/deadline.h"
#include "platform/event.h"


namespace VESK {
namespace VoiceClient {

Event::Event(bool manualReset) : mManualReset(manualReset) {}

void Event::set() {
    std::lock_guard<std::mutex> guard(mLock);
    mSet = true;
    if (mManualReset) {
        mChanged.notify_all();
    } else {
        mChanged.notify_one();
    }
}

void Event::reset() {
    std::lock_guard<std::mutex> guard(mLock);
    mSet = false;
}

bool Event::wait(unsigned timeoutMs) {
    Deadline const deadline(timeoutMs);
    std::unique_lock<std::mutex> lock(mLock);
    if (!deadline.wait(mChanged, lock, [this] { return mSet; })) {
        return false;
    }
    // Cleared under the same lock that saw it set, so two set() calls before a wait let only one
    // waiter through.
    if (!mManualReset) {
        mSet = false;
    }
    return true;
}

}  // namespace VoiceClient
}  // namespace VESK
