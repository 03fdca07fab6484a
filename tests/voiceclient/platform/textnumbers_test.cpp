/*
 * Checks both directions between numbers and text: a strict parser that returns the caller's
 * default for a text it does not accept, and a formatter that groups digits.
 */
#include "platform/textnumbers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

using namespace VESK::VoiceClient;

TEST(textToInt, ReadsDecimalAndTheFourHexadecimalForms) {
    struct Case {
        char const* text;
        int value;
    };
    // Blanks and control characters at both ends are skipped, and a sign may precede the
    // hexadecimal mark. Eight hexadecimal digits fill all 32 bits, so $FFFFFFFF is -1.
    Case const cases[] = {
        {"0", 0},          {"42", 42},          {"  42  ", 42},         {"\t-17\r\n", -17},
        {"+5", 5},         {"-0", 0},           {"0007", 7},            {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},               {"$1F", 31},            {"x1f", 31},
        {"X1F", 31},       {"0x1F", 31},        {"0X1f", 31},           {"1Fh", 31},
        {"1fH", 31},       {"0h", 0},           {"-$10", -16},          {"$FFFFFFFF", -1},
        {"$80000000", INT_MIN},                 {"$0000007B", 123},     {" \x01$7f\x1f", 127},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.value, textToInt(c.text, 99));
    }
}

TEST(textToInt, GivesTheDefaultForTextsThatSpellNoNumber) {
    // Decimal values one beyond either end of int are refused, not wrapped. Nine hexadecimal
    // digits are refused even if the leading ones are zeros, and so is a number with two marks
    // such as 0x1Fh.
    char const* const texts[] = {
        "",           "   ",        "12abc",  "1 2",   "abc",         "- 5",  "+",   "$",         "0x",  "x",
        "h",          "12h3",       "$-5",    "0x1Fh", "2147483648",  "-2147483649",  "99999999999999999999",
        "$100000000", "$000000001",  // more than 8 hexadecimal digits
        "1.5",        "\xB2",
    };
    for (char const* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(99, textToInt(text, 99));
    }
    EXPECT_EQ(-7, textToInt(nullptr, -7));
}

TEST(intToText, GroupsDigitsByThreeWithABlank) {
    struct Case {
        int64_t value;
        char const* text;
    };
    // The sign is not counted as a digit, so -999 gets no blank. INT64_MIN matters because its
    // magnitude does not fit into int64_t.
    Case const cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1 000"},
        {100000, "100 000"},
        {1234567, "1 234 567"},
        {-999, "-999"},
        {-1234, "-1 234"},
        {INT64_MAX, "9 223 372 036 854 775 807"},
        {INT64_MIN, "-9 223 372 036 854 775 808"},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.text, intToText(c.value));
    }
}
