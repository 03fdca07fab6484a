#include <vesk/common/debug/assert.h>
#include <vesk/common/memory/freelistallocator.h>

#include <cstring>
#include <limits>

// Under AddressSanitizer the blocks a chunk holds are poisoned while they are free and
// unpoisoned only for the bytes asked for, so the sanitizer builds catch use after free and
// overruns inside pooled memory, which it would otherwise see as one large live chunk.
#if defined(__SANITIZE_ADDRESS__)
#define VESK_FREELIST_POISONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VESK_FREELIST_POISONS 1
#endif
#endif
#ifdef VESK_FREELIST_POISONS
#include <sanitizer/asan_interface.h>
#define VESK_POISON(address, bytes) ASAN_POISON_MEMORY_REGION((address), (bytes))
#define VESK_UNPOISON(address, bytes) ASAN_UNPOISON_MEMORY_REGION((address), (bytes))
#else
#define VESK_POISON(address, bytes) ((void)(address), (void)(bytes))
#define VESK_UNPOISON(address, bytes) ((void)(address), (void)(bytes))
#endif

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

// A free block's first word links it to the next free block of its class. The word is
// poisoned with the rest of the free block and opened only while it is read or written.
inline void* nextFreeOf(void* block) {
    VESK_UNPOISON(block, sizeof(void*));
    void* next = *static_cast<void**>(block);
    VESK_POISON(block, sizeof(void*));
    return next;
}

inline void setNextFree(void* block, void* next) {
    VESK_UNPOISON(block, sizeof(void*));
    *static_cast<void**>(block) = next;
    VESK_POISON(block, sizeof(void*));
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
#ifdef VESK_FREELIST_POISONS
        unsigned int stride, blockCount, dataOffset;
        slotGeometry(chunk->sizeClass, stride, blockCount, dataOffset);
        VESK_UNPOISON(chunk, dataOffset + stride * blockCount);
#endif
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
        VESK_POISON(block, stride - HEADER_BYTES);
        setNextFree(block, mFreeLists[sizeClass]);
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
    VESK_UNPOISON(block, size);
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
#ifdef VESK_FREELIST_POISONS
    unsigned int stride, blockCount, dataOffset;
    slotGeometry(sizeClass, stride, blockCount, dataOffset);
    VESK_POISON(block, stride - HEADER_BYTES);
#endif
    setNextFree(block, mFreeLists[sizeClass]);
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
        void* kept = nullptr;  // last block kept in the list so far
        void* block = mFreeLists[c];
        while (block != nullptr) {
            void* next = nextFreeOf(block);
            if (reinterpret_cast<Chunk*>(headerOf(block))->blockCount != 0) {
                if (kept == nullptr) {
                    mFreeLists[c] = block;
                } else {
                    setNextFree(kept, block);
                }
                kept = block;
            }
            block = next;
        }
        if (kept == nullptr) {
            mFreeLists[c] = nullptr;
        } else {
            setNextFree(kept, nullptr);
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
            VESK_UNPOISON(chunk, dataOffset + stride * blockCount);
            mParent->free(chunk);
            released += dataOffset + static_cast<uint64_t>(stride) * blockCount;
        }
    }
    return released;
}

}  // namespace Memory
}  // namespace Common
}  // namespace VESK
