/*
 * Checks that a string-keyed lookup walks its entries in unsigned byte order, takes its memory
 * from the given allocator and keeps entries at fixed addresses while it grows.
 */
#include "support/countingallocator.h"

#include <vesk/common/container/stringlookup.h>

#include <gtest/gtest.h>

#include <string>

using namespace VESK::Common;
using VeskTest::CountingAllocator;

TEST(StringLookUp, WalksNamesInUnsignedByteOrderOnItsAllocator) {
    CountingAllocator* counting = new CountingAllocator();
    SharedPtr<Memory::Allocator> allocator(counting);
    {
        Container::StringLookUp<int> lookup(allocator);
        char const* const names[] = {"b", "\xE4", "a", "B", "", "ab"};
        for (int i = 0; i < 6; ++i) {
            lookup[names[i]] = i;
        }
        // One block per entry, the empty name included.
        EXPECT_EQ(6u, counting->liveBlocks());

        std::string order;
        for (auto const& entry : lookup) {
            order += "[" + std::string(entry.first.getCString()) + "]";
        }
        EXPECT_EQ("[][B][a][ab][b][\xE4]", order);  // the byte 0xE4 sorts after every ASCII one

        int* kept = &lookup["ab"];
        for (int i = 0; i < 100; ++i) {
            lookup[BasicString<char>(i)] = i;
        }
        // A hundred insertions later the old pointer must still reach the same entry, which holds
        // 5 because "ab" is names[5].
        EXPECT_EQ(kept, &lookup.find("ab")->second);
        EXPECT_EQ(5, *kept);
        EXPECT_TRUE(lookup.find("AB") == lookup.end());
    }
    EXPECT_EQ(0u, counting->liveBlocks());
}
