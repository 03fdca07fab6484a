#include "memory/scratchallocator.h"


#include <cstddef>

namespace VESK {
namespace Map {

namespace {

/// Bytes in front of every block: its size class, padded to keep 16-byte alignment.
constexpr unsigned int HEADER_BYTES = 16;
constexpr uint32_t LARGE_CLASS = 0xFFFFFFFFu;

uint32_t& classOf(void* block) { return *reinterpret_cast<uint32_t*>(static_cast<unsigned char*>(block) - HEADER_BYTES); }

/// A large block's header also holds the bytes it can take, and whether it served a
/// request since the last reset.
uint32_t& capacityOf(void* block) { return (&classOf(block))[1]; }
uint32_t& usedOf(void* block) { return (&classOf(block))[2]; }

}  // namespace

struct ScratchAllocator::Chunk {
    Chunk* mNext;
    uint32_t mBytes;  ///< as asked from the parent, this header included
    unsigned char mPadding[16 - sizeof(Chunk*) - sizeof(uint32_t)];
};

struct ScratchAllocator::LargeBlock {
    LargeBlock* mPrevious;
    LargeBlock* mNext;

    void* block() { return reinterpret_cast<unsigned char*>(this + 1) + HEADER_BYTES; }
    /// The bytes a large block takes from the parent besides its request.
    static constexpr unsigned int EXTRA = 2 * sizeof(void*) + HEADER_BYTES;

    static LargeBlock* of(void* block) {
        return reinterpret_cast<LargeBlock*>(static_cast<unsigned char*>(block) - HEADER_BYTES) - 1;
    }

    void unlinkFrom(LargeBlock*& list) {
        if (mPrevious != nullptr) {
            mPrevious->mNext = mNext;
        } else {
            list = mNext;
        }
        if (mNext != nullptr) {
            mNext->mPrevious = mPrevious;
        }
    }

    void pushOnto(LargeBlock*& list) {
        mPrevious = nullptr;
        mNext = list;
        if (list != nullptr) {
            list->mPrevious = this;
        }
        list = this;
    }
};

static_assert(sizeof(void*) <= 8, "chunk and large block links fit their 16 bytes");

ScratchAllocator::ScratchAllocator(Common::SharedPtr<Common::Memory::Allocator> const& parent)
    : Allocator("Scratch"),
      mParent(parent),
      mFreeLists(),
      mChunks(nullptr),
      mChunkBytes(0),
      mCurrent(nullptr),
      mBump(nullptr),
      mEnd(nullptr),
      mLarge(nullptr),
      mSpare(nullptr),
      mBlocksInUse(0) {}

ScratchAllocator::~ScratchAllocator() {
    releaseLargeBlocks(mLarge);
    releaseLargeBlocks(mSpare);
    releaseChunks();
}

void* ScratchAllocator::alloc(unsigned int size) {
    if (size > LARGEST_SMALL_BLOCK) {
        return allocLarge(size);
    }
    // The smallest class whose blocks, 16 << class bytes, hold `size`: the bit length of
    // size - 1 beyond the 4 bits of the smallest block.
    unsigned int const sizeClass =
        size <= 16 ? 0u : static_cast<unsigned int>(32 - __builtin_clz(size - 1u)) - 4u;
    void* block = mFreeLists[sizeClass];
    if (block != nullptr) {
        mFreeLists[sizeClass] = *static_cast<void**>(block);
    } else {
        block = carve(sizeClass);
        if (block == nullptr) {
            return nullptr;
        }
        classOf(block) = sizeClass;
    }
    ++mBlocksInUse;
    return block;
}

void* ScratchAllocator::carve(unsigned int sizeClass) {
    static_assert(sizeof(Chunk) == 16, "a chunk's header keeps its blocks 16-byte aligned");
    std::size_t const slot = HEADER_BYTES + (16u << sizeClass);
    if (mCurrent == nullptr || static_cast<std::size_t>(mEnd - mBump) < slot) {
        Chunk* next = mCurrent != nullptr ? mCurrent->mNext : mChunks;
        if (next == nullptr) {
            uint32_t const bytes = nextChunkBytes();
            next = static_cast<Chunk*>(mParent->alloc(bytes));
            if (next == nullptr) {
                return nullptr;
            }
            next->mNext = nullptr;
            next->mBytes = bytes;
            mChunkBytes += bytes;
            if (mCurrent != nullptr) {
                mCurrent->mNext = next;
            } else {
                mChunks = next;
            }
        }
        mCurrent = next;
        mBump = reinterpret_cast<unsigned char*>(next) + sizeof(Chunk);
        mEnd = reinterpret_cast<unsigned char*>(next) + next->mBytes;
    }
    void* block = mBump + HEADER_BYTES;
    mBump += slot;
    return block;
}

uint32_t ScratchAllocator::nextChunkBytes() const {
    uint64_t bytes = mChunkBytes / CHUNK_GROWTH_DIVISOR / CHUNK_BYTES * CHUNK_BYTES;
    if (bytes < CHUNK_BYTES) {
        bytes = CHUNK_BYTES;
    }
    return static_cast<uint32_t>(bytes < LARGEST_CHUNK_BYTES ? bytes : LARGEST_CHUNK_BYTES);
}

void* ScratchAllocator::allocLarge(unsigned int size) {
    // The kept block that fits best, unless even that one is more than twice the request:
    // so what stays between tasks is at most twice what the last task asked for.
    LargeBlock* best = nullptr;
    for (LargeBlock* spare = mSpare; spare != nullptr; spare = spare->mNext) {
        uint32_t const capacity = capacityOf(spare->block());
        if (capacity >= size && capacity / 2 <= size && (best == nullptr || capacity < capacityOf(best->block()))) {
            best = spare;
        }
    }
    if (best != nullptr) {
        best->unlinkFrom(mSpare);
    } else {
        // Nothing kept fits: the kept blocks this task has not used go back first, so that
        // they are not held beside the new one.
        releaseUnusedLargeBlocks();
        if (size > 0xFFFFFFFFu - LargeBlock::EXTRA) {
            return nullptr;
        }
        best = static_cast<LargeBlock*>(mParent->alloc(size + LargeBlock::EXTRA));
        if (best == nullptr) {
            return nullptr;
        }
        classOf(best->block()) = LARGE_CLASS;
        capacityOf(best->block()) = size;
    }
    usedOf(best->block()) = 1;
    best->pushOnto(mLarge);
    ++mBlocksInUse;
    return best->block();
}

void ScratchAllocator::free(void* block) {
    if (block == nullptr) {
        return;
    }
    --mBlocksInUse;
    uint32_t const sizeClass = classOf(block);
    if (sizeClass != LARGE_CLASS) {
        *static_cast<void**>(block) = mFreeLists[sizeClass];
        mFreeLists[sizeClass] = block;
        return;
    }
    // Kept for the next request: a vector that grows frees the block it outgrew, and the
    // next task asks for much the same sizes again.
    LargeBlock* large = LargeBlock::of(block);
    large->unlinkFrom(mLarge);
    large->pushOnto(mSpare);
}

void ScratchAllocator::reset() {
    // Kept blocks that served no request since the last reset go back; those the task used
    // are kept for the next one, unused so far.
    releaseUnusedLargeBlocks();
    while (mLarge != nullptr) {
        LargeBlock* large = mLarge;
        large->unlinkFrom(mLarge);
        large->pushOnto(mSpare);
    }
    for (LargeBlock* spare = mSpare; spare != nullptr; spare = spare->mNext) {
        usedOf(spare->block()) = 0;
    }
    for (void*& list : mFreeLists) {
        list = nullptr;
    }
    mCurrent = nullptr;
    mBump = nullptr;
    mEnd = nullptr;
    mBlocksInUse = 0;
}

uint64_t ScratchAllocator::releaseUnusedMemory() {
    if (mBlocksInUse != 0) {
        return 0;
    }
    uint64_t released = mChunkBytes;
    for (LargeBlock* spare = mSpare; spare != nullptr; spare = spare->mNext) {
        released += capacityOf(spare->block()) + LargeBlock::EXTRA;
    }
    reset();
    releaseLargeBlocks(mSpare);
    releaseChunks();
    return released;
}

void ScratchAllocator::releaseUnusedLargeBlocks() {
    LargeBlock* spare = mSpare;
    while (spare != nullptr) {
        LargeBlock* next = spare->mNext;
        if (usedOf(spare->block()) == 0) {
            spare->unlinkFrom(mSpare);
            mParent->free(spare);
        }
        spare = next;
    }
}

void ScratchAllocator::releaseLargeBlocks(LargeBlock*& list) {
    while (list != nullptr) {
        LargeBlock* next = list->mNext;
        mParent->free(list);
        list = next;
    }
}

void ScratchAllocator::releaseChunks() {
    while (mChunks != nullptr) {
        Chunk* next = mChunks->mNext;
        mParent->free(mChunks);
        mChunks = next;
    }
    mChunkBytes = 0;
    mCurrent = nullptr;
    mBump = nullptr;
    mEnd = nullptr;
}

}  // namespace Map
}  // namespace VESK
