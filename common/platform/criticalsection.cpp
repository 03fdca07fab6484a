#include <vesk/common/platform/criticalsection.h>

#include <cstdio>
#include <cstdlib>

namespace VESK {
namespace Common {
namespace Platform {

namespace {

// pthread_self is unique among live threads and costs one register read; a thread-local's
// address would cost a TLS lookup call in a shared library.
inline void const* currentThreadToken() {
    return reinterpret_cast<void const*>(pthread_self());
}

inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

}  // namespace

CriticalSection::CriticalSection(unsigned int spinCount)
    : mOwner(nullptr), mRecursion(0), mSpinCount(spinCount) {
    pthread_mutex_init(&mMutex, nullptr);
}

CriticalSection::~CriticalSection() {
    pthread_mutex_destroy(&mMutex);
}

void CriticalSection::enter() {
    void const* self = currentThreadToken();
    if (mOwner.load(std::memory_order_relaxed) == self) {
        ++mRecursion;
        return;
    }
    bool acquired = false;
    for (unsigned int i = 0; i < mSpinCount; ++i) {
        // Only try the mutex when it looks free, so spinning does not hammer its cache line.
        if (mOwner.load(std::memory_order_relaxed) == nullptr && pthread_mutex_trylock(&mMutex) == 0) {
            acquired = true;
            break;
        }
        cpuRelax();
    }
    if (!acquired) {
        pthread_mutex_lock(&mMutex);
    }
    mOwner.store(self, std::memory_order_relaxed);
    mRecursion = 1;
}

bool CriticalSection::tryEnter() {
    void const* self = currentThreadToken();
    if (mOwner.load(std::memory_order_relaxed) == self) {
        ++mRecursion;
        return true;
    }
    if (pthread_mutex_trylock(&mMutex) != 0) {
        return false;
    }
    mOwner.store(self, std::memory_order_relaxed);
    mRecursion = 1;
    return true;
}

void CriticalSection::leave() {
    if (mOwner.load(std::memory_order_relaxed) != currentThreadToken()) {
        // Leaving a section one does not hold is a programming error; ignoring it keeps the
        // owner's state intact.
        return;
    }
    if (--mRecursion == 0) {
        mOwner.store(nullptr, std::memory_order_relaxed);
        pthread_mutex_unlock(&mMutex);
    }
}

bool CriticalSection::isOwnedByCaller() const {
    return mOwner.load(std::memory_order_relaxed) == currentThreadToken();
}

}  // namespace Platform
}  // namespace Common
}  // namespace VESK
