#ifndef VESK_COMMON_THREADING_MUTEX_H
#define VESK_COMMON_THREADING_MUTEX_H

#include <vesk/common/api.h>

#include <pthread.h>

namespace VESK {
namespace Common {
namespace Threading {

/// A recursive mutex that may be held across calls into host code. It is robust: when the
/// thread owning it ends without unlocking, the next lock takes it over and reports the
/// abandoned case through an assertion. Owned by a thread; only the owner may unlock.
/// Failures are reported through assertions; nothing throws.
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

private:
    pthread_mutex_t mHandle;
    bool mValid;
};

}  // namespace Threading
}  // namespace Common
}  // namespace VESK

#endif
