#ifndef VESK_COMMON_THREADING_SEMAPHORE_H
#define VESK_COMMON_THREADING_SEMAPHORE_H

#include <vesk/common/api.h>

#include <atomic>

#include <pthread.h>

namespace VESK {
namespace Common {
namespace Threading {

/// A counting semaphore with the maximum count 0x7FFFFFFE. It has no owner: any thread may
/// release it. Failures are reported through assertions.
///
/// Taking and adding a count are atomic operations on one counter. A thread only sleeps (on a
/// mutex and condition variable) when it found no count after trying for some tens of
/// microseconds, and a release only enters the mutex to wake a thread that sleeps, so a
/// hand-off between two busy threads costs no system call. A thread may destroy the semaphore
/// once its wait has returned, even while the releasing call has not returned yet.
class VESKCOMMON_API Semaphore {
public:
    static constexpr long MAXIMUM_COUNT = 0x7FFFFFFE;

    explicit Semaphore(long initialCount);
    ~Semaphore();

    Semaphore(Semaphore const&) = delete;
    Semaphore& operator=(Semaphore const&) = delete;

    /// Waits without time limit for a count and takes it: tries for a short while, then sleeps.
    void wait();
    /// Takes a count if one is available at once.
    bool tryWait();
    /// Adds one to the count; exceeding the maximum raises "Cannot release the semaphore".
    void release();

private:
    /// Takes a count if the counter holds one.
    bool tryTake();

    pthread_mutex_t mLock;       ///< guards mWakeups
    pthread_cond_t mAvailable;   ///< signalled when mWakeups grows
    /// Counts available when positive; when negative, minus the threads that sleep for one.
    std::atomic<long> mCount;
    long mWakeups;               ///< counts handed to sleeping threads, not yet taken
    bool mValid;                 ///< mutex and condition variable were made
};

}  // namespace Threading
}  // namespace Common
}  // namespace VESK

#endif
