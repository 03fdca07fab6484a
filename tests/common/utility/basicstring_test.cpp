/*
 * Pins down how BasicString builds, joins, searches, compares and stores text, for narrow and wide
 * characters. Contents are checked through the C string and memory behaviour through getCapacity,
 * which counts the terminating zero, or through the buffer's address. Calls with an index out of
 * range are expected to return a fallback value and leave one assertion report, which the test
 * collects.
 */
#include "support/testsupport.h"

#include <vesk/common/utility/basicstring.h>

#include <gtest/gtest.h>

#include <climits>
#include <type_traits>

using namespace VESK::Common;
typedef BasicString<char> String;

TEST(BasicString, EmptyForms) {
    String fromNull(static_cast<char const*>(nullptr));
    String fromEmpty("");
    String defaulted;
    for (String const* s : {&fromNull, &fromEmpty, &defaulted}) {
        EXPECT_EQ(0u, s->getLength());
        ASSERT_NE(nullptr, s->getCString());
        EXPECT_EQ('\0', s->getCString()[0]);
    }
    // The length counts the zero character, but comparison stops at it, so this string of length 1
    // equals the empty one.
    String zero('\0');
    EXPECT_EQ(1u, zero.getLength());
    EXPECT_TRUE(zero == fromEmpty);
}

TEST(BasicString, ConcatenationForms) {
    EXPECT_STREQ("xyz", ("x" + String("yz")).getCString());
    EXPECT_STREQ("xyz", ('x' + String("yz")).getCString());
    EXPECT_STREQ("xyz", (String("x") + String("yz")).getCString());
    String s("ab");
    // Source and destination are the same string, so the append must still read the old text when
    // the buffer grows: ab becomes abab.
    s += s;
    s += 'c';
    EXPECT_STREQ("ababc", s.getCString());
    EXPECT_STREQ("-2147483648", String(INT_MIN).getCString());
    EXPECT_STREQ("4294967295", String(4294967295u).getCString());
    EXPECT_STREQ("18446744073709551615", String(UINT64_MAX).getCString());
}

TEST(BasicString, Substrings) {
    struct Case {
        unsigned int start, count;
        char const* expected;
    } const cases[] = {{2, 10, "cd"}, {0, 2, "ab"}, {4, 1, ""}, {9, 1, ""}, {1, 0, ""}, {3, 1, "d"}};
    String s("abcd");
    for (Case const& c : cases) {
        EXPECT_STREQ(c.expected, s.substr(c.start, c.count).getCString()) << c.start << "," << c.count;
    }
}

TEST(BasicString, FindFirstOfAndIndexAssertions) {
    String s("a,b;c");
    // Finds the first character that is in the given set, not the set as a whole: from 0 that is
    // the comma at 1, from 2 the semicolon at 3.
    EXPECT_EQ(1, s.findFirstOf(";,", 0));
    EXPECT_EQ(3, s.findFirstOf(";,", 2));
    EXPECT_EQ(-1, s.findFirstOf("x", 0));
    // Start 5 equals the length, which is already out of range: the result is -1 and an assertion
    // is reported.
    EXPECT_EQ(-1, s.findFirstOf(",", 5));
    EXPECT_EQ("start < getLength()\nError Message: start index out of range", VeskTest::takeSingleAssertion());
    EXPECT_EQ('b', s[2]);
    // Reading at the length yields the terminating zero but still counts as out of range.
    EXPECT_EQ('\0', s[5]);
    EXPECT_EQ("index < getLength()\nError Message: index out of range", VeskTest::takeSingleAssertion());
}

TEST(BasicString, GrowthRuleAndExactCopies) {
    String s("abcd");  // capacity 5, exactly the size
    EXPECT_EQ(5u, s.getCapacity());
    s += 'e';  // needs 6: 5 + 5/2 = 7
    EXPECT_EQ(7u, s.getCapacity());
    // The text needs 5 + 10 characters and the zero. Growing by half would give 10, so the exact
    // need wins.
    s += String("0123456789");  // needs 16 > 7 + 3
    EXPECT_EQ(16u, s.getCapacity());
    String copy(s);
    EXPECT_EQ(copy.getLength() + 1, copy.getCapacity());
    EXPECT_TRUE(copy == s);
}

TEST(BasicString, ComparisonsAreUnsignedAndStopAtZero) {
    EXPECT_TRUE(String("a") < String("b"));
    EXPECT_TRUE(String("abc") < String("abd"));
    EXPECT_TRUE(String("ab") < String("abc"));
    EXPECT_TRUE(String("z") < String("\xe9"));  // 0xE9 sorts after 'z' as an unsigned byte
    EXPECT_FALSE(String("a") < String("a"));
    EXPECT_TRUE(String("x") != String("y"));
    BasicString<wchar_t> wide(L"wide");
    wide += BasicString<wchar_t>(42);
    EXPECT_EQ(std::wstring(L"wide42"), std::wstring(wide.getCString()));
}

TEST(BasicString, AssignmentReusesStorageThatIsLargeEnough) {
    String big("a fairly long text");
    char const* storage = big.getCString();
    String shortText("short");
    big = shortText;
    EXPECT_EQ(storage, big.getCString());
    EXPECT_STREQ("short", big.getCString());
    String small("x");
    small = String("much longer than before");
    // The new text has 23 characters; with the zero that is 24, more than growing the old capacity
    // of 2 by half would give.
    EXPECT_EQ(24u, small.getCapacity());
}

TEST(BasicString, WideFromNarrowWidensEachByteAlone) {
    typedef BasicString<wchar_t> WideString;
    static_assert(!std::is_convertible<char const*, WideString>::value, "explicit");

    // The bytes C3 A9 form one character in UTF-8 but must become two here. Bytes from 0x80 up
    // must not turn negative where char is signed.
    WideString wide("a\xC3\xA9\x7F\x80");
    wchar_t const expected[] = {L'a', 0xC3, 0xA9, 0x7F, 0x80};
    ASSERT_EQ(5u, wide.getLength());
    for (unsigned int i = 0; i < 5; ++i) {
        EXPECT_EQ(expected[i], wide[i]) << i;
    }
    EXPECT_EQ(0, wide.getCString()[5]);

    unsigned int capacity = wide.getCapacity();
    wide.assign("xy");
    EXPECT_TRUE(wide == L"xy");
    EXPECT_EQ(capacity, wide.getCapacity());  // the storage is reused
    wide.assign(static_cast<char const*>(nullptr));
    EXPECT_EQ(0u, wide.getLength());
    EXPECT_EQ(0u, WideString(static_cast<char const*>(nullptr)).getLength());
    EXPECT_TRUE(WideString("") == L"");
    wide.assign("longer than before");
    EXPECT_TRUE(wide == L"longer than before");
}
