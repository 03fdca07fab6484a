#include <vesk/common/platform/criticalsection.h>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace VESK {
namespace Common {
namespace Platform {

namespace {

inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// The futex calls on the state word. A wake may reach a section that its last user has
// destroyed meanwhile; the kernel then finds no sleeper (or wakes one that checks its own
// word again), which is why a sleeping lock is safe to destroy right after the last leave.
int* futexWord(std::atomic<int>& state) {
    return reinterpret_cast<int*>(&state);
}

void sleepWhile(std::atomic<int>& state, int value) {
    syscall(SYS_futex, futexWord(state), FUTEX_WAIT_PRIVATE, value, nullptr, nullptr, 0);
}

void wakeOneSleeper(std::atomic<int>& state) {
    syscall(SYS_futex, futexWord(state), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

}  // namespace

static_assert(sizeof(std::atomic<int>) == sizeof(int) && std::atomic<int>::is_always_lock_free,
              "the futex sleeps on the state word itself");

CriticalSection::CriticalSection(unsigned int spinCount)
    : mState(FREE), mOwner(nullptr), mRecursion(0), mSpinCount(spinCount) {}

CriticalSection::~CriticalSection() = default;

void CriticalSection::waitAndTake() {
    for (unsigned int i = 0; i < mSpinCount; ++i) {
        // Only try when it looks free, so spinning does not hammer the state's cache line.
        int expected = FREE;
        if (mState.load(std::memory_order_relaxed) == FREE &&
            mState.compare_exchange_weak(expected, HELD, std::memory_order_acquire, std::memory_order_relaxed)) {
            return;
        }
        cpuRelax();
    }
    // From here the state says "sleepers" whenever this thread may sleep, and a thread that
    // takes the section this way keeps saying so: it cannot know whether others still sleep.
    while (mState.exchange(HELD_WITH_SLEEPERS, std::memory_order_acquire) != FREE) {
        sleepWhile(mState, HELD_WITH_SLEEPERS);
    }
}

void CriticalSection::wakeOne() {
    wakeOneSleeper(mState);
}

}  // namespace Platform
}  // namespace Common
}  // namespace VESK
