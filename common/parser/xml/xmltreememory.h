#ifndef VESK_COMMON_PARSER_XML_XMLTREEMEMORY_H
#define VESK_COMMON_PARSER_XML_XMLTREEMEMORY_H

#include <vesk/common/memory/allocator.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Parser {
namespace XML {

/// The memory of one node tree: nodes, their attribute maps and child lists and copied
/// strings are cut from chunks taken from the builder's allocator, and all of it goes back
/// at once when the tree is deleted. A parsed document thus costs a handful of allocator
/// calls instead of several per element.
///
/// free() takes back only the block handed out last (a string copied and then dropped);
/// anything else returns with releaseAll. Made from the builder's allocator, owned through a
/// SharedPtr; not thread-safe (a tree serves one thread at a time).
class XMLTreeMemory final : public Memory::Allocator {
public:
    explicit XMLTreeMemory(SharedPtr<Memory::Allocator> const& parent);
    ~XMLTreeMemory() override;

    /// 8-byte aligned blocks; null when the parent has no memory. Inline: the parser asks
    /// for several blocks per element.
    void* alloc(unsigned int size) override {
        unsigned int aligned = (size == 0 ? 1 : size) + (ALIGNMENT - 1);
        aligned &= ~(ALIGNMENT - 1);
        if (aligned < size || static_cast<uintptr_t>(mEnd - mNext) < aligned) {
            return allocFromNewChunk(size);
        }
        mLastBlock = mNext;
        mNext += aligned;
        return mLastBlock;
    }
    void free(void* block) override;

    /// Keeps `other` (the memory of a tree grafted into this one) alive until releaseAll;
    /// false when there was no memory to record it.
    bool keepAlive(Memory::Allocator* other);
    /// Returns every chunk to the parent and lets go of the grafted trees' memory.
    void releaseAll();

    /// Every block starts at a multiple of this.
    static constexpr unsigned int ALIGNMENT = 8;

private:
    struct Chunk {
        Chunk* next;
    };
    struct Kept {
        Memory::Allocator* memory;
        Kept* next;
    };

    void* allocFromNewChunk(unsigned int size);

    SharedPtr<Memory::Allocator> mParent;
    Chunk* mChunks;
    char* mNext;  ///< free bytes of the current chunk, up to mEnd
    char* mEnd;
    void* mLastBlock;
    unsigned int mNextChunkSize;
    Kept* mKept;
};

}  // namespace XML
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif
