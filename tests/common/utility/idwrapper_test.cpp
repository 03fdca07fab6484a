/*
 * Checks that IDs wrapping a plain number compare by that number, start out as all ones, and stay
 * separate types for separate owners.
 */
#include <vesk/common/utility/idwrapper.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>

using namespace VESK::Common;

namespace {

// The owners are declared without a definition; they serve purely to make the wrapper types
// differ.
struct OwnerA;
struct OwnerB;
typedef IDWrapper<unsigned int, OwnerA, 0> IDA;
typedef IDWrapper<unsigned int, OwnerB, 0> IDB;
typedef IDWrapper<uint16_t, OwnerA, 1> ShortID;

}  // namespace

TEST(IDWrapper, DefaultIsAllOnesAndComparisonsGoByValue) {
    EXPECT_EQ(0xFFFFFFFFu, GetIDWrapperValue(IDA()));
    EXPECT_EQ(0xFFFFu, GetIDWrapperValue(ShortID()));
    EXPECT_EQ(IDA(), IDA(0xFFFFFFFFu));
    EXPECT_NE(IDA(1), IDA(2));
    EXPECT_TRUE(IDA(1) < IDA(2));
    EXPECT_FALSE(IDA(2) < IDA(2));
    // Being all ones, the default ID sorts after 7.
    EXPECT_TRUE(IDA(7) < IDA());

    // Typed: no conversion from the plain value or between owners.
    static_assert(!std::is_convertible<unsigned int, IDA>::value, "explicit from the value");
    static_assert(!std::is_convertible<IDB, IDA>::value, "one owner's ID is not another's");
    static_assert(GetIDWrapperValue(IDA(5)) == 5u, "usable in constant expressions");
}
