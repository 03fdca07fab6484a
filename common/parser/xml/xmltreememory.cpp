/*
 * Serves one tree's blocks by moving a pointer through chunks obtained from the parent allocator;
 * allocFromNewChunk takes over when the current chunk has too little room left. Two linked lists,
 * the chunks and the records of kept allocators, share the same storage, because the records are
 * themselves cut from the chunks. Hence releaseAll, which the destructor also runs, has to walk
 * the records before it frees the chunks.
 */
#include "parser/xml/xmltreememory.h"

#include <cstdint>

namespace VESK {
namespace Common {
namespace Parser {
namespace XML {

namespace {

constexpr unsigned int ALIGNMENT = XMLTreeMemory::ALIGNMENT;
constexpr unsigned int FIRST_CHUNK_BYTES = 2048;
constexpr unsigned int MAX_CHUNK_BYTES = 64 * 1024;
constexpr unsigned int HEADER_BYTES = (sizeof(void*) + ALIGNMENT - 1) / ALIGNMENT * ALIGNMENT;

inline unsigned int alignUp(unsigned int size) {
    return (size + ALIGNMENT - 1) & ~(ALIGNMENT - 1);
}

}  // namespace

XMLTreeMemory::XMLTreeMemory(SharedPtr<Memory::Allocator> const& parent)
    : Allocator("XMLTree"),
      mParent(parent),
      mChunks(nullptr),
      mNext(nullptr),
      mEnd(nullptr),
      mLastBlock(nullptr),
      mNextChunkSize(FIRST_CHUNK_BYTES),
      mKept(nullptr) {}

XMLTreeMemory::~XMLTreeMemory() {
    releaseAll();
}

void* XMLTreeMemory::allocFromNewChunk(unsigned int size) {
    // Keeps the rounding and the header from wrapping past 32 bits, which would turn a huge
    // request into a tiny chunk.
    if (size > 0xFFFFFFFFu - HEADER_BYTES - ALIGNMENT) {
        return nullptr;
    }
    unsigned int needed = HEADER_BYTES + alignUp(size == 0 ? 1 : size);
    // A block larger than a regular chunk gets a chunk of its own; the current chunk goes on
    // serving the small requests.
    bool dedicated = needed > mNextChunkSize;
    // With the first size of 2048, a request for 3000 bytes needs 8 + 3000 = 3008 and is
    // dedicated. mNext, mEnd and mLastBlock then stay as they were, so free() ignores that block.
    unsigned int chunkBytes = dedicated ? needed : mNextChunkSize;
    Chunk* chunk = static_cast<Chunk*>(mParent->alloc(chunkBytes));
    if (chunk == nullptr) {
        return nullptr;
    }
    chunk->next = mChunks;
    mChunks = chunk;
    char* block = reinterpret_cast<char*>(chunk) + HEADER_BYTES;
    if (!dedicated) {
        mNext = block + (needed - HEADER_BYTES);
        mEnd = reinterpret_cast<char*>(chunk) + chunkBytes;
        mLastBlock = block;
        // Sizes run 2048, 4096 and so on up to 65536, then stay there.
        if (mNextChunkSize < MAX_CHUNK_BYTES) {
            mNextChunkSize *= 2;
        }
    }
    return block;
}

void XMLTreeMemory::free(void* block) {
    if (block != nullptr && block == mLastBlock) {
        mNext = static_cast<char*>(block);
        // Only one step back is possible; a second free of the same block does nothing.
        mLastBlock = nullptr;
    }
}

bool XMLTreeMemory::keepAlive(Memory::Allocator* other) {
    if (other == nullptr) {
        return true;
    }
    Kept* kept = static_cast<Kept*>(alloc(sizeof(Kept)));
    if (kept == nullptr) {
        return false;
    }
    mLastBlock = nullptr;  // the record must survive until releaseAll
    // Taken only once the record exists, so a failed alloc leaves no reference behind.
    addReferenceTo(other);
    kept->memory = other;
    kept->next = mKept;
    mKept = kept;
    return true;
}

void XMLTreeMemory::releaseAll() {
    for (Kept* kept = mKept; kept != nullptr; kept = kept->next) {
        releaseReferenceTo(kept->memory);
    }
    mKept = nullptr;
    while (mChunks != nullptr) {
        Chunk* next = mChunks->next;
        mParent->free(mChunks);
        mChunks = next;
    }
    mNext = mEnd = nullptr;
    mLastBlock = nullptr;
    mNextChunkSize = FIRST_CHUNK_BYTES;
}

}  // namespace XML
}  // namespace Parser
}  // namespace Common
}  // namespace VESK
