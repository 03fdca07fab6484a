#ifndef VESK_COMMON_MEMORY_THREADSAFEALLOCWRAPPER_H
#define VESK_COMMON_MEMORY_THREADSAFEALLOCWRAPPER_H

#include <vesk/common/memory/allocator.h>
#include <vesk/common/threading/spinlock.h>

#include <type_traits>
#include <utility>

namespace VESK {
namespace Common {
namespace Memory {

namespace Detail {
/// Whether allocator kind T declares `static constexpr bool RELEASE_LOCKS_ITSELF = true`.
template <class T, class = void>
struct ReleaseLocksItself : std::false_type {};
template <class T>
struct ReleaseLocksItself<T, std::void_t<decltype(T::RELEASE_LOCKS_ITSELF)>>
    : std::integral_constant<bool, T::RELEASE_LOCKS_ITSELF> {};
}  // namespace Detail

/// Makes the allocator kind T thread-safe by running its allocate, free and release under a
/// recursive SpinLock with the given spin count. Keeps T's name. The library's global
/// allocator and its "FreeList" allocator are such wrappers (spin count 4000).
/// A T whose release serialises itself (`RELEASE_LOCKS_ITSELF`, as the run-time heap's) is
/// released without the lock, so that a long release does not hold up other threads'
/// allocations.
template <class T, unsigned int SpinCount = 4000>
class ThreadSafeAllocWrapper : public T {
public:
    /// Constructed with T's arguments.
    template <class... Args>
    explicit ThreadSafeAllocWrapper(Args&&... args) : T(std::forward<Args>(args)...), mLock(SpinCount) {}

    bool isThreadSafe() const override { return true; }

    uint64_t releaseUnusedMemory() override {
        if constexpr (Detail::ReleaseLocksItself<T>::value) {
            return T::releaseUnusedMemory();
        } else {
            Threading::SpinLockGuard guard(mLock);
            return T::releaseUnusedMemory();
        }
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
