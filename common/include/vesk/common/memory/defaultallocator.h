#ifndef VESK_COMMON_MEMORY_DEFAULTALLOCATOR_H
#define VESK_COMMON_MEMORY_DEFAULTALLOCATOR_H

#include <vesk/common/memory/allocator.h>

namespace VESK {
namespace Common {
namespace Memory {

/// The run-time heap as an allocator, named "Default". Not thread-safe by itself; the
/// library uses it as ThreadSafeAllocWrapper<DefaultAllocator, 4000>.
/// alloc throws Memory::OutOfMemoryException ("No Memory available") when the heap is empty.
class VESKCOMMON_API DefaultAllocator : public Allocator {
public:
    DefaultAllocator();
    ~DefaultAllocator() override;

    /// Asks the run-time heap to give its free pages back to the system, which it otherwise
    /// keeps once a burst of large buffers is over. Answers 0: the heap does not tell how
    /// many bytes it gave back. It walks the whole heap, so call it after large frees only.
    /// The heap locks itself, so ThreadSafeAllocWrapper calls it without its own lock.
    uint64_t releaseUnusedMemory() override;
    /// The run-time heap serialises its own release: a wrapper need not hold other threads'
    /// allocations off while the release walks the heap.
    static constexpr bool RELEASE_LOCKS_ITSELF = true;
    void* alloc(unsigned int size) override;
    void free(void* block) override;
};

}  // namespace Memory
}  // namespace Common
}  // namespace VESK

#endif
