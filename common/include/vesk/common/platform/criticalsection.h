#ifndef VESK_COMMON_PLATFORM_CRITICALSECTION_H
#define VESK_COMMON_PLATFORM_CRITICALSECTION_H

#include <vesk/common/api.h>

#include <pthread.h>

#include <atomic>

namespace VESK {
namespace Common {
namespace Platform {

/// A recursive lock for short critical sections: a thread that finds it held spins up to
/// the spin count trying to take it, then sleeps until the holder leaves. The owning thread
/// may enter again; every enter needs its leave.
///
/// Taking a free section and leaving one nobody waits for cost one atomic operation each,
/// inline; only waiting goes through the library (a spin, then a futex sleep). A section
/// may be destroyed as soon as the last thread using it has left it.
///
/// Not copyable. Any thread may use it; only the owner may leave it.
class VESKCOMMON_API CriticalSection {
public:
    explicit CriticalSection(unsigned int spinCount);
    ~CriticalSection();

    CriticalSection(CriticalSection const&) = delete;
    CriticalSection& operator=(CriticalSection const&) = delete;

    void enter() {
        void const* self = currentThreadToken();
        if (mOwner.load(std::memory_order_relaxed) == self) {
            ++mRecursion;
            return;
        }
        int expected = FREE;
        if (!mState.compare_exchange_strong(expected, HELD, std::memory_order_acquire, std::memory_order_relaxed)) {
            waitAndTake();
        }
        mOwner.store(self, std::memory_order_relaxed);
        mRecursion = 1;
    }

    /// Enters without waiting; false when another thread holds the section.
    bool tryEnter() {
        void const* self = currentThreadToken();
        if (mOwner.load(std::memory_order_relaxed) == self) {
            ++mRecursion;
            return true;
        }
        int expected = FREE;
        if (!mState.compare_exchange_strong(expected, HELD, std::memory_order_acquire, std::memory_order_relaxed)) {
            return false;
        }
        mOwner.store(self, std::memory_order_relaxed);
        mRecursion = 1;
        return true;
    }

    /// Leaving a section the caller does not hold is a programming error; it is ignored, so
    /// that the owner's state stays intact.
    void leave() {
        if (mOwner.load(std::memory_order_relaxed) != currentThreadToken() || --mRecursion != 0) {
            return;
        }
        mOwner.store(nullptr, std::memory_order_relaxed);
        if (mState.exchange(FREE, std::memory_order_release) == HELD_WITH_SLEEPERS) {
            wakeOne();
        }
    }

    /// True when the calling thread holds the section.
    bool isOwnedByCaller() const { return mOwner.load(std::memory_order_relaxed) == currentThreadToken(); }

private:
    // mState: FREE; HELD with nobody asleep; HELD_WITH_SLEEPERS when a thread may sleep on it
    // (its leave must wake one).
    static constexpr int FREE = 0;
    static constexpr int HELD = 1;
    static constexpr int HELD_WITH_SLEEPERS = 2;

    /// Unique among live threads. The thread pointer costs one register read; pthread_self
    /// would be a call into the C library on every enter.
    static void const* currentThreadToken() {
#if defined(__x86_64__) || defined(__aarch64__)
        return __builtin_thread_pointer();
#else
        return reinterpret_cast<void const*>(pthread_self());
#endif
    }

    /// The contended enter: spins, then sleeps until the section is taken.
    void waitAndTake();
    void wakeOne();

    std::atomic<int> mState;
    std::atomic<void const*> mOwner;  // token of the owning thread, null when free
    unsigned int mRecursion;          // touched only by the owner
    unsigned int mSpinCount;
};

}  // namespace Platform
}  // namespace Common
}  // namespace VESK

#endif
