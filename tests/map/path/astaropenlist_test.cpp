#include "path/astar/astarimprovementstack.h"
#include "path/astar/astaropenlist.h"
#include "path/astar/slottable.h"
#include "support/testsupport.h"

#include <vesk/common/interface.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <random>
#include <set>
#include <utility>
#include <vector>

using VESK::Map::Path::AStarImprovementStack;
using VESK::Map::Path::AStarOpenList;
using VESK::Map::Path::AStar::SlotTable;

namespace {

VESK::Common::SharedPtr<VESK::Common::Memory::Allocator> const& getGlobalAllocator() {
    return VESK::Common::Interface::getGlobalAllocator();
}

struct Record {
    float mF;
    uint32_t mOpenSlot = 0;  // the open list's note of where the record is listed
};

typedef AStarOpenList<Record> OpenList;

/// Records with the given f values, at fixed addresses.
std::deque<Record> records(std::vector<float> const& fs) {
    std::deque<Record> result;
    for (float f : fs) {
        result.push_back(Record{f});
    }
    return result;
}

std::vector<float> popAll(OpenList& list) {
    std::vector<float> fs;
    while (Record* record = list.pop()) {
        fs.push_back(record->mF);
    }
    return fs;
}

}  // namespace

TEST(AStarOpenList, RecordsWaitInTheOverflowUntilTheEmptyWindowIsRefilled) {
    OpenList list(getGlobalAllocator());
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(nullptr, list.pop());

    std::deque<Record> r = records({5, 3, 4});
    for (Record& record : r) {
        list.push(&record);
    }
    EXPECT_EQ(0u, list.getWindowCount());
    EXPECT_EQ(3u, list.getOverflowCount());
    EXPECT_EQ((std::vector<float>{3, 4, 5}), popAll(list));
    EXPECT_TRUE(list.empty());
}

TEST(AStarOpenList, OnlyRecordsBeatingTheWindowsWorstAreSortedIn) {
    OpenList list(getGlobalAllocator());
    std::deque<Record> r = records({0, 1, 2, 2, 1.5f});
    for (int i = 0; i < 3; ++i) {
        list.push(&r[i]);
    }
    EXPECT_EQ(&r[0], list.pop());  // window now holds 1 and 2

    list.push(&r[3]);  // equal to the worst: overflow
    list.push(&r[4]);  // between 1 and 2
    EXPECT_EQ(3u, list.getWindowCount());
    EXPECT_EQ(1u, list.getOverflowCount());
    std::vector<Record*> order;
    while (Record* record = list.pop()) {
        order.push_back(record);
    }
    EXPECT_EQ((std::vector<Record*>{&r[1], &r[4], &r[2], &r[3]}), order);
}

TEST(AStarOpenList, RefillMovesTheFiftySmallestInAscendingOrder) {
    std::vector<float> fs;
    for (int i = 0; i < 120; ++i) {
        fs.push_back(static_cast<float>((i * 37) % 120));  // every value once, shuffled
    }
    std::deque<Record> r = records(fs);
    OpenList list(getGlobalAllocator());
    for (Record& record : r) {
        list.push(&record);
    }
    list.refill();
    EXPECT_EQ(50u, list.getWindowCount());
    EXPECT_EQ(70u, list.getOverflowCount());
    for (int expected = 0; expected < 50; ++expected) {
        EXPECT_EQ(static_cast<float>(expected), list.pop()->mF);
    }
    EXPECT_EQ(0u, list.getWindowCount());
    EXPECT_EQ(50.0f, list.pop()->mF);  // the next refill
}

// A refill passes over parts of a long overflow that cannot beat the window; a record lowered
// there, by update or refresh, must still be found by the next refill.
TEST(AStarOpenList, ARecordLoweredDeepInTheOverflowLeavesWithTheNextRefill) {
    for (bool refreshed : {false, true}) {
        std::vector<float> fs;
        for (int i = 0; i < 300; ++i) {
            fs.push_back(1000.0f + static_cast<float>(i));
        }
        std::deque<Record> r = records(fs);
        OpenList list(getGlobalAllocator());
        for (Record& record : r) {
            list.push(&record);
        }
        EXPECT_EQ(&r[0], list.pop());  // the window holds 1001 to 1049
        // Not below the window's worst, so it stays in the overflow either way.
        r[290].mF = 1049.5f;
        if (refreshed) {
            list.refresh(&r[290]);
        } else {
            list.update(&r[290]);
        }
        EXPECT_EQ(250u, list.getOverflowCount());
        for (int i = 1; i < 50; ++i) {
            EXPECT_EQ(&r[i], list.pop());
        }
        EXPECT_EQ(&r[290], list.pop()) << (refreshed ? "refresh" : "update");
        EXPECT_EQ(&r[50], list.pop());
    }
}

TEST(AStarOpenList, UpdateMovesALoweredRecordAndIgnoresUnlistedOnes) {
    OpenList list(getGlobalAllocator());
    std::deque<Record> r = records({0, 4, 6, 8, 9, 7});
    for (int i = 0; i < 4; ++i) {
        list.push(&r[i]);
    }
    EXPECT_EQ(&r[0], list.pop());  // window 4 6 8
    list.push(&r[4]);              // overflow 9

    Record unlisted{1};
    list.update(&unlisted);
    EXPECT_EQ(3u, list.getWindowCount());
    EXPECT_EQ(1u, list.getOverflowCount());

    r[4].mF = 8.5f;  // lowered, but still not below the window's worst: stays
    list.update(&r[4]);
    EXPECT_EQ(1u, list.getOverflowCount());
    r[4].mF = 5;  // now it enters the window
    list.update(&r[4]);
    EXPECT_EQ(0u, list.getOverflowCount());
    r[3].mF = 3;  // the window's worst moves to its front
    list.update(&r[3]);

    EXPECT_EQ((std::vector<float>{3, 4, 5, 6}), popAll(list));
}

TEST(AStarOpenList, ClearEmptiesBothLists) {
    OpenList list(getGlobalAllocator());
    std::deque<Record> r = records({1, 2, 3});
    for (Record& record : r) {
        list.push(&record);
    }
    list.pop();
    list.push(&r[0]);
    list.clear();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(nullptr, list.pop());
    list.push(&r[2]);
    EXPECT_EQ(&r[2], list.pop());
}

TEST(AStarOpenList, SortingInKeepsArrivalOrderAmongEqualAndHeedsARefreshedWindow) {
    // Ascending window 0 8 8 9 10: a new 8 lies nearer the tail and goes after the others.
    {
        OpenList list(getGlobalAllocator());
        std::deque<Record> r = records({0, 8, 8, 9, 10, 8});
        for (int i = 0; i < 5; ++i) {
            list.push(&r[i]);
        }
        list.refill();
        list.push(&r[5]);
        std::vector<Record*> order;
        while (Record* record = list.pop()) {
            order.push_back(record);
        }
        EXPECT_EQ((std::vector<Record*>{&r[0], &r[1], &r[2], &r[5], &r[3], &r[4]}), order);
    }
    // A refresh that leaves the window out of order (0 5 2 9): the new record goes before
    // the first greater f from the head, before the 5, not before the 9.
    {
        OpenList list(getGlobalAllocator());
        std::deque<Record> r = records({0, 5, 6, 9, 4.6f});
        for (int i = 0; i < 4; ++i) {
            list.push(&r[i]);
        }
        list.refill();
        r[2].mF = 2;
        list.refresh(&r[2]);
        list.push(&r[4]);
        std::vector<Record*> order;
        while (Record* record = list.pop()) {
            order.push_back(record);
        }
        EXPECT_EQ((std::vector<Record*>{&r[0], &r[4], &r[1], &r[2], &r[3]}), order);
    }
}

TEST(AStarOpenList, RecordsLeavingTheOverflowInBulkLoseNoneAndStayFindable) {
    // 700 of 1000 overflow records are lowered into the window, leaving more gaps in the
    // overflow than records; the next refill closes them, after which the remaining records
    // must still be found by update.
    std::vector<float> fs;
    for (int i = 0; i < 1000; ++i) {
        fs.push_back(static_cast<float>(1000 + i));
    }
    std::deque<Record> r = records(fs);
    OpenList list(getGlobalAllocator());
    for (Record& record : r) {
        list.push(&record);
    }
    list.refill();  // window 1000 .. 1049
    for (int i = 100; i < 800; ++i) {
        r[i].mF = static_cast<float>(i) / 1000.0f;
        list.update(&r[i]);
    }
    EXPECT_EQ(750u, list.getWindowCount());
    EXPECT_EQ(250u, list.getOverflowCount());
    std::vector<float> expected;
    for (int i = 100; i < 800; ++i) {
        expected.push_back(r[i].mF);
    }
    for (int i = 0; i < 50; ++i) {
        expected.push_back(r[i].mF);
    }
    for (float f : expected) {
        Record* record = list.pop();
        ASSERT_NE(nullptr, record);
        ASSERT_EQ(f, record->mF);
    }
    ASSERT_EQ(1050.0f, list.pop()->mF);  // the refill that closes the gaps
    for (int i = 900; i < 1000; ++i) {
        r[i].mF = static_cast<float>(i) - 2000.0f;
        list.update(&r[i]);
        list.refresh(&r[i]);
    }
    for (int i = 900; i < 1000; ++i) {
        ASSERT_EQ(static_cast<float>(i) - 2000.0f, list.pop()->mF);
    }
    for (int i = 51; i < 100; ++i) {
        ASSERT_EQ(static_cast<float>(1000 + i), list.pop()->mF);
    }
    for (int i = 800; i < 900; ++i) {
        ASSERT_EQ(static_cast<float>(1000 + i), list.pop()->mF);
    }
    EXPECT_TRUE(list.empty());
}

// The list against a reference priority queue: every pop must give a record of the
// smallest f listed, over random pushes, pops and lowered costs.
// The window's worst decides where a pushed record goes; it must follow every change of the
// tail: lowered (moving or not), refreshed in place, popped, and the window emptied.
TEST(AStarOpenList, APushComparesWithTheTailsCurrentF) {
    struct Case {
        char const* name;
        std::vector<float> window;  // f of the records pushed and refilled into the window
        int changed;                // the record whose f changes, or -1
        float newF;
        bool refresh;       // refresh instead of update
        int pops;           // pops before the push
        float pushedF;      // f of the record pushed then
        uint32_t inWindow;  // the window's count after the push
    };
    Case const cases[] = {
        {"tail lowered to the middle", {1, 5, 9}, 2, 4, false, 0, 6, 3},
        {"tail lowered to the middle, push beats the new tail", {1, 5, 9}, 2, 4, false, 0, 4.5f, 4},
        {"only record lowered leaves the window", {7}, 0, 3, false, 0, 1, 0},
        {"tail refreshed lower in place", {1, 5, 9}, 2, 3, true, 0, 4, 3},
        {"tail refreshed higher in place", {1, 5, 9}, 2, 20, true, 0, 12, 4},
        {"tail refreshed to NaN", {1, 5, 9}, 2, NAN, true, 0, 2, 3},
        {"window popped empty", {1, 5}, -1, 0, false, 2, 0.5f, 0},
        {"head popped, the tail stays", {1, 5}, -1, 0, false, 1, 0.5f, 2},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        OpenList list(getGlobalAllocator());
        std::deque<Record> r = records(c.window);
        for (Record& record : r) {
            list.push(&record);
        }
        list.refill();
        if (c.changed >= 0) {
            r[c.changed].mF = c.newF;
            if (c.refresh) {
                list.refresh(&r[c.changed]);
            } else {
                list.update(&r[c.changed]);
            }
        }
        for (int i = 0; i < c.pops; ++i) {
            ASSERT_NE(nullptr, list.pop());
        }
        uint32_t before = list.getWindowCount();
        r.push_back(Record{c.pushedF});
        list.push(&r.back());
        EXPECT_EQ(c.inWindow, list.getWindowCount()) << "window held " << before;
    }
}

TEST(AStarOpenList, ALoweredWindowRecordGoesAfterThoseOfEqualF) {
    OpenList list(getGlobalAllocator());
    std::deque<Record> r = records({0, 1, 2, 5, 6, 7});
    for (Record& record : r) {
        list.push(&record);
    }
    EXPECT_EQ(&r[0], list.pop());  // window 1 2 5 6 7
    r[4].mF = 2;                   // from the middle to just after the 2 there
    list.update(&r[4]);
    r[5].mF = 1;  // the tail to just after the 1
    list.update(&r[5]);
    r[1].mF = 0.5f;  // the head stays the head
    list.update(&r[1]);
    for (Record* expected : {&r[1], &r[5], &r[2], &r[4], &r[3]}) {
        EXPECT_EQ(expected, list.pop());
    }
    EXPECT_TRUE(list.empty());
}

TEST(AStarOpenList, PopsInTheOrderOfAReferenceQueue) {
    std::mt19937 random(20240611);
    for (int round = 0; round < 20; ++round) {
        std::deque<Record> r;
        std::set<std::pair<float, Record*>> reference;
        OpenList list(getGlobalAllocator());
        for (int operation = 0; operation < 3000; ++operation) {
            int kind = static_cast<int>(random() % 10);
            if (kind < 5 || reference.empty()) {
                // Few distinct values, so that equal f is common.
                r.push_back(Record{static_cast<float>(random() % 200)});
                list.push(&r.back());
                reference.insert(std::make_pair(r.back().mF, &r.back()));
            } else if (kind < 8) {
                Record* record = list.pop();
                ASSERT_NE(nullptr, record);
                ASSERT_EQ(reference.begin()->first, record->mF) << "operation " << operation;
                ASSERT_EQ(1u, reference.erase(std::make_pair(record->mF, record)));
            } else {
                auto chosen = reference.begin();
                std::advance(chosen, random() % reference.size());
                Record* record = chosen->second;
                reference.erase(chosen);
                record->mF -= static_cast<float>(random() % 50);
                reference.insert(std::make_pair(record->mF, record));
                list.update(record);
            }
            ASSERT_EQ(reference.size(), list.getWindowCount() + list.getOverflowCount());
        }
        while (!reference.empty()) {
            Record* record = list.pop();
            ASSERT_NE(nullptr, record);
            ASSERT_EQ(reference.begin()->first, record->mF);
            reference.erase(std::make_pair(record->mF, record));
        }
        EXPECT_TRUE(list.empty());
    }
}

// Which of several records of equal f leaves first is not fixed by f, but searches replay
// only when it never changes: the pop order over random pushes, pops, updates and refreshes
// with many equal f and a few NaN (which has no place among the others) must stay the one
// recorded here.
TEST(AStarOpenList, PopsRecordsOfEqualFInTheRecordedOrder) {
    uint64_t digest = 14695981039346656037ull;
    for (uint32_t round = 0; round < 40; ++round) {
        std::mt19937 random(round);
        std::vector<Record> r;
        r.reserve(4000);  // records keep their address
        OpenList list(getGlobalAllocator());
        auto note = [&](Record const* record) {
            digest = (digest ^ static_cast<uint64_t>(record - r.data())) * 1099511628211ull;
        };
        for (int operation = 0; operation < 4000; ++operation) {
            uint32_t kind = random() % 10;
            if (kind < 6) {
                // Few distinct values, and now and then a NaN.
                r.push_back(Record{random() % 50 == 0 ? std::nanf("") : static_cast<float>(random() % 60)});
                list.push(&r.back());
            } else if (kind < 9) {
                if (Record* record = list.pop()) {
                    note(record);
                }
            } else if (!r.empty()) {
                Record& record = r[random() % r.size()];
                record.mF -= static_cast<float>(random() % 5);
                if (random() % 2 == 0) {
                    list.update(&record);
                } else {
                    list.refresh(&record);
                }
            }
        }
        while (Record* record = list.pop()) {
            note(record);
        }
    }
    EXPECT_EQ(0x24b7f5f8b5b4df15ull, digest);
}

// -0 and +0 are one f: which records leave first must not depend on the sign of a zero, also
// when zeros are the window's worst during a refill and records of smaller f displace some.
TEST(AStarOpenList, TheSignOfAZeroFDoesNotChangeThePopOrder) {
    auto popOrder = [](bool mixedSigns) {
        std::vector<Record> r;
        for (uint32_t i = 0; i < OpenList::WINDOW_SIZE; ++i) {
            r.push_back(Record{mixedSigns && i % 3 != 0 ? -0.0f : 0.0f});
        }
        for (int i = 0; i < 10; ++i) {
            r.push_back(Record{-1.0f});
        }
        OpenList list(getGlobalAllocator());
        for (Record& record : r) {
            list.push(&record);
        }
        std::vector<size_t> order;
        while (Record* record = list.pop()) {
            order.push_back(static_cast<size_t>(record - r.data()));
        }
        return order;
    };
    EXPECT_EQ(popOrder(false), popOrder(true));
}

TEST(AStarSlotTable, HandsOutFreedSlotsFirstAndGrowsByHalfPlusOne) {
    SlotTable<int> table(getGlobalAllocator());
    std::vector<uint32_t> capacities;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(static_cast<uint32_t>(i), table.add(i * 10));
        capacities.push_back(table.getCapacity());
    }
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 4, 4, 7}), capacities);

    table.remove(0);
    table.remove(3);
    EXPECT_EQ(1u, table.getFirstValidID());
    EXPECT_EQ(3u, table.add(33));  // the last freed first
    EXPECT_EQ(0u, table.add(0));
    EXPECT_EQ(5u, table.add(50));
    EXPECT_EQ(0u, table.getFirstValidID());

    table.remove(2);
    table.remove(2);
    EXPECT_EQ("isValidID(id)\nError Message: Element with id '2' cannot be removed since it is invalid",
              VeskTest::takeSingleAssertion());
    table.remove(7);
    EXPECT_EQ("isValidID(id)\nError Message: Element with id '7' cannot be removed since it is invalid",
              VeskTest::takeSingleAssertion());
    EXPECT_EQ(5u, table.getCount());

    // Compaction fills the free slot 2 with the highest element (slot 5).
    table.compact();
    std::vector<int> elements;
    for (uint32_t id = table.getFirstValidID(); id < table.getCapacity(); id = table.nextValidID(id)) {
        elements.push_back(table.get(id));
    }
    EXPECT_EQ((std::vector<int>{0, 10, 50, 33, 40}), elements);
    EXPECT_EQ(5u, table.add(60));
    EXPECT_EQ(6u, table.add(70));
    EXPECT_EQ(7u, table.add(80));  // grown

    // Cleared, the slots used in any order before are handed out in index order again.
    table.remove(4);
    table.remove(1);
    table.clear();
    EXPECT_EQ(0u, table.getCount());
    EXPECT_EQ(11u, table.getCapacity());
    EXPECT_EQ(table.getCapacity(), table.getFirstValidID());
    for (uint32_t id = 0; id < 12; ++id) {
        EXPECT_EQ(id, table.add(1));
    }
}

TEST(AStarImprovementStack, IsLastInFirstOutAcrossGrowth) {
    AStarImprovementStack<int> stack(getGlobalAllocator());
    EXPECT_TRUE(stack.empty());
    for (int i = 0; i < 100; ++i) {
        stack.push(i);
    }
    for (int i = 99; i >= 0; --i) {
        ASSERT_EQ(i, stack.pop());
    }
    EXPECT_TRUE(stack.empty());
    EXPECT_EQ(0, stack.pop());
    EXPECT_EQ("mTop >= 0\nError Message: The improvement stack is empty", VeskTest::takeSingleAssertion());
}
