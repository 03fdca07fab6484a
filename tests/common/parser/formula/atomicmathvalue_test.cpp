/*
 * Checks constants in formula trees: building one from another node, comparing two, and cloning. A
 * constant built from a constant node takes over its value, while a non-constant or null node
 * makes the constructor throw. The fixture's allocator counts live blocks, so a leak on the
 * throwing path shows.
 */
#include "common/parser/formula/support/formulafixture.h"

#include <vesk/common/parser/formula/arithmeticmathvalue.h>
#include <vesk/common/parser/formula/atomicmathvalue.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

using namespace VESK::Common;
using namespace VESK::Common::Parser::Formula;
using VeskTest::Tree;

namespace {

struct AtomicMathValueTest : VeskTest::FormulaFixture {
    /// The text thrown by constructing a constant from `node`; "" when nothing is thrown.
    std::string thrownFrom(TypedMathValue<int>* node) {
        try {
            Tree made(new (allocator) AtomicMathValue<int>(node));
        } catch (BasicString<char>* message) {
            // The message is thrown as a pointer the catcher has to free; the returned text is
            // copied out before that happens.
            std::unique_ptr<BasicString<char>> owned(message);
            return message->getCString();
        }
        return "";
    }
};

TEST_F(AtomicMathValueTest, ConstantFromANodeTakesItsValue) {
    Tree sum(make<AdditionMathValue<int, int>>(constant(40), constant(2)));
    Tree folded(new (allocator) AtomicMathValue<int>(static_cast<TypedMathValue<int>*>(sum.get())));
    EXPECT_EQ(42, evaluate<int>(folded.get()));
    EXPECT_EQ(nullptr, folded->merge());
}

TEST_F(AtomicMathValueTest, ConstantFromANonConstantNodeThrowsAndFreesItself) {
    Tree sum(make<AdditionMathValue<int, int>>(constant(40), variable<int>(0)));
    // Counted after the sum is built, so an equal count later means that the failed constructions
    // left no block behind.
    size_t nodes = counting->liveBlocks();
    EXPECT_EQ("cannot init atomic value with non static value",
              thrownFrom(static_cast<TypedMathValue<int>*>(sum.get())));
    EXPECT_EQ("cannot init atomic value with non static value", thrownFrom(nullptr));
    EXPECT_EQ(nodes, counting->liveBlocks());
    EXPECT_TRUE(variables.reads.empty());
}

TEST_F(AtomicMathValueTest, ConstantsAreEqualByValue) {
    float const nan = std::numeric_limits<float>::quiet_NaN();
    // Equality follows the values, so NaN differs from itself and the two zeros match. 1 << 32 | 1
    // shares its low 32 bits with 1, so a comparison cut to 32 bits would wrongly match. 7u and 7
    // differ by datatype.
    expectEquality({
        {"Float NaN, NaN", constant(nan), constant(nan), false},
        {"Float +0, -0", constant(0.0f), constant(-0.0f), true},
        {"Integer64 differing in the high bits", constant<int64_t>(1), constant<int64_t>(int64_t(1) << 32 | 1),
         false},
        {"Integer64 min, min", constant(std::numeric_limits<int64_t>::min()),
         constant(std::numeric_limits<int64_t>::min()), true},
        {"String same text", constant(BasicString<char>("speed")), constant(BasicString<char>("speed")), true},
        {"String other text", constant(BasicString<char>("speed")), constant(BasicString<char>("speeds")), false},
        {"Boolean true, false", constant(true), constant(false), false},
        {"UnsignedInteger32 7, Integer32 7", constant(7u), constant(7), false},
    });
}

TEST_F(AtomicMathValueTest, StringConstantCopiesItsText) {
    BasicString<char> text("front door");
    Tree original(constant(text));
    // The source text changes and the original is freed before the clone is read, so a shared
    // buffer would show.
    text = "changed";
    Tree copy(original->clone());
    original.reset();

    BasicString<char> value("old");
    copy->getValue(&value, nullptr);
    EXPECT_STREQ("front door", value.getCString());
}

}  // namespace
