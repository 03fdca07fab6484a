/*
 * Tests a pooling allocator that cuts small blocks out of chunks taken from a parent allocator and
 * passes larger requests straight on. The fixture puts a counting allocator underneath, so the
 * tests judge the pool by what reaches the parent: how many requests, of what size, and how many
 * blocks are still live. Later tests run the pool under a thread-safe wrapper from four threads
 * and, in sanitizer builds, check that touching freed or unrequested bytes ends the process.
 */
#include "support/countingallocator.h"
#include "support/testsupport.h"

#include <vesk/common/library.h>
#include <vesk/common/memory/freelistallocator.h>
#include <vesk/common/memory/threadsafeallocwrapper.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

using namespace VESK::Common;
using VeskTest::CountingAllocator;

namespace {

// The raw parentObject is kept beside the shared pointer so that tests can read its counters. It
// stays valid because parent holds a reference for the fixture's whole life, even after a test
// resets freeList.
struct FreeListFixture : ::testing::Test {
    FreeListFixture() : parentObject(new CountingAllocator()), parent(parentObject) {
        freeList = SharedPtr<Memory::Allocator>(new Memory::FreeListAllocator(parent));
    }
    CountingAllocator* parentObject;
    SharedPtr<Memory::Allocator> parent;
    SharedPtr<Memory::Allocator> freeList;
};

uintptr_t address(void* p) { return reinterpret_cast<uintptr_t>(p); }

}  // namespace

TEST_F(FreeListFixture, SizeClassesAndLargeBlockThreshold) {
    // The class is size / 4 + 1, so zero bytes still get a real class: 4 / 4 + 1 = 2, 251 / 4 + 1
    // = 63. Size 252 would be class 64, and from there on requests bypass the pool.
    EXPECT_EQ(1u, Memory::FreeListAllocator::sizeClassOf(0));
    EXPECT_EQ(2u, Memory::FreeListAllocator::sizeClassOf(4));
    EXPECT_EQ(3u, Memory::FreeListAllocator::sizeClassOf(8));
    EXPECT_EQ(63u, Memory::FreeListAllocator::sizeClassOf(251));
    EXPECT_EQ(64u, Memory::FreeListAllocator::sizeClassOf(252));

    void* small = freeList->alloc(251);  // one chunk from the parent
    ASSERT_EQ(1u, parentObject->mAllocSizes.size());
    EXPECT_LE(parentObject->mAllocSizes[0], 16384u + 64u);
    void* large = freeList->alloc(252);  // straight to the parent with its header
    ASSERT_EQ(2u, parentObject->mAllocSizes.size());
    EXPECT_EQ(252u + 16u, parentObject->mAllocSizes[1]);
    EXPECT_EQ(0u, address(large) % 16);
    freeList->free(large);
    // The one block still live at the parent is the chunk that small lies in; the large block went
    // back at once.
    EXPECT_EQ(1u, parentObject->liveBlocks());
    freeList->free(small);
}

TEST_F(FreeListFixture, HandsOutHighestAddressFirstAndReusesLastFreed) {
    void* first = freeList->alloc(4);
    void* second = freeList->alloc(4);
    EXPECT_LT(address(second), address(first));
    EXPECT_EQ(16u, address(first) - address(second));  // 8 bytes of header, 8 of block
    freeList->free(first);
    // Freed blocks are reused last in, first out, so the next request of the same class gets
    // exactly the address just freed.
    EXPECT_EQ(first, freeList->alloc(4));
    freeList->free(first);
    freeList->free(second);
}

TEST_F(FreeListFixture, BlocksAreAlignedForTheirSize) {
    for (unsigned int size = 0; size < 252; size += 3) {
        void* block = freeList->alloc(size);
        ASSERT_NE(nullptr, block);
        // size / 4 * 4 + 4 is the byte size of the class's block. From 16 bytes on, 16-byte
        // alignment is expected, below that 8: size 9 gives a block of 12 and alignment 8, size 12
        // gives 16 and 16.
        unsigned int alignment = size / 4 * 4 + 4 >= 16 ? 16 : 8;
        EXPECT_EQ(0u, address(block) % alignment) << "size " << size;
        freeList->free(block);
    }
}

TEST_F(FreeListFixture, ReleaseUnusedMemoryReturnsOnlyEmptyChunks) {
    std::vector<void*> blocks;
    // Two chunks of class 2: the first chunk fills up, then the second one is started.
    for (int i = 0; i < 1100; ++i) {
        // At 16 bytes a block including its header, 1100 blocks need 17600 bytes: more than one
        // chunk of about 16 KiB holds, less than two.
        blocks.push_back(freeList->alloc(4));
    }
    ASSERT_EQ(2u, parentObject->liveBlocks());
    void* survivor = blocks.back();  // from the second chunk
    for (void* block : blocks) {
        if (block != survivor) {
            freeList->free(block);
        }
    }
    uint64_t released = freeList->releaseUnusedMemory();
    // The bounds fit one chunk. Returning both would exceed the upper one, and the survivor still
    // lies in the second.
    EXPECT_GT(released, 16000u);
    EXPECT_LE(released, 16384u + 32u);
    EXPECT_EQ(1u, parentObject->liveBlocks());
    // The surviving chunk's free blocks stay usable.
    void* again = freeList->alloc(4);
    EXPECT_EQ(1u, parentObject->liveBlocks());
    freeList->free(again);
    freeList->free(survivor);
}

TEST_F(FreeListFixture, DestructionReturnsEveryChunkAndReleasesTheParent) {
    for (unsigned int size = 0; size < 252; size += 8) {
        freeList->alloc(size);  // left in use on purpose
    }
    EXPECT_GT(parentObject->liveBlocks(), 0u);
    freeList.reset();
    EXPECT_EQ(0u, parentObject->liveBlocks());
    EXPECT_EQ(1, parentObject->getReferenceCount());
}

TEST_F(FreeListFixture, RefillFailureRaisesAssertionAndAnswersNull) {
    // The pool is still empty here, so the first alloc has to ask the parent and runs into the
    // failure.
    parentObject->mFailNext = true;
    EXPECT_EQ(nullptr, freeList->alloc(16));
    std::string text = VeskTest::takeSingleAssertion();
    // Only the start of the text is compared, which leaves the reported size open.
    EXPECT_EQ(0u, text.find("header\nError Message: Cannot allocate memory block of size: ")) << text;
    void* block = freeList->alloc(16);  // the parent answers again
    EXPECT_NE(nullptr, block);
    freeList->free(block);
}

TEST_F(FreeListFixture, NullIsIgnoredAndNamesAndThreadSafety) {
    freeList->free(nullptr);
    EXPECT_STREQ("FreeList", freeList->getName());
    EXPECT_FALSE(freeList->isThreadSafe());
    EXPECT_TRUE(freeList->isAvailable());
    EXPECT_TRUE(Library::getStringAlloc()->isThreadSafe());
    EXPECT_STREQ("FreeList", Library::getStringAlloc()->getName());
}

TEST(ThreadSafeFreeList, ManyThreadsAllocateAndFreeConcurrently) {
    SharedPtr<Memory::Allocator> parent(new CountingAllocator());
    SharedPtr<Memory::Allocator> shared(new Memory::ThreadSafeAllocWrapper<Memory::FreeListAllocator, 4000>(parent));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&shared, t] {
            std::vector<unsigned char*> blocks;
            for (int i = 0; i < 2000; ++i) {
                // Sizes run from 0 to 299, so the threads mix pooled blocks with large ones that
                // go to the parent (252 and up).
                unsigned int size = static_cast<unsigned int>((i * 7 + t) % 300);
                unsigned char* block = static_cast<unsigned char*>(shared->alloc(size));
                if (size > 0) {
                    block[0] = static_cast<unsigned char>(t);
                    // Writing the first and last byte touches both ends of the block. Size 0 is
                    // skipped because it has no byte to write.
                    block[size - 1] = static_cast<unsigned char>(t);
                }
                blocks.push_back(block);
                if (i % 3 == 0) {
                    // Freeing the oldest block on every third round mixes frees with allocations
                    // instead of leaving them all for the end.
                    shared->free(blocks.front());
                    blocks.erase(blocks.begin());
                }
            }
            for (unsigned char* block : blocks) {
                shared->free(block);
            }
        });
    }
    // The threads capture shared by reference, so they must be joined before it goes out of scope.
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_TRUE(shared->isThreadSafe());
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer build must see pooled blocks as separate: use after free and overruns past
// the bytes asked for are reported even though the chunk itself is live.
TEST(FreeListUnderAddressSanitizer, FreedAndUnrequestedBytesArePoisoned) {
    SharedPtr<Memory::Allocator> freeList(new Memory::FreeListAllocator(Library::getStringAlloc()));
    // volatile keeps the compiler from dropping the stores that the death tests depend on.
    volatile char* block = static_cast<char*>(freeList->alloc(24));
    block[23] = 1;
    // A request of 24 bytes gets a block of 28, so byte 24 lies inside the block but was not asked
    // for. The write runs in a child process, and the test itself goes on.
    EXPECT_DEATH(block[24] = 1, "");
    freeList->free(const_cast<char*>(block));
    EXPECT_DEATH(block[0] = 1, "");
}
#endif
