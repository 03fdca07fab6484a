/*
 * Checks a list of fixed capacity that has its own lock, first with plain values, then in the form
 * that owns its records. add() returns the index of the new item or -1 when the list is full, and
 * the lock belongs to a thread, so exclusion is tested from a second one.
 */
#include "platform/lockedlist.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace VESK::VoiceClient;

namespace {

/// Counts the records alive.
struct Record {
    explicit Record(int& alive) : mAlive(alive) { ++mAlive; }
    ~Record() { --mAlive; }
    // A reference to the test's counter, which must outlive every record.
    int& mAlive;
};

}  // namespace

TEST(LockedList, AddsFindsAndRemovesWithinItsCapacity) {
    LockedList<int> list(3);
    EXPECT_EQ(0, list.add(10));
    EXPECT_EQ(1, list.add(20));
    EXPECT_EQ(2, list.add(10));
    EXPECT_EQ(-1, list.add(30));  // full
    EXPECT_EQ(0, list.indexOf(10));
    EXPECT_EQ(-1, list.indexOf(30));
    EXPECT_TRUE(list.remove(10));  // the first of two
    // Later items move up: 10, 20, 10 becomes 20, 10.
    EXPECT_EQ(20, list.get(0));
    EXPECT_EQ(10, list.get(1));
    // An index beyond the end gives 0 instead of failing.
    EXPECT_EQ(0, list.get(7));
    EXPECT_FALSE(list.remove(30));
    EXPECT_FALSE(list.removeAt(2));
    EXPECT_TRUE(list.removeAt(1));
    EXPECT_EQ(1u, list.count());
    list.clear();
    EXPECT_EQ(0u, list.count());
}

TEST(LockedList, ALockedListKeepsOtherThreadsOut) {
    LockedList<int> list;
    ASSERT_TRUE(list.lock(0));
    std::atomic<bool> locked{true};
    std::thread other([&] { locked = list.lock(10); });
    other.join();
    EXPECT_FALSE(locked);
    list.add(1);  // the holder's own calls go through
    list.unlock();
    std::thread adder([&] { list.add(2); });
    adder.join();
    EXPECT_EQ(2u, list.count());
}

TEST(RecordList, FreesItsItemsWhenRemovedClearedOrDestroyed) {
    int alive = 0;
    {
        RecordList<Record> list(2);
        list.add(std::make_unique<Record>(alive));
        // The plain pointer is kept to look the record up after ownership has moved to the list.
        Record* second = new Record(alive);
        list.add(std::unique_ptr<Record>(second));
        EXPECT_EQ(-1, list.add(std::make_unique<Record>(alive)));  // refused, and freed
        EXPECT_EQ(2, alive);
        EXPECT_EQ(1, list.indexOf(second));
        EXPECT_EQ(second, list.get(1));
        EXPECT_TRUE(list.remove(second));
        EXPECT_EQ(1, alive);
        list.clear();
        EXPECT_EQ(0, alive);
        // Left in the list so that its destructor has something to free.
        list.add(std::make_unique<Record>(alive));
    }
    EXPECT_EQ(0, alive);
}
