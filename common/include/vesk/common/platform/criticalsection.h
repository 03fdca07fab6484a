#ifndef VESK_COMMON_PLATFORM_CRITICALSECTION_H
#define VESK_COMMON_PLATFORM_CRITICALSECTION_H

#include <vesk/common/api.h>

#include <pthread.h>

#include <atomic>

namespace VESK {
namespace Common {
namespace Platform {

/// A recursive lock for short critical sections: a thread that finds it held spins up to
/// the spin count trying to take it, then blocks on a pthread mutex. The owning thread may
/// enter again; every enter needs its leave.
///
/// Not copyable. Any thread may use it; only the owner may leave it.
class VESKCOMMON_API CriticalSection {
public:
    explicit CriticalSection(unsigned int spinCount);
    ~CriticalSection();

    CriticalSection(CriticalSection const&) = delete;
    CriticalSection& operator=(CriticalSection const&) = delete;

    void enter();
    /// Enters without waiting; false when another thread holds the section.
    bool tryEnter();
    void leave();

    /// True when the calling thread holds the section.
    bool isOwnedByCaller() const;

private:
    pthread_mutex_t mMutex;
    std::atomic<void const*> mOwner;  // token of the owning thread, null when free
    unsigned int mRecursion;          // touched only by the owner
    unsigned int mSpinCount;
};

}  // namespace Platform
}  // namespace Common
}  // namespace VESK

#endif
