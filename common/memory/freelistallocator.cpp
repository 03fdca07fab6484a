#include <vesk/common/debug/assert.h>
#include <vesk/common/memory/freelistallocator.h>

#include <cstring>
#include <limits>

namespace VESK {
namespace Common {
namespace Memory {

// Chunk layout: this header, padding to dataOffset, then blockCount slots of `stride` bytes.
// A slot is a pointer-sized header word (the chunk's address) followed by the block.
struct FreeListAllocator::Chunk {
    Chunk* next;
    uint32_t blockCount;  // slots in the chunk; used as a use counter by releaseUnusedMemory
    uint16_t sizeClass;
};

namespace {

constexpr unsigned int HEADER_BYTES = sizeof(uintptr_t);
// Large blocks keep 16 bytes in front so that they stay 16-byte aligned; the header word is
// the last 8 of them and holds 0.
constexpr unsigned int LARGE_PREFIX_BYTES = 16;

inline uintptr_t& headerOf(void* block) {
    return *reinterpret_cast<uintptr_t*>(static_cast<char*>(block) - HEADER_BYTES);
}

inline void*& nextFreeOf(void* block) {
    return *static_cast<void**>(block);
}

}  // namespace

FreeListAllocator::FreeListAllocator(SharedPtr<Allocator> const& parent)
    : Allocator("FreeList"), mChunks(nullptr), mParent(parent) {
    std::memset(mFreeLists, 0, sizeof(mFreeLists));
}

FreeListAllocator::~FreeListAllocator() {
    std::memset(mFreeLists, 0, sizeof(mFreeLists));
    Chunk* chunk = mChunks;
    mChunks = nullptr;
    while (chunk != nullptr) {
        Chunk* next = chunk->next;
        mParent->free(chunk);
        chunk = next;
    }
    mParent.reset();
}

void FreeListAllocator::slotGeometry(unsigned int sizeClass, unsigned int& stride, unsigned int& blockCount,
                                     unsigned int& dataOffset) {
    unsigned int blockBytes = sizeClass * 4;
    if (blockBytes < 4) {
        blockBytes = 4;
    }
    // Blocks that can hold four floats are 16-byte aligned, smaller ones 8-byte aligned.
    unsigned int alignment = blockBytes >= 16 ? 16 : 8;
    stride = (HEADER_BYTES + blockBytes + alignment - 1) / alignment * alignment;
    blockCount = CHUNK_BYTES / stride;
    // The chunk itself is 16-byte aligned; place the first block on the alignment.
    dataOffset = alignment == 16 ? 24 : 16;
}

bool FreeListAllocator::refill(unsigned int sizeClass) {
    unsigned int stride, blockCount, dataOffset;
    slotGeometry(sizeClass, stride, blockCount, dataOffset);
    unsigned int bytes = dataOffset + stride * blockCount;

    void* header = mParent.isNull() ? nullptr : mParent->alloc(bytes);
    VESK_ASSERT(header, "Cannot allocate memory block of size: " << bytes);
    if (header == nullptr) {
        return false;
    }
    Chunk* chunk = static_cast<Chunk*>(header);
    chunk->next = mChunks;
    chunk->blockCount = blockCount;
    chunk->sizeClass = static_cast<uint16_t>(sizeClass);
    mChunks = chunk;

    // Pushing in increasing address order makes the list hand out the highest address first.
    char* slot = reinterpret_cast<char*>(chunk) + dataOffset;
    for (unsigned int i = 0; i < blockCount; ++i, slot += stride) {
        void* block = slot + HEADER_BYTES;
        headerOf(block) = reinterpret_cast<uintptr_t>(chunk);
        nextFreeOf(block) = mFreeLists[sizeClass];
        mFreeLists[sizeClass] = block;
    }
    return true;
}

void* FreeListAllocator::alloc(unsigned int size) {
    unsigned int sizeClass = sizeClassOf(size);
    if (sizeClass >= CLASS_COUNT) {
        if (size > std::numeric_limits<unsigned int>::max() - LARGE_PREFIX_BYTES || mParent.isNull()) {
            return nullptr;
        }
        char* memory = static_cast<char*>(mParent->alloc(size + LARGE_PREFIX_BYTES));
        if (memory == nullptr) {
            return nullptr;
        }
        void* block = memory + LARGE_PREFIX_BYTES;
        headerOf(block) = 0;
        return block;
    }
    if (mFreeLists[sizeClass] == nullptr && !refill(sizeClass)) {
        return nullptr;
    }
    void* block = mFreeLists[sizeClass];
    mFreeLists[sizeClass] = nextFreeOf(block);
    return block;
}

void FreeListAllocator::free(void* block) {
    if (block == nullptr) {
        return;
    }
    uintptr_t header = headerOf(block);
    if (header == 0) {
        mParent->free(static_cast<char*>(block) - LARGE_PREFIX_BYTES);
        return;
    }
    unsigned int sizeClass = reinterpret_cast<Chunk*>(header)->sizeClass;
    nextFreeOf(block) = mFreeLists[sizeClass];
    mFreeLists[sizeClass] = block;
}

uint64_t FreeListAllocator::releaseUnusedMemory() {
    // 1. Count the free blocks off their chunks: a chunk's count becomes its blocks in use.
    for (unsigned int c = 1; c < CLASS_COUNT; ++c) {
        for (void* block = mFreeLists[c]; block != nullptr; block = nextFreeOf(block)) {
            --reinterpret_cast<Chunk*>(headerOf(block))->blockCount;
        }
    }
    // 2. Unlink the free blocks of chunks that have none in use.
    for (unsigned int c = 1; c < CLASS_COUNT; ++c) {
        void** link = &mFreeLists[c];
        while (*link != nullptr) {
            void* block = *link;
            if (reinterpret_cast<Chunk*>(headerOf(block))->blockCount == 0) {
                *link = nextFreeOf(block);
            } else {
                link = &nextFreeOf(block);
            }
        }
    }
    // 3. Give the empty chunks back and restore the counts of the others.
    uint64_t released = 0;
    Chunk** link = &mChunks;
    while (*link != nullptr) {
        Chunk* chunk = *link;
        unsigned int stride, blockCount, dataOffset;
        slotGeometry(chunk->sizeClass, stride, blockCount, dataOffset);
        if (chunk->blockCount != 0) {
            chunk->blockCount = blockCount;
            link = &chunk->next;
        } else {
            *link = chunk->next;
            mParent->free(chunk);
            released += dataOffset + static_cast<uint64_t>(stride) * blockCount;
        }
    }
    return released;
}

}  // namespace Memory
}  // namespace Common
}  // namespace VESK
