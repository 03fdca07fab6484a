/*
 * Tests a table that hands out integer IDs for its elements, holding either pointers or records by
 * value. Freed IDs form a last-in, first-out list that add and allocateID use up before they take
 * the next unused slot, and iteration visits the live IDs in ascending order. The fixture's
 * allocator counts blocks and can be told to fail, while Record counts its live copies in gLive,
 * so leaks and double destruction show. The last test runs random operations on a table and on a
 * simple model side by side.
 */
#include "support/countingallocator.h"
#include "support/kitexception.h"
#include "support/testsupport.h"

#include <vesk/common/container/idvector.h>
#include <vesk/common/memory/outofmemoryexception.h>

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

using namespace VESK::Common;
using Container::IDVector;
using VeskTest::CountingAllocator;
using VeskTest::takeSingleAssertion;

namespace {

// Shared by the tests of this file, so the fixture's constructor sets it back to 0.
int gLive = 0;

// A record element that counts the live copies, so that removal, clearing and growth can be
// seen to construct and destroy each element exactly once.
struct Record {
    Record(int v) : value(v) { ++gLive; }
    Record(Record const& other) : value(other.value) { ++gLive; }
    // A move counts as a construction as well, because the moved-from object still runs its
    // destructor and lowers the count.
    Record(Record&& other) noexcept : value(other.value) { ++gLive; }
    ~Record() { --gLive; }
    int value;
};

// The shared pointer owns the allocator, and the raw one serves to inspect and script it. The
// addresses of objects act as distinct element values.
struct IDVectorFixture : ::testing::Test {
    IDVectorFixture() : counting(new CountingAllocator()), allocator(counting) { gLive = 0; }
    CountingAllocator* counting;
    SharedPtr<Memory::Allocator> allocator;
    int objects[100] = {};
};

// The IDs in iteration order, checking that each iterator names its element.
template <class Table, class Value>
std::vector<uint32_t> walk(Table const& table, Value value) {
    std::vector<uint32_t> ids;
    for (auto it = table.begin(); it != table.end(); ++it) {
        EXPECT_EQ(value(it.getID()), *it) << "element " << it.getID();
        ids.push_back(it.getID());
    }
    return ids;
}

}  // namespace

// A full table of capacity c grows to c + c / 2 + 1 with integer division: 0 gives 1, 4 gives 4 +
// 2 + 1 = 7, and 61 gives 61 + 30 + 1 = 92.
TEST_F(IDVectorFixture, HandsOutIDsInOrderAndGrowsByHalfPlusOne) {
    IDVector<int*> table(allocator);
    EXPECT_EQ(0u, counting->mAllocSizes.size());  // nothing until the first add
    std::vector<uint32_t> capacities;
    for (uint32_t i = 0; i < 92; ++i) {
        ASSERT_EQ(i, table.add(&objects[i]));
        if (capacities.empty() || capacities.back() != table.getCapacity()) {
            capacities.push_back(table.getCapacity());
        }
        if (i == 2) {
            EXPECT_EQ(4u, table.getCapacity());
        }
    }
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 4, 7, 11, 17, 26, 40, 61, 92}), capacities);
    EXPECT_EQ(92u, table.size());
    // One word per slot and one that ends the free list.
    EXPECT_EQ(93 * sizeof(void*), counting->mAllocSizes.back());
    // Reads each element after the last growth, since every reallocation had to carry the earlier
    // ones over.
    for (uint32_t i = 0; i < 92; ++i) {
        ASSERT_EQ(&objects[i], table.get(i));
    }
}

TEST_F(IDVectorFixture, FreedIDsComeBackLastFreedFirst) {
    IDVector<int*> table(allocator);
    for (int i = 0; i < 3; ++i) {
        table.add(&objects[i]);
    }
    table.remove(1);
    EXPECT_FALSE(table.isValidID(1));
    EXPECT_EQ(1u, table.add(&objects[10]));
    // 2 is freed before 0, so 0 comes back first and 2 after it.
    table.remove(2);
    table.remove(0);
    EXPECT_EQ(0u, table.add(&objects[11]));
    EXPECT_EQ(2u, table.add(&objects[12]));
    EXPECT_EQ(3u, table.add(&objects[13]));  // the free list is empty: the first unused slot
    EXPECT_EQ(4u, table.getCapacity());
    EXPECT_EQ(4u, table.size());
}

TEST_F(IDVectorFixture, IterationAndTheFirstValidCursorSkipFreedSlots) {
    IDVector<int*> table(allocator);
    EXPECT_TRUE(table.begin() == table.end());
    for (int i = 0; i < 6; ++i) {
        table.add(&objects[i]);
    }
    auto value = [&](uint32_t id) { return &objects[id]; };
    table.remove(0);
    EXPECT_EQ(1u, table.getFirstValidID());
    table.remove(3);
    table.remove(5);
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 4}), walk(table, value));
    // The search starts strictly above the given ID, and the capacity stands for "none". Six adds
    // leave a capacity of 7.
    EXPECT_EQ(4u, table.nextValidID(2));
    EXPECT_EQ(7u, table.nextValidID(4));  // the capacity: nothing above
    // Adding one to this value wraps to 0, yet the answer must be the capacity and not the first
    // live ID, 1.
    EXPECT_EQ(7u, table.nextValidID(0xFFFFFFFFu));

    // An iterator may step on after the element it stands on was removed.
    auto it = table.begin();
    table.remove(it.getID());
    ++it;
    EXPECT_EQ(2u, it.getID());
    table.remove(2);
    table.remove(4);
    EXPECT_EQ(table.getCapacity(), table.getFirstValidID());
    EXPECT_TRUE(table.begin() == table.end());
}

// allocateID reserves a slot without making it live: the size stays 1 and iteration passes over it
// until set stores a value. IDs from the free list and from unused slots behave the same.
TEST_F(IDVectorFixture, AnAllocatedIDCountsOnlyOnceItIsSet) {
    IDVector<int*> table(allocator);
    table.add(&objects[0]);
    table.add(&objects[1]);
    table.remove(0);
    uint32_t const id = table.allocateID();
    EXPECT_EQ(0u, id);
    EXPECT_EQ(1u, table.size());
    EXPECT_EQ(1u, table.getFirstValidID());
    EXPECT_EQ(2u, table.allocateID());  // the taken slot is off the free list
    table.set(id, &objects[5]);
    table.set(2, &objects[6]);
    EXPECT_EQ(3u, table.size());
    EXPECT_EQ(0u, table.getFirstValidID());
    int* const expected[] = {&objects[5], &objects[1], &objects[6]};
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2}), walk(table, [&](uint32_t i) { return expected[i]; }));

    IDVector<Record> records(allocator);
    records.set(records.allocateID(), Record(9));
    EXPECT_EQ(9, records.get(0).value);
    EXPECT_EQ(1u, records.size());
}

// Whether a slot is live must not be judged by its value, or a stored null would look like a free
// slot.
TEST_F(IDVectorFixture, AStoredNullPointerIsALiveElement) {
    IDVector<int*> table(allocator);
    EXPECT_EQ(0u, table.add(nullptr));
    EXPECT_TRUE(table.isValidID(0));
    EXPECT_EQ(nullptr, table.get(0));
    EXPECT_EQ(1u, table.size());
    EXPECT_EQ(0u, table.begin().getID());
}

TEST_F(IDVectorFixture, RemovingAnInvalidIDAssertsAndChangesNothing) {
    IDVector<int*> table(allocator);
    for (int i = 0; i < 3; ++i) {
        table.add(&objects[i]);
    }
    table.remove(1);
    // 1 is already free and 7 lies beyond the capacity of 4. Freeing 1 twice would put it on the
    // free list twice and hand the same ID to two callers, which the two adds at the end rule out.
    for (uint32_t bad : {1u, 7u}) {
        table.remove(bad);
        EXPECT_EQ("isValidID(id)\nError Message: Element with id '" + std::to_string(bad) +
                      "' cannot be removed since it is invalid",
                  takeSingleAssertion());
    }
    EXPECT_EQ(2u, table.size());
    EXPECT_EQ(1u, table.add(&objects[5]));  // the free list still starts at 1
    EXPECT_EQ(3u, table.add(&objects[6]));
}

TEST_F(IDVectorFixture, ClearEmptiesTheTableAndLeavesThePointees) {
    IDVector<int*> table(allocator);
    for (int i = 0; i < 5; ++i) {
        table.add(&objects[i]);
    }
    objects[3] = 33;
    // Clearing also returns the memory block and forgets the free list, so the numbering starts at
    // 0 again.
    table.clear();
    EXPECT_EQ(0u, table.size());
    EXPECT_EQ(0u, table.getCapacity());
    EXPECT_EQ(0u, counting->liveBlocks());
    EXPECT_EQ(33, objects[3]);
    EXPECT_EQ(0u, table.add(&objects[3]));
}

TEST_F(IDVectorFixture, RecordsFollowTheSameRulesAndAreDestroyedOnce) {
    {
        IDVector<Record> table(allocator);
        for (int i = 0; i < 12; ++i) {
            ASSERT_EQ(static_cast<uint32_t>(i), table.add(Record(100 + i)));
        }
        EXPECT_EQ(12, gLive);  // growth moved the records, leaving no copy behind
        EXPECT_EQ(17u, table.getCapacity());
        table.remove(4);
        table.remove(9);
        EXPECT_EQ(10, gLive);
        table.get(5).value = -5;  // records are reached by reference
        EXPECT_EQ(-5, table.get(5).value);
        // 9 was freed last and returns first, then 4. With the free list empty, the third add
        // takes the unused slot 12.
        EXPECT_EQ(9u, table.add(Record(1)));
        EXPECT_EQ(4u, table.add(Record(2)));
        EXPECT_EQ(12u, table.add(Record(3)));
        table.remove(4);
        table.remove(4);
        EXPECT_EQ("isValidID(id)\nError Message: Element with id '4' cannot be removed since it is invalid",
                  takeSingleAssertion());
        table.clear();
        EXPECT_EQ(0, gLive);
        // Leaves one record in the table, so that its destructor has an element to destroy as well
        // as a block to return.
        table.add(Record(7));
    }
    EXPECT_EQ(0, gLive);
    EXPECT_EQ(0u, counting->liveBlocks());
}

TEST_F(IDVectorFixture, NoMemoryForGrowthThrowsAndKeepsTheTable) {
    IDVector<Record> table(allocator);
    table.add(Record(1));
    table.add(Record(2));
    // The table is full at 2, so the next add must allocate. The failure applies to that one
    // request, and the repeated add then succeeds.
    counting->mFailNext = true;
    EXPECT_EQ("No Memory available",
              VeskTest::thrownMessage<Memory::OutOfMemoryException>([&] { table.add(Record(3)); }));
    EXPECT_EQ(2u, table.size());
    EXPECT_EQ(2u, table.getCapacity());
    EXPECT_EQ(2, table.get(1).value);
    EXPECT_EQ(2u, table.add(Record(3)));
    // Three live records mean that the temporary of the failed add was destroyed and no stored
    // record was lost or doubled.
    EXPECT_EQ(3, gLive);
}

// Random adds and removes against a plain model of the rules: the free list is a stack of
// freed IDs, IDs never used come in ascending order.
template <class Table, class Make, class Value>
void compareWithModel(Table& table, Make make, Value value) {
    // The fixed seed repeats the same steps in each run, so a failure can be reproduced.
    std::mt19937 random(7);
    std::map<uint32_t, int> live;
    std::vector<uint32_t> freed;
    uint32_t unused = 0;
    for (int step = 0; step < 3000; ++step) {
        // About two steps in three add, so the table grows while IDs are still freed often. An
        // empty table must add, which also keeps the remainder by live.size() below from dividing
        // by zero.
        if (live.empty() || random() % 3 != 0) {
            uint32_t expected = unused;
            if (!freed.empty()) {
                expected = freed.back();
                freed.pop_back();
            } else {
                ++unused;
            }
            ASSERT_EQ(expected, table.add(make(step)));
            live[expected] = step;
        } else {
            auto victim = live.begin();
            std::advance(victim, random() % live.size());
            table.remove(victim->first);
            freed.push_back(victim->first);
            live.erase(victim);
        }
        ASSERT_EQ(live.size(), table.size());
        // The map is ordered by ID, so its first key is the lowest live one. An empty table
        // answers with its capacity.
        ASSERT_EQ(live.empty() ? table.getCapacity() : live.begin()->first, table.getFirstValidID());
    }
    std::vector<uint32_t> ids;
    for (auto it = table.begin(); it != table.end(); ++it) {
        EXPECT_EQ(live[it.getID()], value(*it));
        ids.push_back(it.getID());
    }
    EXPECT_EQ(live.size(), ids.size());
}

TEST_F(IDVectorFixture, RandomAddsAndRemovesMatchAModelInBothSlotForms) {
    // Sized once for all 3000 steps, because the table keeps pointers into it that a reallocation
    // would invalidate.
    std::vector<int> values(3000);
    IDVector<int*> pointers(allocator);
    compareWithModel(
        pointers,
        [&](int step) {
            values[step] = step;
            return &values[step];
        },
        [](int* element) { return *element; });
    IDVector<Record> records(allocator);
    compareWithModel(records, [](int step) { return Record(step); }, [](Record const& r) { return r.value; });
}
