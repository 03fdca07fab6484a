#include "memory/scratchallocator.h"
#include "memory/scratchallocatorset.h"
#include "support/countingallocator.h"

#include <vesk/common/memory/sharedptr.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <thread>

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

TEST_F(ScratchAllocatorTest, LargeBlocksComeFromTheParentAndResetKeepsOnlyTheChunks) {
    ScratchAllocator scratch(mParent);
    void* first = scratch.alloc(40);
    unsigned int const large = ScratchAllocator::LARGEST_SMALL_BLOCK + 1;
    void* big = scratch.alloc(large);
    ASSERT_NE(nullptr, big);
    EXPECT_TRUE(aligned16(big));
    std::memset(big, 0xCD, large);
    EXPECT_EQ(2u, mCounting->liveBlocks());
    scratch.free(big);
    EXPECT_EQ(1u, mCounting->liveBlocks());

    // A chunk's worth of small blocks needs a second chunk; a large block is left in use.
    for (unsigned int i = 0; i < ScratchAllocator::CHUNK_BYTES / 1024; ++i) {
        ASSERT_NE(nullptr, scratch.alloc(1000));
    }
    ASSERT_NE(nullptr, scratch.alloc(large));
    EXPECT_EQ(3u, mCounting->liveBlocks());

    scratch.reset();
    EXPECT_EQ(2u, mCounting->liveBlocks());  // the chunks
    EXPECT_EQ(first, scratch.alloc(40));     // carved anew from the first chunk's start
    EXPECT_EQ(0u, scratch.releaseUnusedMemory());  // a block is in use
    scratch.free(first);
    EXPECT_EQ(2u * ScratchAllocator::CHUNK_BYTES, scratch.releaseUnusedMemory());
    EXPECT_EQ(0u, mCounting->liveBlocks());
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
