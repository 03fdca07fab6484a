#include "memory/scratchallocator.h"


#include <cstddef>

namespace VESK {
namespace Map {

namespace {

/// Bytes in front of every block: its size class, padded to keep 16-byte alignment.
constexpr unsigned int HEADER_BYTES = 16;
constexpr uint32_t LARGE_CLASS = 0xFFFFFFFFu;

uint32_t& classOf(void* block) { return *reinterpret_cast<uint32_t*>(static_cast<unsigned char*>(block) - HEADER_BYTES); }

}  // namespace

struct ScratchAllocator::Chunk {
    Chunk* mNext;
    unsigned char mPadding[16 - sizeof(Chunk*)];
};

struct ScratchAllocator::LargeBlock {
    LargeBlock* mPrevious;
    LargeBlock* mNext;
};

static_assert(sizeof(void*) <= 8, "chunk and large block links fit their 16 bytes");

ScratchAllocator::ScratchAllocator(Common::SharedPtr<Common::Memory::Allocator> const& parent)
    : Allocator("Scratch"),
      mParent(parent),
      mFreeLists(),
      mChunks(nullptr),
      mCurrent(nullptr),
      mBump(nullptr),
      mEnd(nullptr),
      mLarge(nullptr),
      mBlocksInUse(0) {}

ScratchAllocator::~ScratchAllocator() {
    releaseLargeBlocks();
    releaseChunks();
}

void* ScratchAllocator::alloc(unsigned int size) {
    if (size > LARGEST_SMALL_BLOCK) {
        return allocLarge(size);
    }
    unsigned int sizeClass = 0;
    while ((16u << sizeClass) < size) {
        ++sizeClass;
    }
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
    std::size_t const slot = HEADER_BYTES + (16u << sizeClass);
    if (mCurrent == nullptr || static_cast<std::size_t>(mEnd - mBump) < slot) {
        Chunk* next = mCurrent != nullptr ? mCurrent->mNext : mChunks;
        if (next == nullptr) {
            next = static_cast<Chunk*>(mParent->alloc(CHUNK_BYTES));
            if (next == nullptr) {
                return nullptr;
            }
            next->mNext = nullptr;
            if (mCurrent != nullptr) {
                mCurrent->mNext = next;
            } else {
                mChunks = next;
            }
        }
        mCurrent = next;
        mBump = reinterpret_cast<unsigned char*>(next) + sizeof(Chunk);
        mEnd = reinterpret_cast<unsigned char*>(next) + CHUNK_BYTES;
    }
    void* block = mBump + HEADER_BYTES;
    mBump += slot;
    return block;
}

void* ScratchAllocator::allocLarge(unsigned int size) {
    unsigned int const extra = sizeof(LargeBlock) + HEADER_BYTES;
    if (size > 0xFFFFFFFFu - extra) {
        return nullptr;
    }
    LargeBlock* large = static_cast<LargeBlock*>(mParent->alloc(size + extra));
    if (large == nullptr) {
        return nullptr;
    }
    large->mPrevious = nullptr;
    large->mNext = mLarge;
    if (mLarge != nullptr) {
        mLarge->mPrevious = large;
    }
    mLarge = large;
    void* block = reinterpret_cast<unsigned char*>(large) + extra;
    classOf(block) = LARGE_CLASS;
    ++mBlocksInUse;
    return block;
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
    LargeBlock* large = reinterpret_cast<LargeBlock*>(static_cast<unsigned char*>(block) - HEADER_BYTES) - 1;
    if (large->mPrevious != nullptr) {
        large->mPrevious->mNext = large->mNext;
    } else {
        mLarge = large->mNext;
    }
    if (large->mNext != nullptr) {
        large->mNext->mPrevious = large->mPrevious;
    }
    mParent->free(large);
}

void ScratchAllocator::reset() {
    releaseLargeBlocks();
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
    uint64_t released = 0;
    for (Chunk* chunk = mChunks; chunk != nullptr; chunk = chunk->mNext) {
        released += CHUNK_BYTES;
    }
    reset();
    releaseChunks();
    return released;
}

void ScratchAllocator::releaseLargeBlocks() {
    while (mLarge != nullptr) {
        LargeBlock* next = mLarge->mNext;
        mParent->free(mLarge);
        mLarge = next;
    }
}

void ScratchAllocator::releaseChunks() {
    while (mChunks != nullptr) {
        Chunk* next = mChunks->mNext;
        mParent->free(mChunks);
        mChunks = next;
    }
    mCurrent = nullptr;
    mBump = nullptr;
    mEnd = nullptr;
}

}  // namespace Map
}  // namespace VESK
