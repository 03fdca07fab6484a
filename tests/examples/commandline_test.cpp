// The examples' strict reading of numbers on the command line.

#include "support/commandline.h"

#include <gtest/gtest.h>

#include <string>

using VeskExample::parseInteger;
using VeskExample::parseNumber;

// Checks the two number parsers with tables of texts, each row giving the expected result, value
// and exact error message. A malformed text and a well-formed one outside the limits must give
// different messages, even when the number is too large for its type. Both tests also require that
// a rejected text leaves the caller's value as it was.
TEST(ExampleCommandLine, IntegersAreWholeDecimalTextsInRange) {
    struct Case {
        char const* text;
        bool accepted;
        long long value;
        char const* error;
    };
    Case const cases[] = {
        {"1800", true, 1800, ""},
        {"+7", true, 7, ""},
        {"1000000", true, 1000000, ""},
        {"10abc", false, 0, "'10abc' is not a whole number"},
        {"1e3", false, 0, "'1e3' is not a whole number"},
        {"0x10", false, 0, "'0x10' is not a whole number"},
        {" 5", false, 0, "' 5' is not a whole number"},
        {"", false, 0, "'' is not a whole number"},
        {"-", false, 0, "'-' is not a whole number"},
        {"0", false, 0, "'0' is out of range (1 to 1000000)"},
        {"1000001", false, 0, "'1000001' is out of range (1 to 1000000)"},
        {"99999999999", false, 0, "'99999999999' is out of range (1 to 1000000)"},
        {"99999999999999999999999", false, 0, "'99999999999999999999999' is out of range (1 to 1000000)"},
        {"-5", false, 0, "'-5' is out of range (1 to 1000000)"},
    };
    for (Case const& c : cases) {
        // Starts at -1, outside the accepted range of 1 to 1000000, so a write on rejection would
        // show. The value column of rejected rows is not used.
        long long value = -1;
        std::string error;
        EXPECT_EQ(c.accepted, parseInteger(c.text, 1, 1000000, value, error)) << c.text;
        EXPECT_EQ(c.accepted ? c.value : -1, value) << c.text;
        EXPECT_EQ(c.error, error) << c.text;
    }
}

// "0x1p-2" would be 0.25 and within the limits, so it is refused for its form alone. "1e999" is
// too large for a double, yet its form is right, so it counts as out of range.
TEST(ExampleCommandLine, NumbersAreFiniteDecimalTextsInRange) {
    struct Case {
        char const* text;
        bool accepted;
        double value;
        char const* error;
    };
    Case const cases[] = {
        {"0.3", true, 0.3, ""},
        {".5", true, 0.5, ""},
        {"2", true, 2.0, ""},
        {"1e-1", true, 0.1, ""},
        {"0.3m", false, 0, "'0.3m' is not a number"},
        {"inf", false, 0, "'inf' is not a number"},
        {"nan", false, 0, "'nan' is not a number"},
        {"0x1p-2", false, 0, "'0x1p-2' is not a number"},
        {"", false, 0, "'' is not a number"},
        {".", false, 0, "'.' is not a number"},
        {"0.01", false, 0, "'0.01' is out of range (0.05 to 10)"},
        {"1e999", false, 0, "'1e999' is out of range (0.05 to 10)"},
        {"-1", false, 0, "'-1' is out of range (0.05 to 10)"},
    };
    for (Case const& c : cases) {
        double value = -1.0;
        std::string error;
        EXPECT_EQ(c.accepted, parseNumber(c.text, 0.05, 10.0, value, error)) << c.text;
        // Compares with a tolerance of a few units in the last place, as decimal fractions such as
        // 0.1 have no exact double.
        EXPECT_DOUBLE_EQ(c.accepted ? c.value : -1.0, value) << c.text;
        EXPECT_EQ(c.error, error) << c.text;
    }
}
