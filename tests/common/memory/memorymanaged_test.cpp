/*
 * Tests how objects and containers take memory from a chosen allocator and give it back. Objects
 * made with new (allocator) keep a reference to that allocator, so a plain delete returns the
 * memory to the right place and the allocator lives until then. The second half covers the
 * adapters that let containers use such allocators, holding it by shared pointer, by raw pointer
 * or through a static getter, and then the growth of the vector built on them. A counting
 * allocator serves as witness through its reference count, live blocks and recorded sizes and
 * frees.
 */
#include "support/countingallocator.h"
#include "support/testsupport.h"

#include <vesk/common/container/list.h>
#include <vesk/common/container/vector.h>
#include <vesk/common/library.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/memory/stlallocator.h>

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <string>

using namespace VESK::Common;
using VeskTest::CountingAllocator;

namespace {

// Reports its destruction through an optional counter that belongs to the test, so the counter can
// still be read once the object is gone.
struct Managed : Memory::MemoryManaged {
    explicit Managed(int v, int* destroyed = nullptr) : value(v), destroyedCount(destroyed) {}
    ~Managed() override {
        if (destroyedCount != nullptr) {
            ++*destroyedCount;
        }
    }
    int value;
    int* destroyedCount;
};

struct Throwing : Memory::MemoryManaged {
    Throwing() { throw 42; }
};

}  // namespace

TEST(MemoryManaged, ObjectGoesBackToTheAllocatorThatMadeIt) {
    CountingAllocator* counting = new CountingAllocator();
    SharedPtr<Memory::Allocator> allocator(counting);
    int destroyed = 0;
    Managed* object = new (allocator) Managed(7, &destroyed);
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(counting, object->getAllocator());
    // Two holders: the local shared pointer and the object itself. The object's reference is what
    // lets delete find the allocator later.
    EXPECT_EQ(2, counting->getReferenceCount());
    EXPECT_EQ(7, object->value);
    Memory::MemoryManaged* base = object;
    // Deleting through the base type relies on the virtual destructor, and the address handed back
    // must still be that of the whole object.
    delete base;
    EXPECT_EQ(1, destroyed);
    ASSERT_EQ(1u, counting->mFreed.size());
    EXPECT_EQ(static_cast<void*>(object), counting->mFreed[0]);
    EXPECT_EQ(1, counting->getReferenceCount());
}

TEST(MemoryManaged, AllocatorOutlivesTheReturnOfItsLastObject) {
    std::atomic<int> allocatorsDestroyed(0);
    CountingAllocator* counting = new CountingAllocator(&allocatorsDestroyed);
    Managed* object;
    {
        SharedPtr<Memory::Allocator> allocator(counting);
        object = new (allocator) Managed(1);
    }
    // The local shared pointer is gone, so the object's own reference is the last one that keeps
    // the allocator alive.
    EXPECT_EQ(0, allocatorsDestroyed.load());
    EXPECT_EQ(1, counting->getReferenceCount());
    delete object;  // frees into the allocator, then the allocator goes
    // counting dangles from here on, which is why the check reads a counter that lives outside the
    // allocator.
    EXPECT_EQ(1, allocatorsDestroyed.load());
}

TEST(MemoryManaged, StackObjectsAndFailedAllocationsTouchNoAllocator) {
    Managed onStack(3);
    EXPECT_EQ(nullptr, onStack.getAllocator());
    Managed copy(onStack);
    EXPECT_EQ(nullptr, copy.getAllocator());

    CountingAllocator* counting = new CountingAllocator();
    SharedPtr<Memory::Allocator> allocator(counting);
    counting->mFailNext = true;
    int destroyed = 0;
    // When the allocation fails, the new expression yields null and the constructor is not run.
    EXPECT_EQ(nullptr, new (allocator) Managed(1, &destroyed));
    // A failed allocation must not leave a reference behind, or the allocator would never be
    // destroyed.
    EXPECT_EQ(1, counting->getReferenceCount());
    EXPECT_EQ(nullptr, new (SharedPtr<Memory::Allocator>()) Managed(1));
}

TEST(MemoryManaged, ConstructorThatThrowsReturnsTheMemory) {
    CountingAllocator* counting = new CountingAllocator();
    SharedPtr<Memory::Allocator> allocator(counting);
    // When a constructor throws, the language calls the operator delete that matches the placement
    // new, and this has to return both the block and the reference to the allocator.
    EXPECT_THROW(new (allocator) Throwing(), int);
    EXPECT_EQ(0u, counting->liveBlocks());
    EXPECT_EQ(1, counting->getReferenceCount());
}

TEST(STLAllocator, NullBlocksAndOverflowingCounts) {
    CountingAllocator* counting = new CountingAllocator();
    SharedPtr<Memory::Allocator> allocator(counting);
    Memory::STLAllocator<double> stl(allocator);
    stl.deallocate(nullptr, 3);
    EXPECT_TRUE(counting->mFreed.empty());
    // The count is about 2^30 and a double takes 8 bytes, so the product is about 2^33 and does
    // not fit in 32 bits. It has to be refused instead of wrapping to a smaller size.
    EXPECT_THROW(stl.allocate(std::numeric_limits<unsigned int>::max() / 4), std::bad_alloc);
    Memory::STLAllocator<int> other(stl);
    EXPECT_TRUE(stl == other);
    // The three holders are allocator, stl and other: each copy of this adapter keeps its own
    // reference.
    EXPECT_EQ(3, counting->getReferenceCount());
}

namespace {

// State shared with the static adapter, which holds no allocator itself. The test fills and
// empties it to stand for a started and a stopped library.
SharedPtr<Memory::Allocator> gStaticSource;
SharedPtr<Memory::Allocator> const& getStaticSource() {
    return gStaticSource;
}

// One body for every way a container allocator reaches its allocator: blocks of n elements
// come from that allocator and go back to it, and a failing allocator throws std::bad_alloc.
template <class Alloc>
void checkTakesAndReturnsThrough(Alloc stl, CountingAllocator& counting) {
    // The count before is taken as a baseline, not assumed to be zero: the last caller still has a
    // block of its own live at this point.
    size_t const liveBefore = counting.liveBlocks();
    short* block = stl.allocate(3);
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(3 * sizeof(short), counting.mAllocSizes.back());
    stl.deallocate(block, 3);
    EXPECT_EQ(liveBefore, counting.liveBlocks());
    EXPECT_TRUE(counting.mForeignFrees.empty());
    counting.mFailNext = true;
    EXPECT_THROW(stl.allocate(1), std::bad_alloc);
}

}  // namespace

TEST(STLAllocator, EverySourceTakesAndReturnsThroughItsAllocator) {
    CountingAllocator* counting = new CountingAllocator();
    SharedPtr<Memory::Allocator> allocator(counting);

    checkTakesAndReturnsThrough(Memory::STLAllocator<short>(allocator), *counting);
    checkTakesAndReturnsThrough(Memory::PlainSTLAllocator<short>(counting), *counting);
    // Without an allocator: std::bad_alloc, and no assertion from the holding sources.
    EXPECT_THROW(Memory::STLAllocator<short>(SharedPtr<Memory::Allocator>()).allocate(1), std::bad_alloc);
    EXPECT_THROW(Memory::PlainSTLAllocator<short>(nullptr).allocate(1), std::bad_alloc);
    EXPECT_TRUE(VeskTest::takeAssertions().empty());
    // Adapters for different element types can be compared, and they differ when their allocators
    // differ.
    EXPECT_FALSE(Memory::PlainSTLAllocator<short>(counting) == Memory::PlainSTLAllocator<int>(nullptr));

    // The static source asks its getter on every call, and reports a missing allocator.
    typedef Memory::StaticSTLAllocator<short, &getStaticSource> Static;
    gStaticSource = allocator;
    short* block = Static().allocate(2);
    // The block from the line above is deliberately still live while the source is empty. It can
    // go back only after the source is set again, because the getter is asked on each call.
    gStaticSource = SharedPtr<Memory::Allocator>();
    EXPECT_THROW(Static().allocate(1), std::bad_alloc);
    EXPECT_EQ("!allocator.isNull()\nError Message: The common library is not started: no allocator to take memory from",
              VeskTest::takeSingleAssertion());
    gStaticSource = allocator;
    checkTakesAndReturnsThrough(Static(), *counting);
    Static().deallocate(block, 2);
    // Without this the global would keep the allocator alive after the test ends.
    gStaticSource = SharedPtr<Memory::Allocator>();
    EXPECT_EQ(0u, counting->liveBlocks());
}

TEST(Containers, VectorGrowsByHalfAndListUsesItsAllocator) {
    CountingAllocator* counting = new CountingAllocator();
    SharedPtr<Memory::Allocator> allocator(counting);
    {
        Container::Vector<int> vector(allocator);
        vector.reserve(4);
        EXPECT_EQ(4u, vector.capacity());
        for (int i = 0; i < 5; ++i) {
            vector.push_back(i);
        }
        EXPECT_EQ(6u, vector.capacity());  // 4 + 4/2
        // The 5 elements held plus 10 new ones need 15, while growing by half would give just 9.
        vector.insert(vector.end(), 10, 0);
        EXPECT_EQ(15u, vector.capacity());  // the needed size beats 6 + 3

        Container::List<int> list(allocator);
        list.push_back(1);
        list.push_back(2);
        EXPECT_EQ(2u, list.size());
        // One block for the vector and one for each of the two list nodes make at least three. The
        // check allows for more, since the list may take blocks of its own.
        EXPECT_GT(counting->liveBlocks(), 2u);
    }
    EXPECT_EQ(0u, counting->liveBlocks());
}

TEST(Containers, VectorGrowthKeepsArgumentsThatLieInTheVector) {
    Container::Vector<std::string> vector(Library::getTempAlloc());
    vector.reserve(2);
    vector.push_back(std::string(40, 'a'));  // longer than the short-string buffer
    vector.push_back(std::string(40, 'b'));
    // Growth moves the elements to new storage, so the argument must be copied before the old
    // storage goes. The contents run a b, then a b a, then b a b a after the insert at the front.
    vector.push_back(vector[0]);  // full: the storage grows while the argument is read
    vector.insert(vector.begin(), vector[1]);
    // Inserting the vector into itself doubles the four elements to eight, so both the range and
    // the storage change while it is being read. Appending element 2, a b, then gives nine.
    vector.insert(vector.end(), vector.begin(), vector.end());
    vector.emplace_back(vector[2]);
    ASSERT_EQ(9u, vector.size());
    std::string const expected[] = {"b", "a", "b", "a", "b", "a", "b", "a", "b"};
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(std::string(40, expected[i][0]), vector[i]) << i;
    }
}
