/*
 * Checks the conversions from text to numbers, booleans, strings, vectors of two or three
 * components and containers of these, along with splitString(). A conversion places its value in a
 * block of the given allocator, and the caller has to destroy the value and free the block;
 * parse() does so and returns a copy, and the fixture's destructor checks that no block is left.
 * The shape() overloads turn results into short text for the tables of cases. Malformed container
 * text still gives a value and raises assertions on the side, which the tests collect after the
 * conversion.
 */
#include "common/reflection/support/stringconversions.h"
#include "support/countingallocator.h"
#include "support/testsupport.h"

#include <vesk/common/reflection/datatype/stringconversionfunctions.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>

using namespace VESK::Common;
using namespace VESK::Common::Reflection::Datatype;
using VeskTest::CountingAllocator;

namespace {

typedef SharedPtr<Memory::Allocator> AllocatorPtr;

// Compared character by character with the report, so the wording "has to have to form" belongs to
// the expectation.
char const* const BRACES_ASSERTION =
    "string[0] == '{' && string[string.getLength()-1] == '}'\nError Message: default value of a vector has to "
    "have to form \"{a;b;c;d}\"";
// The condition is quoted as source text, hence the escaped backslash: the report shows a
// backslash in front of each quote.
char const* const QUOTING_ASSERTION =
    "tokens.size() >= 2 && tokens[0] == '\\\"' && lastToken[lastToken.getLength() - 1] == '\\\"'\nError "
    "Message: first or last element in the last does not contain necessary \"";

struct StringConversionFixture : ::testing::Test {
    StringConversionFixture() : counting(new CountingAllocator()), allocator(counting) {}
    // Runs after the test body, while the allocator member is still alive, so a block that a test
    // failed to give back is counted here.
    ~StringConversionFixture() override { EXPECT_EQ(0u, counting->liveBlocks()); }

    // The value `convert` reads from `text`, its block given back.
    template <class T>
    T parse(T* (*convert)(BasicString<char> const&, AllocatorPtr const&), char const* text) {
        T* value = convert(BasicString<char>(text), allocator);
        // Without a value there is nothing to copy; the exception ends the test and names the
        // text.
        if (value == nullptr) {
            throw std::runtime_error(std::string("no value for ") + text);
        }
        // The copy is made first, as the original is gone after the next two lines. The value sits
        // in a block of the allocator, so its destructor is called by hand and the block then goes
        // back to that allocator; a delete expression would use the wrong heap.
        T result(*value);
        value->~T();
        allocator->free(value);
        return result;
    }

    // Not owned through this pointer: the shared pointer below takes the allocator over. It has to
    // be declared first because the initializer of `allocator` uses it.
    CountingAllocator* counting;
    AllocatorPtr allocator;
};

template <class T>
std::string shape(Math::Vec2<T> const& v) {
    std::ostringstream text;
    text << v.mX << "," << v.mY;
    return text.str();
}

// The fourth component after a bar: it must stay 0.
template <class T>
std::string shape(Math::Vec3<T> const& v) {
    std::ostringstream text;
    text << v.mX << "," << v.mY << "," << v.mZ << "|" << v.mW;
    return text.str();
}

std::string shape(BasicString<char> const& s) {
    return s.getCString();
}

template <class T>
std::string shape(T const& value) {
    std::ostringstream text;
    // The unary plus promotes 8-bit integers to int, so they print as numbers and not as
    // characters; a bool prints as 1 or 0.
    text << +value;
    return text.str();
}

template <class E>
std::string shape(Container::Vector<E> const& elements) {
    std::string text = "[";
    for (size_t i = 0; i < elements.size(); ++i) {
        // The cast gives a plain E even where indexing yields a proxy, as a vector of bool may do,
        // so the right overload is chosen. Spaces stand only between elements: two empty strings
        // give "[ ]", one gives "[]".
        text += (i > 0 ? " " : "") + shape(static_cast<E>(elements[i]));
    }
    return text + "]";
}

}  // namespace

TEST_F(StringConversionFixture, IntegersShareOneConversionPerWidthAndAreCut) {
    // The 8- and 16-bit results are the low bits of a 32-bit reading: 300 gives 44 (300 - 256),
    // 70000 gives 4464 in 16 bits (70000 - 65536), and -129 gives 127 in 8 bits.
    struct Case {
        char const* text;
        int i8, u8, i16, u16, i32;
        uint64_t u32;
        int64_t i64;
        uint64_t u64;
    } const cases[] = {
        {"-129", 127, 127, -129, 65407, -129, 4294967167u, -129, 18446744073709551487u},
        {"300", 44, 44, 300, 300, 300, 300, 300, 300},
        {"70000", 112, 112, 4464, 4464, 70000, 70000, 70000, 70000},
        {"-1", -1, 255, -1, 65535, -1, 4294967295u, -1, UINT64_MAX},
        {"12abc", 12, 12, 12, 12, 12, 12, 12, 12},
        {" \t+7 8", 7, 7, 7, 7, 7, 7, 7, 7},
        {"abc", 0, 0, 0, 0, 0, 0, 0, 0},
        {"", 0, 0, 0, 0, 0, 0, 0, 0},
        {"0x10", 0, 0, 0, 0, 0, 0, 0, 0},
        // Beyond the signed 32 bits: the narrow types cut the saturated INT_MAX, the unsigned
        // 32 bits come from the 64-bit reading.
        {"4294967295", -1, 255, -1, 65535, INT32_MAX, 4294967295u, 4294967295, 4294967295u},
        {"-2147483649", 0, 0, 0, 0, INT32_MIN, 2147483647u, -2147483649LL, 18446744071562067967u},
        {"99999999999999999999", -1, 255, -1, 65535, INT32_MAX, 4294967295u, INT64_MAX, UINT64_MAX},
        {"18446744073709551615", -1, 255, -1, 65535, INT32_MAX, 4294967295u, INT64_MAX, UINT64_MAX},
    };
    // Leading blanks and a sign are accepted and reading stops at the first character that is no
    // decimal digit, so "12abc" is 12 and "0x10" is 0. Text without a number gives 0 as well.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.i8, parse(stringToInt08, c.text));
        EXPECT_EQ(c.u8, parse(stringToUInt08, c.text));
        EXPECT_EQ(c.i16, parse(stringToInt16, c.text));
        EXPECT_EQ(c.u16, parse(stringToUInt16, c.text));
        EXPECT_EQ(c.i32, parse(stringToInt32, c.text));
        // For "-2147483649" the 64-bit reading is 0xFFFFFFFF7FFFFFFF, whose low half is
        // 2147483647; a 32-bit reading would have stopped at INT32_MIN.
        EXPECT_EQ(c.u32, parse(stringToUInt32, c.text));
        EXPECT_EQ(c.i64, parse(stringToInt64, c.text));
        EXPECT_EQ(c.u64, parse(stringToUInt64, c.text));
    }
}

TEST_F(StringConversionFixture, FloatsAndBooleans) {
    struct FloatCase {
        char const* text;
        double value;
    } const floats[] = {{"1.5", 1.5}, {"  -2e3x", -2000.0}, {"abc", 0.0}, {"1,5", 1.0}, {"0.1", 0.1}, {"", 0.0}};
    for (FloatCase const& c : floats) {
        SCOPED_TRACE(c.text);
        // The expected value is narrowed first, because 0.1 has no exact binary form and its float
        // and double differ.
        EXPECT_EQ(static_cast<float>(c.value), parse(stringToFloat32, c.text));
        EXPECT_EQ(c.value, parse(stringToFloat64, c.text));
    }
    // The largest float is about 3.4e38, so 1e39 becomes infinity there, while a double holds it.
    EXPECT_TRUE(std::isinf(parse(stringToFloat32, "1e39")));
    EXPECT_EQ(1e39, parse(stringToFloat64, "1e39"));

    // The whole text has to match: a blank before or after "true" gives false, and so does "1.0"
    // although "1" is true.
    struct BoolCase {
        char const* text;
        bool value;
    } const booleans[] = {{"TRUE", true}, {"True", true}, {"1", true},     {"true", true},  {"yes", false},
                          {"", false},    {" true", false}, {"true ", false}, {"1.0", false}, {"on", false}};
    for (BoolCase const& c : booleans) {
        EXPECT_EQ(c.value, parse(stringToBool, c.text)) << c.text;
        EXPECT_EQ(c.value, textToBool(c.text)) << c.text;
    }
}

TEST_F(StringConversionFixture, VectorsTryTheThreeFormsAndKeepPartialComponents) {
    // The three forms are "1 2", "(1,2)" and "(1/2)". Components read before a form breaks off are
    // kept and the others stay 0: "(1,x)" gives 1,0, and "(1.5/2.5)" gives 1,0,0 as integers
    // because the point ends the first number.
    struct Case {
        char const* text;
        std::string vec2f, vec3i32;
    } const cases[] = {
        {"1 2", "1,2", "1,2,0|0"},
        {"(1,2)", "1,2", "1,2,0|0"},
        {"(1/2)", "1,2", "1,2,0|0"},
        {"(1.5/2.5)", "1.5,2.5", "1,0,0|0"},
        {"3", "3,0", "3,0,0|0"},
        {"", "0,0", "0,0,0|0"},
        {"abc", "0,0", "0,0,0|0"},
        {"(0x10,2,3)", "16,2", "16,2,3|0"},  // "%f" reads hexadecimal too
        {"(1,x)", "1,0", "1,0,0|0"},
        {"( 1 , 2)", "1,0", "1,0,0|0"},
        {"1,2", "1,0", "1,0,0|0"},
        {" (1,2)", "0,0", "0,0,0|0"},
        {"1 2 3 4", "1,2", "1,2,3|0"},
        {"-0x10 010 09", "-16,10", "-16,8,0|0"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.vec2f, shape(parse(stringToVec2f, c.text)));
        // Integer components follow their prefix: 0x10 is 16 and 010 is octal 8, where the float
        // reading of 010 gives 10. In "09" the 9 is no octal digit, so the third component is 0.
        EXPECT_EQ(c.vec3i32, shape(parse(stringToVec3i32, c.text)));
    }
    EXPECT_EQ("26,8", shape(parse(stringToVec2i32, "0x1A 010")));
    // A negative number wraps in an unsigned component, -1 to 4294967295.
    EXPECT_EQ("4294967295,5", shape(parse(stringToVec2u32, "-1 5")));
    // Octal reading ends after the 0, and the 9 left over is taken as the second component.
    EXPECT_EQ("0,9", shape(parse(stringToVec2i32, "09")));
    EXPECT_EQ("1.25,-0.5", shape(parse(stringToVec2d, "(1.25,-0.5)")));
    EXPECT_EQ("1.25,2.5,-3|0", shape(parse(stringToVec3d, "1.25 2.5 -3")));
    EXPECT_EQ("1.5,2,3|0", shape(parse(stringToVec3f, "(1.5/2/3)")));
    EXPECT_EQ("1,2,0|0", shape(parse(stringToVec3u32, "(1,2/3)")));  // y from the comma form
}

TEST_F(StringConversionFixture, ContainersOfElements) {
    // Elements are cut at semicolons and empty pieces are dropped, so "{1;;2;}" has two. The outer
    // characters go even when they are not braces: after the report "(7;8)" still gives 7 and 8,
    // while "1;2" keeps only the semicolon and has no element. Empty text is accepted without a
    // report.
    struct Case {
        char const* text;
        std::string elements;
        bool bracesReported;
    } const int32Cases[] = {
        {"", "[]", false},         {"{}", "[]", false},           {"{1;;2;}", "[1 2]", false},
        {"{ 5 ; 6}", "[5 6]", false}, {"{-1;300}", "[-1 300]", false}, {"{", "[]", true},
        {"}", "[]", true},         {"x", "[]", true},             {"1;2", "[]", true},
        {"(7;8)", "[7 8]", true},
    };
    for (Case const& c : int32Cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.elements, shape(parse(stringToVectorInt32, c.text)));
        // Taken in every round, so that a case without a report is compared with an empty list and
        // nothing carries over to the next case.
        EXPECT_EQ(c.bracesReported ? std::vector<std::string>{BRACES_ASSERTION} : std::vector<std::string>(),
                  VeskTest::takeAssertions());
    }
    // The second element is " true" with its blank, which reads as false.
    EXPECT_EQ("[1 0]", shape(parse(stringToVectorBool, "{1; true}")));
    // Elements are cut like single values: 300 becomes 44 and -129 becomes 127.
    EXPECT_EQ("[44 127]", shape(parse(stringToVectorInt08, "{300;-129}")));
    EXPECT_EQ("[255 65535]", shape(parse(stringToVectorUInt16, "{255;-1}")));
    EXPECT_EQ("[4294967295 2147483648]", shape(parse(stringToVectorUInt32, "{4294967295;2147483648}")));
    EXPECT_EQ("[18446744073709551615]", shape(parse(stringToVectorUInt64, "{18446744073709551615}")));
    // Below the 64-bit range the element stops at the smallest value.
    EXPECT_EQ("[-9223372036854775808]", shape(parse(stringToVectorInt64, "{-9999999999999999999}")));
    EXPECT_EQ("[0.5 2]", shape(parse(stringToVectorFloat32, "{0.5;2}")));
    EXPECT_EQ("[]", shape(parse(stringToVectorFloat64, "1;2")));
    EXPECT_EQ(BRACES_ASSERTION, VeskTest::takeSingleAssertion());

    // The elements can mix the three vector forms, because each piece between semicolons is
    // converted by itself.
    Container::Vector<Math::Vec2<float>> vectors = parse(stringToVectorVec2f, "{1 2;(3/4);(5,6)}");
    ASSERT_EQ(3u, vectors.size());
    EXPECT_EQ("1,2 3,4 5,6", shape(vectors[0]) + " " + shape(vectors[1]) + " " + shape(vectors[2]));
    Container::Vector<Math::Vec3<unsigned int>> points = parse(stringToVectorVec3u32, "{1 2 3;(-1,0,1)}");
    ASSERT_EQ(2u, points.size());
    EXPECT_EQ("1,2,3|0 4294967295,0,1|0", shape(points[0]) + " " + shape(points[1]));
}

TEST_F(StringConversionFixture, StringContainersCutAtQuoteSemicolonQuote) {
    // Pieces are separated by quote, semicolon, quote in direct succession. The semicolon in "a;b"
    // therefore stays in its element, and blanks around a semicolon prevent the cut. The first
    // character of the first piece and the last of the last piece are dropped even if they are not
    // quotes, so {a";"b} gives two empty elements.
    struct Case {
        char const* text;
        std::string elements;
        // The reported condition also asks for two pieces, so the single {"a"} is reported and
        // still gives a. "abc" fails the check for braces and then the one for quotes.
        std::vector<std::string> assertions;
    } const cases[] = {
        {"{\"alpha\";\"beta\";\"gamma\"}", "[alpha beta gamma]", {}},
        {"{\"a;b\";\"c\"}", "[a;b c]", {}},
        {"{\"\";\"\"}", "[ ]", {}},
        {"", "[]", {}},
        {"{\"a\" ; \"b\"}", "[a\" ; \"b]", {QUOTING_ASSERTION}},
        {"{\"a\"}", "[a]", {QUOTING_ASSERTION}},
        {"{}", "[]", {QUOTING_ASSERTION}},
        {"{\"}", "[]", {QUOTING_ASSERTION}},
        {"{\";\"}", "[ ]", {QUOTING_ASSERTION}},
        {"{a\";\"b}", "[ ]", {QUOTING_ASSERTION}},
        {"abc", "[]", {BRACES_ASSERTION, QUOTING_ASSERTION}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        Container::Vector<BasicString<char>> elements = parse(stringToVectorString, c.text);
        EXPECT_EQ(c.elements, shape(elements));
        EXPECT_EQ(c.assertions, VeskTest::takeAssertions());
    }
    // "{\"}" gives one empty element, which the bracketed shape cannot tell from none.
    EXPECT_EQ(1u, parse(stringToVectorString, "{\"}").size());
    EXPECT_EQ(QUOTING_ASSERTION, VeskTest::takeSingleAssertion());
}

TEST_F(StringConversionFixture, StringsKeepTheTextAndWideStringsWidenEachByte) {
    EXPECT_EQ("\"quoted\" ", shape(parse(stringToString, "\"quoted\" ")));
    EXPECT_EQ("", shape(parse(stringToString, "")));

    // Copied into a string because later setlocale() calls may overwrite the text behind the
    // returned pointer.
    std::string previous = std::setlocale(LC_CTYPE, nullptr);
    for (char const* locale : {"C", "C.UTF-8"}) {
        // A system without this locale skips the round.
        if (std::setlocale(LC_CTYPE, locale) == nullptr) {
            continue;
        }
        SCOPED_TRACE(locale);
        // C3 A9 is one character in UTF-8, while 80 and FF are invalid there. Five wide characters
        // with the values of the bytes show that the locale plays no part and that no byte is
        // sign-extended.
        BasicString<wchar_t> wide = parse(stringToWString, "a\xC3\xA9\x80\xFF");
        ASSERT_EQ(5u, wide.getLength());
        wchar_t const expected[] = {L'a', 0xC3, 0xA9, 0x80, 0xFF};
        for (unsigned int i = 0; i < 5; ++i) {
            EXPECT_EQ(expected[i], wide[i]) << i;
        }
        EXPECT_EQ(0u, parse(stringToWString, "").getLength());
    }
    // The locale belongs to the whole process, so later tests would see the change.
    std::setlocale(LC_CTYPE, previous.c_str());
}

TEST_F(StringConversionFixture, EveryConversionTakesExactlyItsValueFromTheAllocatorOrGivesNull) {
    ASSERT_EQ(41u, VeskTest::allStringConversions().size());
    for (VeskTest::StringConversion const& conversion : VeskTest::allStringConversions()) {
        SCOPED_TRACE(conversion.name);
        // The failure hits the first of the two conversions; the second gets no allocator at all.
        // Both must return null and leave no recorded allocation.
        counting->mFailNext = true;
        EXPECT_EQ(nullptr, conversion.convert("{1;2}", allocator));
        EXPECT_EQ(nullptr, conversion.convert("{1;2}", AllocatorPtr()));
        EXPECT_TRUE(counting->mAllocSizes.empty());

        // Empty text keeps containers free of elements, so the block of the value itself is the
        // only one. With "{1;2}" a container could need a second block for its elements.
        void* value = conversion.convert("", allocator);
        ASSERT_EQ(1u, counting->mAllocSizes.size());
        EXPECT_EQ(conversion.valueSize, counting->mAllocSizes[0]);
        EXPECT_EQ(value, counting->mLive[0]);
        conversion.release(value, allocator);
        // Releasing the value and clearing the sizes lets the next conversion find its block at
        // index 0 again.
        counting->mAllocSizes.clear();
    }
}

TEST_F(StringConversionFixture, ContainerElementsLiveOnTheGivenAllocator) {
    // Called directly, as parse() would return a copy and free the value whose allocator is
    // examined here.
    Container::Vector<int>* elements = stringToVectorInt32("{1;2;3}", allocator);
    ASSERT_NE(nullptr, elements);
    EXPECT_EQ(allocator.get(), elements->get_allocator().getAllocator().get());
    EXPECT_EQ(2u, counting->liveBlocks());  // the value and its element store
    // The destructor gives back the element store and must run before the value's block is freed;
    // free() alone would leave a live block for the fixture to report.
    elements->~Vector();
    allocator->free(elements);
}

TEST(SplitString, CutsAtSeparatorRunsAndAppends) {
    // A run of separators makes one cut, and separators at either end give no token. Blanks stay
    // in a token unless the blank is the separator: ", x ,,y," cut at commas gives " x " and "y".
    struct Case {
        char const* text;
        char separator;
        char const* tokens;
    } const cases[] = {
        {", x ,,y,", ',', "[ x |y]"}, {";;", ';', "[]"},   {"", ';', "[]"},
        {"a", ';', "[a]"},            {" a  b ", ' ', "[a|b]"}, {"a;b", ',', "[a;b]"},
    };
    for (Case const& c : cases) {
        // Created anew for each case because splitString() adds to what the container already
        // holds.
        Container::Vector<BasicString<char>> tokens(Library::getTempAlloc());
        splitString(tokens, c.text, c.separator);
        std::string joined = "[";
        for (size_t i = 0; i < tokens.size(); ++i) {
            joined += (i > 0 ? "|" : "") + std::string(tokens[i].getCString());
        }
        EXPECT_EQ(c.tokens, joined + "]") << c.text;
    }
    Container::Vector<BasicString<char>> tokens(Library::getTempAlloc());
    tokens.push_back("kept");
    splitString(tokens, "a,b", ',');
    ASSERT_EQ(3u, tokens.size());
    EXPECT_STREQ("kept", tokens[0].getCString());
}
