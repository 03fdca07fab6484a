#ifndef VESK_COMMON_MEMORY_THREADSAFEALLOCWRAPPER_H
#define VESK_COMMON_MEMORY_THREADSAFEALLOCWRAPPER_H

#include <vesk/common/memory/allocator.h>
#include <vesk/common/threading/spinlock.h>

#include <utility>

namespace VESK {
namespace Common {
namespace Memory {

/// Makes the allocator kind T thread-safe by running its allocate, free and release under a
/// recursive SpinLock with the given spin count. Keeps T's name. The library's global
/// allocator and its "FreeList" allocator are such wrappers (spin count 4000).
template <class T, unsigned int SpinCount = 4000>
class ThreadSafeAllocWrapper : public T {
public:
    /// Constructed with T's arguments.
    template <class... Args>
    explicit ThreadSafeAllocWrapper(Args&&... args) : T(std::forward<Args>(args)...), mLock(SpinCount) {}

    bool isThreadSafe() const override { return true; }

    uint64_t releaseUnusedMemory() override {
        Threading::SpinLockGuard guard(mLock);
        return T::releaseUnusedMemory();
    }
    void* alloc(unsigned int size) override {
        Threading::SpinLockGuard guard(mLock);
        return T::alloc(size);
    }
    void free(void* block) override {
        Threading::SpinLockGuard guard(mLock);
        T::free(block);
    }

private:
    Threading::SpinLock mLock;
};

}  // namespace Memory
}  // namespace Common
}  // namespace VESK

#endif
