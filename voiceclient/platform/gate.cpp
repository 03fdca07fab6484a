/*
 * Builds a re-entrant timed lock from an owner id and an entry count, guarded by a mutex that is
 * not held while the gate is owned.
 */
#include "platform/deadline.h"
#include "platform/gate.h"


namespace VESK {
namespace VoiceClient {

bool Gate::enter(unsigned timeoutMs) {
    Deadline const deadline(timeoutMs);
    std::thread::id const self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(mLock);
    // Checked before waiting: the owner would otherwise wait for its own mDepth to reach 0.
    if (mDepth > 0 && mOwner == self) {
        ++mDepth;
        return true;
    }
    if (!deadline.wait(mFreed, lock, [this] { return mDepth == 0; })) {
        return false;
    }
    mOwner = self;
    mDepth = 1;
    return true;
}

void Gate::leave() {
    std::lock_guard<std::mutex> guard(mLock);
    if (mDepth == 0 || mOwner != std::this_thread::get_id()) {
        return;
    }
    // After two entries the first leave() only lowers mDepth to 1 and wakes nobody.
    if (--mDepth == 0) {
        mOwner = std::thread::id();
        mFreed.notify_one();
    }
}

bool Gate::isEnteredByCaller() {
    std::lock_guard<std::mutex> guard(mLock);
    return mDepth > 0 && mOwner == std::this_thread::get_id();
}

}  // namespace VoiceClient
}  // namespace VESK
