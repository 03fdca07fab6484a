#ifndef VESK_MAP_MEMORY_SCRATCHALLOCATOR_H
#define VESK_MAP_MEMORY_SCRATCHALLOCATOR_H

#include <vesk/common/memory/allocator.h>
#include <vesk/map/api.h>
#include <vesk/common/memory/sharedptr.h>

#include <cstdint>

namespace VESK {
namespace Map {

/// Memory for the temporaries of one build task (octree, outlines, polygon sets, search
/// trees), named "Scratch": one thread at a time uses it without any lock, and reset()
/// takes back everything at once when the task is done.
///
/// Requests up to LARGEST_SMALL_BLOCK bytes get a block of the next power of two (at least
/// 16 bytes), carved from chunks: of CHUNK_BYTES at first, then growing with the chunk
/// bytes held (CHUNK_GROWTH_DIVISOR) up to LARGEST_CHUNK_BYTES; a freed block goes on its
/// size's free list and serves the next request of that size. Larger requests get a block
/// of their own from the parent; freed, it is kept and serves the next large request it
/// fits, as long as it is at most twice that request (when none fits, the kept blocks the
/// task has not used go back before a new one is taken). reset() keeps the chunks, and the
/// large blocks that served a request since the previous reset, for the next task, so that
/// a worker that runs many tasks asks the parent for memory only while its tasks still
/// grow, and the memory it asks for is not given back and touched anew (page by page) for
/// every task.
///
/// Every block is 16-byte aligned when the parent's blocks are, and carries a 16-byte
/// header. The chunks and large blocks come from the parent (the library's allocator
/// during a build), so the host's memory callback sees them; they go back at
/// releaseUnusedMemory() and destruction, and a kept large block also at the first reset()
/// after a task that did not use it.
///
/// Not thread-safe: ScratchAllocatorSet hands each one to one task at a time. Exported for
/// the library's tests only.
class VESKMAP_API ScratchAllocator : public Common::Memory::Allocator {
public:
    /// Bytes of the first chunks that small blocks are carved from, and of every chunk a
    /// multiple.
    static constexpr unsigned int CHUNK_BYTES = 256 * 1024;
    /// A new chunk is the chunk bytes already held divided by this, rounded down to a
    /// multiple of CHUNK_BYTES (at least CHUNK_BYTES, at most LARGEST_CHUNK_BYTES): a task
    /// whose temporaries grow to hundreds of megabytes holds them in tens of chunks instead
    /// of thousands. Each chunk is one request to the parent and, with the default
    /// allocator, one mapping of the system; giving a mapping back costs a system call and a
    /// TLB flush on every processor the process runs on, and thousands of them kept a
    /// cancelled build waiting long for its memory to go. A quarter leaves at most a fifth
    /// of the chunk bytes uncarved.
    static constexpr unsigned int CHUNK_GROWTH_DIVISOR = 4;
    /// The largest chunk: past it, more chunks save little, and the parent's 32-bit
    /// requests stay far from their limit.
    static constexpr unsigned int LARGEST_CHUNK_BYTES = 32 * 1024 * 1024;
    /// The largest request served from the chunks; a quarter of a chunk, so that a chunk
    /// is not left mostly unused when a large block does not fit its rest.
    static constexpr unsigned int LARGEST_SMALL_BLOCK = CHUNK_BYTES / 4;

    /// `parent` (not null) gives the chunks and large blocks; held counted for the whole life.
    explicit ScratchAllocator(Common::SharedPtr<Common::Memory::Allocator> const& parent);
    /// Gives every chunk and large block back to the parent; blocks still in use become invalid.
    ~ScratchAllocator() override;
    ScratchAllocator(ScratchAllocator const&) = delete;
    ScratchAllocator& operator=(ScratchAllocator const&) = delete;

    /// A block of at least `size` bytes (16 for 0), or null when the parent has no memory left.
    void* alloc(unsigned int size) override;
    /// Takes back a block of this allocator; null is ignored.
    void free(void* block) override;
    /// Makes every block given out so far invalid at once: the chunks are kept and carved
    /// anew from their start; the large blocks used since the previous reset are kept for
    /// the next requests, the other kept ones go back to the parent.
    void reset();
    /// Gives the chunks and the kept large blocks back to the parent when no block is in use
    /// (else nothing); returns the bytes released (as the parent counted them).
    uint64_t releaseUnusedMemory() override;

private:
    struct Chunk;
    struct LargeBlock;
    /// Number of power-of-two block sizes: 16, 32, ... LARGEST_SMALL_BLOCK.
    static constexpr unsigned int CLASS_COUNT = 13;
    static_assert((16u << (CLASS_COUNT - 1)) == LARGEST_SMALL_BLOCK, "the classes end at the largest small block");

    void* allocLarge(unsigned int size);
    /// The size of the next chunk to ask the parent for.
    uint32_t nextChunkBytes() const;
    /// Room for a block of class `sizeClass` at the bump pointer, moving to the next chunk
    /// (kept or new) when the current one is full; null when the parent has no memory left.
    void* carve(unsigned int sizeClass);
    /// Gives the kept large blocks that served no request since the last reset back to the parent.
    void releaseUnusedLargeBlocks();
    /// Gives every block of `list` back to the parent and empties it.
    void releaseLargeBlocks(LargeBlock*& list);
    void releaseChunks();

    Common::SharedPtr<Common::Memory::Allocator> mParent;
    void* mFreeLists[CLASS_COUNT];
    Chunk* mChunks;   ///< every chunk, in the order they were made
    uint64_t mChunkBytes;  ///< the bytes of all of them
    Chunk* mCurrent;  ///< the chunk being carved, or null before the first
    unsigned char* mBump;
    unsigned char* mEnd;
    LargeBlock* mLarge;  ///< large blocks in use, linked both ways
    LargeBlock* mSpare;  ///< large blocks kept for later requests, linked both ways
    uint64_t mBlocksInUse;
};

}  // namespace Map
}  // namespace VESK

#endif
