#ifndef VESK_COMMON_THREADING_MUTEX_H
#define VESK_COMMON_THREADING_MUTEX_H

#include <vesk/common/api.h>

#include <pthread.h>

#include <atomic>
#include <cstdint>

namespace VESK {
namespace Common {
namespace Threading {

/// A recursive mutex that may be held across calls into host code. It is robust: when the
/// thread owning it ends without unlocking, the next lock takes it over and reports the
/// abandoned case through an assertion. Owned by a thread; only the owner may unlock.
/// Failures are reported through assertions; nothing throws.
///
/// It knows its owner and how many levels the owner holds, so that a thread can tell whether
/// it holds the mutex and can give up every level for a wait on another thread that needs it:
///
///     unsigned int const levels = mutex.unlockFully();   // 0 when the caller does not hold it
///     waitForTheOtherThread();
///     mutex.relock(levels);
class VESKCOMMON_API Mutex {
public:
    Mutex();
    ~Mutex();

    Mutex(Mutex const&) = delete;
    Mutex& operator=(Mutex const&) = delete;

    /// Waits without time limit.
    void lock();
    /// Takes the mutex when it is free; false when another thread holds it.
    bool tryLock();
    /// Raises "Mutex is not owned, so it cannot be unlocked" when the caller is not the owner.
    void unlock();

    /// Whether the calling thread holds the mutex (at any level).
    bool isHeldByCurrentThread() const;
    /// Gives up every level that the calling thread holds and answers how many they were; 0,
    /// nothing changed, when the caller does not hold the mutex.
    unsigned int unlockFully();
    /// Takes the mutex `levels` times (the answer of unlockFully), waiting without time limit.
    void relock(unsigned int levels);

private:
    /// Records the calling thread as owner of one more level; called right after a lock.
    void noteLocked(bool abandoned);

    pthread_mutex_t mHandle;
    bool mValid;
    /// The owner's thread serial (unique for the process's life), 0 while nobody holds it.
    /// Only a thread's own serial ever matches its reads, so relaxed order suffices.
    std::atomic<uint64_t> mOwner;
    /// Levels the owner holds; touched only by the owner.
    unsigned int mDepth;
};

}  // namespace Threading
}  // namespace Common
}  // namespace VESK

#endif
