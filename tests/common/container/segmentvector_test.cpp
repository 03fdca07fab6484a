/*
 * Drives a segmented vector through a counting allocator and checks when segments are allocated,
 * that entries stay put as it grows, and what clearing gives back. Tracked keeps a global tally of
 * live objects, which the fixture resets before each test, and the fixture picks segment blocks
 * out of the allocator's history by their size. The vector is destroyed before the last checks
 * when a test wants to see that no entry or block remains.
 */
#include "support/countingallocator.h"
#include "support/testsupport.h"

#include <vesk/common/container/segmentvector.h>
#include <vesk/common/utility/basicstring.h>

#include <gtest/gtest.h>

using namespace VESK::Common;
using VeskTest::CountingAllocator;

namespace {

int gLive = 0;

// Counts the entries alive, so that clear() can be seen to destroy each exactly once.
struct Tracked {
    Tracked() : value(-1) { ++gLive; }
    explicit Tracked(int v) : value(v) { ++gLive; }
    Tracked(Tracked const& other) : value(other.value) { ++gLive; }
    Tracked& operator=(Tracked const&) = default;
    ~Tracked() { --gLive; }
    int value;
};

struct SegmentVectorFixture : ::testing::Test {
    // counting has to be declared ahead of allocator: members are initialised in declaration
    // order, and the shared pointer is built from the raw one.
    SegmentVectorFixture() : counting(new CountingAllocator()), allocator(counting) { gLive = 0; }
    CountingAllocator* counting;
    SharedPtr<Memory::Allocator> allocator;

    // Blocks of exactly one segment's size: the segment list's own storage is not counted.
    size_t segmentAllocations(unsigned int segmentBytes) {
        size_t n = 0;
        for (unsigned int size : counting->mAllocSizes) {
            n += size == segmentBytes ? 1 : 0;
        }
        return n;
    }
};

}  // namespace

TEST_F(SegmentVectorFixture, GrowsBySegmentsWithoutMovingEntries) {
    unsigned int const segmentBytes = 1024 * sizeof(Tracked);
    Container::SegmentVector<Tracked> vector(allocator);
    EXPECT_EQ(0u, segmentAllocations(segmentBytes));
    for (int i = 0; i < 1024; ++i) {
        vector.push_back(Tracked(i));
    }
    EXPECT_EQ(1u, segmentAllocations(segmentBytes));
    Tracked* first = &vector[0];
    // Index 1024 is the first that does not fit in the 1024-entry segment, so this push must
    // allocate a second one and leave the first where it is.
    vector.push_back(Tracked(1024));
    EXPECT_EQ(2u, segmentAllocations(segmentBytes));
    EXPECT_EQ(first, &vector[0]);
    for (uint32_t i = 0; i < vector.size(); ++i) {
        ASSERT_EQ(static_cast<int>(i), vector[i].value);
    }
    EXPECT_EQ(1025, gLive);
}

TEST_F(SegmentVectorFixture, ClearDestroysEveryEntryAndFreesEverySegment) {
    unsigned int const segmentBytes = 1024 * sizeof(Tracked);
    {
        Container::SegmentVector<Tracked> vector(allocator);
        for (int i = 0; i < 2048; ++i) {
            vector.push_back(Tracked(i));
        }
        EXPECT_EQ(2048, gLive);
        vector.clear();
        EXPECT_EQ(0, gLive);
        EXPECT_EQ(0u, vector.size());
        EXPECT_EQ(1u, counting->liveBlocks());  // only the segment list's own storage

        vector.push_back(Tracked(7));
        // The history keeps freed blocks too: two segments for the 2048 entries, plus a new one
        // because clear() gave both back.
        EXPECT_EQ(3u, segmentAllocations(segmentBytes));
        EXPECT_EQ(7, vector[0].value);
    }
    EXPECT_EQ(0, gLive);
    EXPECT_EQ(0u, counting->liveBlocks());
}

TEST_F(SegmentVectorFixture, SmallSegmentsKeepStringTextsInPlace) {
    Container::SegmentVector<BasicString<char>, 2> names(allocator);
    names.push_back("alpha");
    // Ten names at two per segment need five segments; the saved pointer shows whether that growth
    // disturbed the first text.
    char const* text = names[0].getCString();
    for (int i = 0; i < 9; ++i) {
        names.push_back("name");
    }
    EXPECT_EQ(text, names[0].getCString());
    EXPECT_EQ(BasicString<char>("alpha"), names[0]);
    EXPECT_EQ(BasicString<char>("name"), names[9]);
}

TEST_F(SegmentVectorFixture, IndexAtSizeAssertsAndYieldsAScratchEntry) {
    Container::SegmentVector<Tracked> vector(allocator);
    vector.push_back(Tracked(3));
    Tracked& outside = vector[1];
    EXPECT_EQ("index < mSize\nError Message: index out of range", VeskTest::takeSingleAssertion());
    // The failed assertion does not stop the call, and -1 is the value a default-constructed
    // Tracked has.
    EXPECT_EQ(-1, outside.value);
    EXPECT_NE(&vector[0], &outside);
}
