#include "memory/scratchallocator.h"
#include "memory/scratchallocatorset.h"
#include "support/countingallocator.h"

#include <vesk/common/memory/sharedptr.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

using VESK::Common::SharedPtr;
using VESK::Common::Memory::Allocator;
using VESK::Map::ScratchAllocator;
using VESK::Map::ScratchAllocatorSet;

namespace {

bool aligned16(void* block) { return reinterpret_cast<std::uintptr_t>(block) % 16 == 0; }

class ScratchAllocatorTest : public ::testing::Test {
protected:
    ScratchAllocatorTest() : mCounting(new VeskTest::CountingAllocator()), mParent(mCounting) {}

    VeskTest::CountingAllocator* mCounting;
    SharedPtr<Allocator> mParent;
};

}  // namespace

TEST_F(ScratchAllocatorTest, SmallBlocksShareOneChunkAndAFreedBlockServesItsSizeAgain) {
    {
        ScratchAllocator scratch(mParent);
        std::set<void*> seen;
        for (unsigned int size : {0u, 1u, 16u, 17u, 100u, 4096u, ScratchAllocator::LARGEST_SMALL_BLOCK}) {
            SCOPED_TRACE(size);
            void* block = scratch.alloc(size);
            ASSERT_NE(nullptr, block);
            EXPECT_TRUE(aligned16(block));
            EXPECT_TRUE(seen.insert(block).second);
            std::memset(block, 0xAB, size);  // the whole request is usable (ASan checks the chunk)
        }
        EXPECT_EQ(std::vector<unsigned int>{ScratchAllocator::CHUNK_BYTES}, mCounting->mAllocSizes);

        void* block = scratch.alloc(100);
        scratch.free(block);
        EXPECT_EQ(block, scratch.alloc(120));  // the same size class
        EXPECT_NE(block, scratch.alloc(100));
    }
    EXPECT_EQ(0u, mCounting->liveBlocks());
}

TEST_F(ScratchAllocatorTest, ChunksGrowWithWhatIsHeldAndAreCarvedWholeAgainAfterAReset) {
    // A task whose temporaries reach the largest chunk: 175 MiB in 29 chunks, where chunks of
    // one size would be 700 requests to the parent, and as many to give back.
    unsigned int const size = ScratchAllocator::LARGEST_SMALL_BLOCK;
    std::vector<unsigned int> const& asked = mCounting->mAllocSizes;
    ScratchAllocator scratch(mParent);
    uint32_t carved = 0;
    while (asked.size() < 30 && (asked.empty() || asked.back() < ScratchAllocator::LARGEST_CHUNK_BYTES)) {
        unsigned char* block = static_cast<unsigned char*>(scratch.alloc(size));
        ASSERT_NE(nullptr, block);
        block[0] = 1;
        block[size - 1] = 1;  // within its chunk (ASan checks the chunk's end)
        ++carved;
    }
    ASSERT_EQ(29u, asked.size());
    // Eight chunks hold 2 MiB, so the ninth is a quarter of that: 512 KiB.
    EXPECT_EQ(std::vector<unsigned int>(8, ScratchAllocator::CHUNK_BYTES),
              std::vector<unsigned int>(asked.begin(), asked.begin() + 8));
    EXPECT_EQ(2 * ScratchAllocator::CHUNK_BYTES, asked[8]);
    uint64_t carvedChunks = asked[0];
    for (std::size_t i = 1; i + 1 < asked.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(0u, asked[i] % ScratchAllocator::CHUNK_BYTES);
        EXPECT_LE(asked[i - 1], asked[i]);
        carvedChunks += asked[i];
    }
    // Each chunk was carved to within a block of its end before the next was asked for.
    EXPECT_GT(static_cast<uint64_t>(carved - 1) * size, carvedChunks * 9 / 10);

    // The next task carves every chunk to its own end before it would ask for more.
    scratch.reset();
    for (uint32_t i = 0; i < carved; ++i) {
        ASSERT_NE(nullptr, scratch.alloc(size));
    }
    EXPECT_EQ(29u, asked.size());
    scratch.reset();
    uint64_t const held = mCounting->liveBytes();
    EXPECT_EQ(held, scratch.releaseUnusedMemory());
    EXPECT_EQ(0u, mCounting->liveBlocks());
}

TEST_F(ScratchAllocatorTest, LargeBlocksComeFromTheParentAndAreKeptWhileTasksUseThem) {
    unsigned int const small = ScratchAllocator::LARGEST_SMALL_BLOCK;
    ScratchAllocator scratch(mParent);
    void* first = scratch.alloc(40);
    void* big = scratch.alloc(3 * small);
    ASSERT_NE(nullptr, big);
    EXPECT_TRUE(aligned16(big));
    std::memset(big, 0xCD, 3 * small);
    EXPECT_EQ(2u, mCounting->liveBlocks());
    scratch.free(big);
    EXPECT_EQ(2u, mCounting->liveBlocks());  // kept for the next large request

    // More than twice the request: a block of its own. Within twice: the kept one.
    void* other = scratch.alloc(small + 1);
    EXPECT_NE(big, other);
    EXPECT_EQ(3u, mCounting->liveBlocks());
    EXPECT_EQ(big, scratch.alloc(2 * small));
    std::memset(big, 0xEF, 2 * small);

    // A chunk's worth of small blocks needs a second chunk.
    for (unsigned int i = 0; i < ScratchAllocator::CHUNK_BYTES / 1024; ++i) {
        ASSERT_NE(nullptr, scratch.alloc(1000));
    }
    EXPECT_EQ(4u, mCounting->liveBlocks());

    // The task used both large blocks: the next one finds them, and asks the parent for
    // nothing while it asks for the same.
    scratch.reset();
    EXPECT_EQ(4u, mCounting->liveBlocks());
    EXPECT_EQ(first, scratch.alloc(40));  // carved anew from the first chunk's start
    EXPECT_EQ(other, scratch.alloc(small + 1));  // the best fit; the other is too large
    EXPECT_EQ(4u, mCounting->liveBlocks());

    // A task that leaves a kept block unused gives it back at its end.
    scratch.reset();
    EXPECT_EQ(3u, mCounting->liveBlocks());
    void* block = scratch.alloc(40);
    EXPECT_EQ(0u, scratch.releaseUnusedMemory());  // a block is in use
    scratch.free(block);
    uint64_t const held = mCounting->liveBytes();  // two chunks and the kept block
    EXPECT_EQ(held, scratch.releaseUnusedMemory());
    EXPECT_EQ(0u, mCounting->liveBlocks());
}

TEST_F(ScratchAllocatorTest, WhenNoKeptBlockFitsTheOnesTheTaskLeftUnusedGoBackFirst) {
    unsigned int const small = ScratchAllocator::LARGEST_SMALL_BLOCK;
    ScratchAllocator scratch(mParent);
    void* modest = scratch.alloc(small + 1);
    ASSERT_NE(nullptr, scratch.alloc(4 * small));
    scratch.reset();  // both kept for the next task
    EXPECT_EQ(2u, mCounting->liveBlocks());

    EXPECT_EQ(modest, scratch.alloc(small + 1));
    void* huge = scratch.alloc(10 * small);  // neither fits: the unused 4 * small block goes
    ASSERT_NE(nullptr, huge);
    EXPECT_EQ(2u, mCounting->liveBlocks());  // the modest block and the huge one
}

TEST_F(ScratchAllocatorTest, AParentWithoutMemoryGivesNull) {
    ScratchAllocator scratch(mParent);
    mCounting->mFailNext = true;
    EXPECT_EQ(nullptr, scratch.alloc(8));
    mCounting->mFailNext = true;
    EXPECT_EQ(nullptr, scratch.alloc(ScratchAllocator::LARGEST_SMALL_BLOCK + 1));
    EXPECT_NE(nullptr, scratch.alloc(8));
}

TEST_F(ScratchAllocatorTest, ASetLendsEachAllocatorOnceAndTheFallbackBeyond) {
    SharedPtr<Allocator> fallback(new VeskTest::CountingAllocator());
    ScratchAllocatorSet set(mParent, 2);
    void* firstBlock = nullptr;
    {
        ScratchAllocatorSet::Lease one(&set, fallback);
        ScratchAllocatorSet::Lease two(&set, fallback);
        ScratchAllocatorSet::Lease three(&set, fallback);
        EXPECT_STREQ("Scratch", one.get()->getName());
        EXPECT_STREQ("Scratch", two.get()->getName());
        EXPECT_NE(one.get().get(), two.get().get());
        EXPECT_EQ(fallback.get(), three.get().get());
        firstBlock = one.get()->alloc(64);
    }
    // Given back reset: the next borrower carves from the start again.
    ScratchAllocatorSet::Lease again(&set, fallback);
    EXPECT_EQ(firstBlock, again.get()->alloc(64));
    ScratchAllocatorSet::Lease none(nullptr, fallback);
    EXPECT_EQ(fallback.get(), none.get().get());
}

TEST_F(ScratchAllocatorTest, ASlotGivesItsMemoryBackOnlyWhileNotLent) {
    ScratchAllocatorSet set(mParent, 2);
    SharedPtr<Allocator> const none;
    size_t const own = mCounting->liveBlocks();  // the set's own objects
    {
        ScratchAllocatorSet::Lease lease(&set, none);
        lease.get()->free(lease.get()->alloc(64));
        // No block in use, but the holder may ask again at any moment: its chunk stays.
        EXPECT_EQ(0u, set.releaseUnusedMemory(0) + set.releaseUnusedMemory(1));
        EXPECT_EQ(own + 1, mCounting->liveBlocks());
    }
    EXPECT_EQ(own + 1, mCounting->liveBlocks());  // kept for the next lease
    EXPECT_EQ(ScratchAllocator::CHUNK_BYTES, set.releaseUnusedMemory(0) + set.releaseUnusedMemory(1));
    EXPECT_EQ(own, mCounting->liveBlocks());
    // Both are back in the set.
    ScratchAllocatorSet::Lease one(&set, none);
    ScratchAllocatorSet::Lease two(&set, none);
    EXPECT_STREQ("Scratch", one.get()->getName());
    EXPECT_STREQ("Scratch", two.get()->getName());
}

TEST_F(ScratchAllocatorTest, TheCurrentScratchIsTheThreadsInnermostLease) {
    ScratchAllocatorSet set(mParent, 1);
    SharedPtr<Allocator> fallback(new VeskTest::CountingAllocator());
    EXPECT_TRUE(ScratchAllocatorSet::Lease::current().isNull());
    {
        ScratchAllocatorSet::Lease outer(&set, fallback);
        EXPECT_EQ(outer.get().get(), ScratchAllocatorSet::Lease::current().get());
        {
            ScratchAllocatorSet::Lease inner(&set, fallback);  // the set is empty: the fallback
            EXPECT_EQ(fallback.get(), ScratchAllocatorSet::Lease::current().get());
            std::thread([] { EXPECT_TRUE(ScratchAllocatorSet::Lease::current().isNull()); }).join();
        }
        EXPECT_EQ(outer.get().get(), ScratchAllocatorSet::Lease::current().get());
    }
    EXPECT_TRUE(ScratchAllocatorSet::Lease::current().isNull());
}
