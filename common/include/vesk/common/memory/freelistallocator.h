#ifndef VESK_COMMON_MEMORY_FREELISTALLOCATOR_H
#define VESK_COMMON_MEMORY_FREELISTALLOCATOR_H

#include <vesk/common/memory/allocator.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Memory {

/// Pools of small blocks in 16 KiB chunks over a parent allocator, named "FreeList".
///
/// A request of `size` bytes below 252 uses size class c = size / 4 + 1 (blocks of 4·c
/// bytes); each class keeps a list of free blocks, refilled one chunk at a time from the
/// parent and handed out last-in first-out, highest address first. Requests of 252 bytes or
/// more go to the parent directly. Allocation is one division and one list pop; freeing is a
/// list push; memory only goes back to the parent in releaseUnusedMemory and at destruction.
///
/// Every block is preceded by a pointer-sized header word (its chunk, or 0 for a large
/// block). Blocks are 8-byte aligned, and 16-byte aligned from 16 bytes on, provided the
/// parent hands out 16-byte aligned memory.
///
/// Not thread-safe; wrap it (ThreadSafeAllocWrapper) to share it between threads.
class VESKCOMMON_API FreeListAllocator : public Allocator {
public:
    static constexpr unsigned int CLASS_COUNT = 64;
    static constexpr unsigned int CHUNK_BYTES = 16384;

    /// parent: where chunks and large blocks come from; held counted for the whole life.
    explicit FreeListAllocator(SharedPtr<Allocator> const& parent);
    /// Gives every chunk back to the parent; blocks still in use become invalid.
    ~FreeListAllocator() override;

    uint64_t releaseUnusedMemory() override;
    void* alloc(unsigned int size) override;
    void free(void* block) override;

    /// Size class of a request (1..63 for small blocks, 64 or more for large ones).
    static unsigned int sizeClassOf(unsigned int size) { return size / 4 + 1; }

private:
    struct Chunk;

    bool refill(unsigned int sizeClass);
    static void slotGeometry(unsigned int sizeClass, unsigned int& stride, unsigned int& blockCount,
                             unsigned int& dataOffset);

    void* mFreeLists[CLASS_COUNT];
    Chunk* mChunks;
    SharedPtr<Allocator> mParent;
};

}  // namespace Memory
}  // namespace Common
}  // namespace VESK

#endif
