#include <vesk/common/debug/assert.h>
#include <vesk/common/threading/mutex.h>
#include <vesk/common/threading/semaphore.h>
#include <vesk/common/threading/spinlock.h>

#include <cerrno>

namespace VESK {
namespace Common {
namespace Threading {

SpinLock::SpinLock(unsigned int spinCount) : mSection(spinCount) {}
SpinLock::~SpinLock() = default;
void SpinLock::lock() { mSection.enter(); }
bool SpinLock::tryLock() { return mSection.tryEnter(); }
void SpinLock::unlock() { mSection.leave(); }

Mutex::Mutex() : mValid(false) {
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

void Mutex::lock() {
    int res = mValid ? pthread_mutex_lock(&mHandle) : EINVAL;
    if (res == 0) {
        return;
    }
    if (res == EOWNERDEAD) {
        // The previous owner died holding it: we own it now, and it stays usable.
        pthread_mutex_consistent(&mHandle);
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
            return true;
        case EBUSY:
            return false;
        case EOWNERDEAD:
            pthread_mutex_consistent(&mHandle);
            VESK_ASSERT_ALWAYS(
                "Previously owning thread of the mutex has been destroyed before he could unlock the mutex");
            return true;
        default:
            VESK_ASSERT_ALWAYS("Lock on mutex failed");
            return false;
    }
}

void Mutex::unlock() {
    bool res = mValid && pthread_mutex_unlock(&mHandle) == 0;
    VESK_ASSERT(res, "Mutex is not owned, so it cannot be unlocked");
}

Semaphore::Semaphore(long initialCount) : mCount(initialCount) {
    bool created = pthread_mutex_init(&mLock, nullptr) == 0 && pthread_cond_init(&mAvailable, nullptr) == 0 &&
                   initialCount >= 0 && initialCount <= MAXIMUM_COUNT;
    VESK_ASSERT_COND(created, "mHandle", "Cannot create semaphore");
    if (!created) {
        mCount = 0;
    }
}

Semaphore::~Semaphore() {
    pthread_cond_destroy(&mAvailable);
    pthread_mutex_destroy(&mLock);
}

void Semaphore::wait() {
    int res = pthread_mutex_lock(&mLock);
    VESK_ASSERT_COND(res == 0, "res != WAIT_FAILED", "Failed to wait on a semaphore");
    if (res != 0) {
        return;
    }
    while (mCount == 0) {
        pthread_cond_wait(&mAvailable, &mLock);
    }
    --mCount;
    pthread_mutex_unlock(&mLock);
}

bool Semaphore::tryWait() {
    pthread_mutex_lock(&mLock);
    bool taken = mCount > 0;
    if (taken) {
        --mCount;
    }
    pthread_mutex_unlock(&mLock);
    return taken;
}

void Semaphore::release() {
    pthread_mutex_lock(&mLock);
    bool res = mCount < MAXIMUM_COUNT;
    if (res) {
        ++mCount;
        pthread_cond_signal(&mAvailable);
    }
    pthread_mutex_unlock(&mLock);
    VESK_ASSERT_COND(res, "res > 0", "Cannot release the semaphore");
}

}  // namespace Threading
}  // namespace Common
}  // namespace VESK
