/*
 * Holds a thread at a gate until another thread lets it through. While the gate is active,
 * announcePublic counts the arriving thread in mPublicCount and waitForPass blocks it; a pass
 * moves that count over to mPasses, which the waiting thread takes down again. One mutex guards
 * all of this state.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/debugger/mutexgate.h>

namespace VESK {
namespace Common {
namespace Debugger {

namespace {

char const* const NO_PUBLIC_WAITING = "A public thread has to be waiting at the gate to allow a secure public pass";

}  // namespace

MutexGate::MutexGate() : mPublicCount(0), mPasses(0), mActive(false) {}

// Turns a thread still counted at the gate into a pass, then waits until the passes are used up.
// Without that wait, the mutex and condition variable could be destroyed while a thread is still
// inside waitForPass.
MutexGate::~MutexGate() {
    std::unique_lock<std::mutex> lock(mLock);
    mActive = false;
    mPasses = static_cast<uint8_t>(mPasses + mPublicCount);
    mPublicCount = 0;
    mChanged.notify_all();
    mChanged.wait(lock, [this] { return mPasses == 0; });
}

void MutexGate::activate() {
    std::lock_guard<std::mutex> lock(mLock);
    VESK_ASSERT(mActive == false, "Tried to activate MutexGate for second time");
    mActive = true;
}

void MutexGate::deactivate() {
    std::lock_guard<std::mutex> lock(mLock);
    VESK_ASSERT(mActive == true, "Tried to deactivate MutexGate that wasn't active");
    mActive = false;
}

bool MutexGate::allowOnePublicPass() {
    std::lock_guard<std::mutex> lock(mLock);
    if (mPublicCount != 1) {
        VESK_ASSERT_ALWAYS(NO_PUBLIC_WAITING);
        return false;
    }
    // The pass is counted, not just signalled, so it is not lost if it comes between
    // announcePublic and waitForPass: the count goes from 1 to 0, mPasses from 0 to 1, and the
    // later wait returns at once.
    mPublicCount = 0;
    ++mPasses;
    mChanged.notify_all();
    return true;
}

// Unlike deactivate, this also lets a waiting thread go, and it may be called on a gate that is
// not active.
void MutexGate::close() {
    std::lock_guard<std::mutex> lock(mLock);
    mActive = false;
    if (mPublicCount != 0) {
        mPasses = static_cast<uint8_t>(mPasses + mPublicCount);
        mPublicCount = 0;
        mChanged.notify_all();
    }
}

void MutexGate::enterPublic() {
    if (announcePublic()) {
        waitForPass();
    }
}

bool MutexGate::isActivated() const {
    std::lock_guard<std::mutex> lock(mLock);
    return mActive;
}

bool MutexGate::announcePublic() {
    std::lock_guard<std::mutex> lock(mLock);
    if (!mActive) {
        return false;
    }
    VESK_ASSERT(mPublicCount == 0, "Public gate is already occupied");
    ++mPublicCount;
    return true;
}

void MutexGate::waitForPass() {
    std::unique_lock<std::mutex> lock(mLock);
    mChanged.wait(lock, [this] { return mPasses != 0; });
    --mPasses;
    // The destructor may be waiting for this thread to leave.
    mChanged.notify_all();
}

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK
