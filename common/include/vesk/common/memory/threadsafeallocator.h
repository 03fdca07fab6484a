#ifndef VESK_COMMON_MEMORY_THREADSAFEALLOCATOR_H
#define VESK_COMMON_MEMORY_THREADSAFEALLOCATOR_H

#include <vesk/common/memory/allocator.h>
#include <vesk/common/threading/spinlock.h>

namespace VESK {
namespace Common {
namespace Memory {

/// Wraps any other allocator, named "ThreadSafe": allocate, free and release run under a
/// SpinLock (spin count 4000). Holds the wrapped allocator for its whole life.
class VESKCOMMON_API ThreadSafeAllocator : public Allocator {
public:
    explicit ThreadSafeAllocator(SharedPtr<Allocator> const& wrapped);
    ~ThreadSafeAllocator() override;

    bool isAvailable() const override;
    bool isThreadSafe() const override;
    uint64_t releaseUnusedMemory() override;
    void* alloc(unsigned int size) override;
    /// Null is ignored.
    void free(void* block) override;

private:
    SharedPtr<Allocator> mWrapped;
    Threading::SpinLock mLock;
};

}  // namespace Memory
}  // namespace Common
}  // namespace VESK

#endif
