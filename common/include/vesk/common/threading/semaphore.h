#ifndef VESK_COMMON_THREADING_SEMAPHORE_H
#define VESK_COMMON_THREADING_SEMAPHORE_H

#include <vesk/common/api.h>

#include <pthread.h>

namespace VESK {
namespace Common {
namespace Threading {

/// A counting semaphore with the maximum count 0x7FFFFFFE. It has no owner: any thread may
/// release it. Failures are reported through assertions.
class VESKCOMMON_API Semaphore {
public:
    static constexpr long MAXIMUM_COUNT = 0x7FFFFFFE;

    explicit Semaphore(long initialCount);
    ~Semaphore();

    Semaphore(Semaphore const&) = delete;
    Semaphore& operator=(Semaphore const&) = delete;

    /// Waits without time limit for a count and takes it.
    void wait();
    /// Takes a count if one is available at once.
    bool tryWait();
    /// Adds one to the count; exceeding the maximum raises "Cannot release the semaphore".
    void release();

private:
    pthread_mutex_t mLock;
    pthread_cond_t mAvailable;
    long mCount;
};

}  // namespace Threading
}  // namespace Common
}  // namespace VESK

#endif
