#include <vesk/common/debug/assert.h>
#include <vesk/common/threading/mutex.h>
#include <vesk/common/threading/semaphore.h>
#include <vesk/common/threading/spinlock.h>
#include <vesk/common/threading/threadserial.h>

#include <cerrno>

namespace VESK {
namespace Common {
namespace Threading {

SpinLock::SpinLock(unsigned int spinCount) : mSection(spinCount) {}
SpinLock::~SpinLock() = default;

Mutex::Mutex() : mValid(false), mOwner(0), mDepth(0) {
    pthread_mutexattr_t attributes;
    int res = pthread_mutexattr_init(&attributes);
    if (res == 0) {
        pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
        pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
        res = pthread_mutex_init(&mHandle, &attributes);
        pthread_mutexattr_destroy(&attributes);
    }
    mValid = (res == 0);
    VESK_ASSERT_COND(mValid, "mHandle", "Cannot create mutex");
}

Mutex::~Mutex() {
    if (mValid) {
        pthread_mutex_destroy(&mHandle);
    }
}

void Mutex::noteLocked(bool abandoned) {
    uint64_t const self = currentThreadSerial();
    if (abandoned || mOwner.load(std::memory_order_relaxed) != self) {
        mOwner.store(self, std::memory_order_relaxed);
        mDepth = 0;
    }
    ++mDepth;
}

void Mutex::lock() {
    int res = mValid ? pthread_mutex_lock(&mHandle) : EINVAL;
    if (res == 0) {
        noteLocked(false);
        return;
    }
    if (res == EOWNERDEAD) {
        // The previous owner died holding it: we own it now, and it stays usable.
        pthread_mutex_consistent(&mHandle);
        noteLocked(true);
        VESK_ASSERT_ALWAYS(
            "Previously owning thread of the mutex has been destroyed before he could unlock the mutex");
    } else if (res == EINVAL || res == EAGAIN) {
        VESK_ASSERT_ALWAYS("Lock on a mutex failed");
    } else {
        VESK_ASSERT_ALWAYS("Lock failed");
    }
}

bool Mutex::tryLock() {
    int res = mValid ? pthread_mutex_trylock(&mHandle) : EINVAL;
    switch (res) {
        case 0:
            noteLocked(false);
            return true;
        case EBUSY:
            return false;
        case EOWNERDEAD:
            pthread_mutex_consistent(&mHandle);
            noteLocked(true);
            VESK_ASSERT_ALWAYS(
                "Previously owning thread of the mutex has been destroyed before he could unlock the mutex");
            return true;
        default:
            VESK_ASSERT_ALWAYS("Lock on mutex failed");
            return false;
    }
}

void Mutex::unlock() {
    // The owner is cleared before the mutex goes: the next owner sets its own.
    if (isHeldByCurrentThread() && --mDepth == 0) {
        mOwner.store(0, std::memory_order_relaxed);
    }
    bool res = mValid && pthread_mutex_unlock(&mHandle) == 0;
    VESK_ASSERT(res, "Mutex is not owned, so it cannot be unlocked");
}

bool Mutex::isHeldByCurrentThread() const { return mOwner.load(std::memory_order_relaxed) == currentThreadSerial(); }

unsigned int Mutex::unlockFully() {
    if (!isHeldByCurrentThread()) {
        return 0;
    }
    unsigned int const levels = mDepth;
    for (unsigned int i = 0; i < levels; ++i) {
        unlock();
    }
    return levels;
}

void Mutex::relock(unsigned int levels) {
    for (unsigned int i = 0; i < levels; ++i) {
        lock();
    }
}

namespace {

// Tries of wait() before it sleeps, some tens of microseconds: long enough that a producer and
// its consumers that keep each other busy (a thread pool and its bounded queue) hand counts
// over without sleeping, since sleeping and waking cost two system calls and a context switch
// each time. Fewer tries (200, 1000) left the pool's hand-off as slow as sleeping every time.
constexpr int SEMAPHORE_SPIN_TRIES = 2000;

inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

}  // namespace

Semaphore::Semaphore(long initialCount) : mCount(initialCount), mWakeups(0), mValid(false) {
    mValid = pthread_mutex_init(&mLock, nullptr) == 0 && pthread_cond_init(&mAvailable, nullptr) == 0;
    bool created = mValid && initialCount >= 0 && initialCount <= MAXIMUM_COUNT;
    VESK_ASSERT_COND(created, "mHandle", "Cannot create semaphore");
    if (!created) {
        mCount.store(0, std::memory_order_relaxed);
    }
}

Semaphore::~Semaphore() {
    pthread_cond_destroy(&mAvailable);
    pthread_mutex_destroy(&mLock);
}

bool Semaphore::tryTake() {
    long count = mCount.load(std::memory_order_relaxed);
    while (count > 0) {
        if (mCount.compare_exchange_weak(count, count - 1, std::memory_order_acquire, std::memory_order_relaxed)) {
            return true;
        }
    }
    return false;
}

void Semaphore::wait() {
    int res = mValid ? 0 : EINVAL;
    VESK_ASSERT_COND(res == 0, "res != WAIT_FAILED", "Failed to wait on a semaphore");
    if (res != 0) {
        return;
    }
    for (int i = 0; i < SEMAPHORE_SPIN_TRIES; ++i) {
        if (tryTake()) {
            return;
        }
        cpuRelax();
    }
    // Take the count even if there is none: below zero, the counter tells releasers how many
    // threads sleep, and each such release hands its count over as a wake-up.
    if (mCount.fetch_sub(1, std::memory_order_acquire) > 0) {
        return;
    }
    pthread_mutex_lock(&mLock);
    while (mWakeups == 0) {
        pthread_cond_wait(&mAvailable, &mLock);
    }
    --mWakeups;
    pthread_mutex_unlock(&mLock);
}

bool Semaphore::tryWait() {
    return tryTake();
}

void Semaphore::release() {
    long count = mCount.load(std::memory_order_relaxed);
    bool res = false;
    while (count < MAXIMUM_COUNT) {
        if (mCount.compare_exchange_weak(count, count + 1, std::memory_order_release, std::memory_order_relaxed)) {
            res = true;
            break;
        }
    }
    if (res && count < 0) {
        // A thread sleeps for this count. The wake-up is counted under the lock, so the woken
        // thread cannot return (and its owner destroy the semaphore) before this unlock.
        pthread_mutex_lock(&mLock);
        ++mWakeups;
        pthread_cond_signal(&mAvailable);
        pthread_mutex_unlock(&mLock);
    }
    VESK_ASSERT_COND(res, "res > 0", "Cannot release the semaphore");
}

}  // namespace Threading
}  // namespace Common
}  // namespace VESK
