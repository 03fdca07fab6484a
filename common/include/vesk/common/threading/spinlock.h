#ifndef VESK_COMMON_THREADING_SPINLOCK_H
#define VESK_COMMON_THREADING_SPINLOCK_H

#include <vesk/common/api.h>
#include <vesk/common/platform/criticalsection.h>

namespace VESK {
namespace Common {
namespace Threading {

/// The kit's lock for short critical sections (reference counts of allocators, the log
/// manager). A thread that finds it held spins up to the spin
/// count, then blocks. The owning thread may lock it again; each lock needs its unlock.
/// Lives inside the object it guards; not copyable.
class VESKCOMMON_API SpinLock {
public:
    /// spinCount: tries before blocking; the kit uses 4000 everywhere.
    explicit SpinLock(unsigned int spinCount = 4000);
    ~SpinLock();

    SpinLock(SpinLock const&) = delete;
    SpinLock& operator=(SpinLock const&) = delete;

    void lock() { mSection.enter(); }
    /// Enters without waiting; false when another thread holds the lock.
    bool tryLock() { return mSection.tryEnter(); }
    void unlock() { mSection.leave(); }
    /// True when the calling thread holds the lock: a caller that may already hold it can
    /// then skip taking it again, which costs less than the recursive lock's count.
    bool isHeldByCaller() const { return mSection.isOwnedByCaller(); }

private:
    Platform::CriticalSection mSection;
};

/// Holds a SpinLock for the lifetime of the guard.
class SpinLockGuard {
public:
    explicit SpinLockGuard(SpinLock& lock) : mLock(lock) { mLock.lock(); }
    ~SpinLockGuard() { mLock.unlock(); }
    SpinLockGuard(SpinLockGuard const&) = delete;
    SpinLockGuard& operator=(SpinLockGuard const&) = delete;

private:
    SpinLock& mLock;
};

}  // namespace Threading
}  // namespace Common
}  // namespace VESK

#endif
