/*
 * Checks the arithmetic, comparison and logical nodes of the formula tree: their values,
 * descriptions, folding, equality, copying and variable queries. Most tests build small trees from
 * constants and variables through the fixture, hand the root to a Tree that owns it, and evaluate
 * it against the fixture's variable accessor. The accessor records its reads, which makes the
 * evaluation order visible, and the counting allocator reveals how many blocks a tree or a failed
 * copy holds.
 */
#include "common/parser/formula/support/formulafixture.h"
#include "support/testsupport.h"

#include <vesk/common/parser/formula/arithmeticmathvalue.h>
#include <vesk/common/parser/formula/atomicmathvalue.h>
#include <vesk/common/parser/formula/comparisonmathvalue.h>
#include <vesk/common/parser/formula/logicalmathvalue.h>
#include <vesk/common/parser/formula/negatedmathvalue.h>
#include <vesk/common/reflection/datatype/datatypeid.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace VESK::Common;
using namespace VESK::Common::Parser::Formula;
using Reflection::Datatype::DatatypeID;
using VeskTest::text;
using VeskTest::Tree;

namespace {

constexpr int INT_MIN_VALUE = std::numeric_limits<int>::min();
constexpr int64_t INT64_MIN_VALUE = std::numeric_limits<int64_t>::min();
const float NAN_VALUE = std::numeric_limits<float>::quiet_NaN();

// Results are compared as text, so one table can hold several result types, and NaN, which is
// unequal even to itself, can be checked as well.
struct OperatorMathValueTest : VeskTest::FormulaFixture {
    /// The text of Node(left, right) over two constants.
    template <template <class, class> class Node, class T>
    std::string over(T left, T right) {
        Tree node(make<Node<T, T>>(constant(left), constant(right)));
        // The result type is taken from combine() without calling it: bool for a comparison, the
        // operand type for arithmetic.
        return text(evaluate<decltype(Node<T, T>::combine(left, right))>(node.get()));
    }

    struct Case {
        char const* name;
        // Already computed when the table is built, so the whole table has been evaluated before
        // check() starts.
        std::string actual;
        char const* expected;
    };
    void check(std::vector<Case> const& cases) {
        for (Case const& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(c.expected, c.actual);
        }
    }
};

TEST_F(OperatorMathValueTest, IntegerArithmeticWraps) {
    // Results are taken modulo the width of the type. 65536 * 65536 is 2^32, which leaves 0 in 32
    // bits; (2^32 + 1)^2 is 2^64 + 2^33 + 1, which leaves 8589934593 in 64 bits. Division
    // truncates towards zero, so -7 / 2 is -3 and not -4. The smallest value divided by -1 has no
    // positive counterpart in its type and gives itself again.
    check({
        {"Integer32 max + 1", over<AdditionMathValue>(2147483647, 1), "-2147483648"},
        {"UnsignedInteger32 0 - 1", over<SubstractionMathValue>(0u, 1u), "4294967295"},
        {"Integer32 65536 * 65536", over<MultiplicationMathValue>(65536, 65536), "0"},
        {"Integer64 (2^32 + 1)^2", over<MultiplicationMathValue>(int64_t(0x100000001), int64_t(0x100000001)),
         "8589934593"},
        {"Integer64 min - 1", over<SubstractionMathValue>(INT64_MIN_VALUE, int64_t(1)), "9223372036854775807"},
        {"Integer32 -7 / 2", over<DivisionMathValue>(-7, 2), "-3"},
        {"UnsignedInteger32 4294967295 / 2", over<DivisionMathValue>(4294967295u, 2u), "2147483647"},
        {"Integer64 min / -1", over<DivisionMathValue>(INT64_MIN_VALUE, int64_t(-1)), "-9223372036854775808"},
        {"Integer32 min / -1", over<DivisionMathValue>(INT_MIN_VALUE, -1), "-2147483648"},
    });
}

TEST_F(OperatorMathValueTest, IntegerDivisionByZeroGivesZeroAndRaises) {
    // Building this list performs the three divisions, and each one raises its own assertion.
    check({
        {"Integer32", over<DivisionMathValue>(5, 0), "0"},
        {"UnsignedInteger32", over<DivisionMathValue>(5u, 0u), "0"},
        {"Integer64", over<DivisionMathValue>(int64_t(5), int64_t(0)), "0"},
    });
    std::vector<std::string> raised = VeskTest::takeAssertions();
    // Checked before the loop, which would pass without a single comparison if nothing had been
    // raised.
    ASSERT_EQ(3u, raised.size());
    for (std::string const& message : raised) {
        EXPECT_EQ("right != 0\nError Message: integer division by zero", message);
    }
}

TEST_F(OperatorMathValueTest, FloatFollowsIeeeSinglePrecision) {
    // Division by zero yields infinity or NaN here, where the integer nodes give 0. 2^24 + 1 needs
    // 25 significant bits but a float holds 24, so the sum falls back to 16777216.
    check({
        {"1 / 0", over<DivisionMathValue>(1.0f, 0.0f), "inf"},
        {"-1 / 0", over<DivisionMathValue>(-1.0f, 0.0f), "-inf"},
        {"0 / 0", over<DivisionMathValue>(0.0f, 0.0f), "nan"},
        {"2^24 + 1 rounds to 2^24", over<AdditionMathValue>(16777216.0f, 1.0f), "16777216"},
        {"1 / 3", over<DivisionMathValue>(1.0f, 3.0f), "0.333333343"},
    });
}

TEST_F(OperatorMathValueTest, ComparisonsFollowTheOrderOfTheirType) {
    // The first row would be false if the operands were compared as signed, since 4294967295 has
    // the bits of -1. With NaN every comparison but != is false, so >= must not be computed as the
    // opposite of <: 1 < NaN and 1 >= NaN are both false. The two zeros count as equal although
    // their sign bits differ.
    check({
        {"UnsignedInteger32 1 < 4294967295", over<SmallerMathValue>(1u, 4294967295u), "true"},
        {"Integer32 -1 < 1", over<SmallerMathValue>(-1, 1), "true"},
        {"Integer64 min < max", over<SmallerMathValue>(INT64_MIN_VALUE, int64_t(1)), "true"},
        {"Integer32 2 <= 2", over<SmallerEqualMathValue>(2, 2), "true"},
        {"Integer32 2 >= 3", over<GreaterEqualMathValue>(2, 3), "false"},
        {"Float 2 > 1", over<GreaterMathValue>(2.0f, 1.0f), "true"},
        {"Float +0 == -0", over<EqualMathValue>(0.0f, -0.0f), "true"},
        {"Float +0 != -0", over<UnequalMathValue>(0.0f, -0.0f), "false"},
        {"Float NaN < 1", over<SmallerMathValue>(NAN_VALUE, 1.0f), "false"},
        {"Float NaN <= NaN", over<SmallerEqualMathValue>(NAN_VALUE, NAN_VALUE), "false"},
        {"Float NaN == NaN", over<EqualMathValue>(NAN_VALUE, NAN_VALUE), "false"},
        {"Float 1 >= NaN", over<GreaterEqualMathValue>(1.0f, NAN_VALUE), "false"},
        {"Float NaN > 1", over<GreaterMathValue>(NAN_VALUE, 1.0f), "false"},
        {"Float NaN != NaN", over<UnequalMathValue>(NAN_VALUE, NAN_VALUE), "true"},
        {"Boolean true == true", over<EqualMathValue>(true, true), "true"},
        {"Boolean true != false", over<UnequalMathValue>(true, false), "true"},
    });
}

TEST_F(OperatorMathValueTest, BooleanOperandsCountByTheirByte) {
    // Variable 0 holds the byte 2, variable 1 true, variable 2 false.
    variables.setByte(0, 2);
    variables.set<bool>(1, true);
    variables.set<bool>(2, false);
    // The logical nodes take any nonzero byte as true, while == and != compare the bytes
    // themselves. The byte 2 therefore makes "and" true, yet it is not equal to true, which is
    // stored as 1. The nodes are created together with the table and released one by one in the
    // loop.
    struct Case {
        char const* name;
        MathValue* node;
        bool expected;
    } cases[] = {
        {"2 and true", make<AndMathValue>(variable<bool>(0), variable<bool>(1)), true},
        {"2 or false", make<OrMathValue>(variable<bool>(0), variable<bool>(2)), true},
        {"2 == true", make<EqualMathValue<bool, bool>>(variable<bool>(0), variable<bool>(1)), false},
        {"2 != true", make<UnequalMathValue<bool, bool>>(variable<bool>(0), variable<bool>(1)), true},
        {"not 2", new (allocator) NegatedMathValue(variable<bool>(0)), false},
        {"not false", new (allocator) NegatedMathValue(variable<bool>(2)), true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes ownership, so the row's node is deleted at the end of its iteration.
        Tree node(c.node);
        EXPECT_EQ(c.expected, evaluate<bool>(node.get()));
    }
}

TEST_F(OperatorMathValueTest, BothOperandsAreEvaluatedLeftFirstWithoutShortCircuit) {
    // Chosen so that the left operand alone settles both logical results: false for "and", true
    // for "or".
    variables.set<bool>(0, false);
    variables.set<bool>(1, true);
    variables.set<int>(2, 10);
    variables.set<int>(3, 3);
    Tree conjunction(make<AndMathValue>(variable<bool>(0), variable<bool>(1)));
    Tree disjunction(make<OrMathValue>(variable<bool>(1), variable<bool>(0)));
    Tree difference(make<SubstractionMathValue<int, int>>(variable<int>(2), variable<int>(3)));

    EXPECT_FALSE(evaluate<bool>(conjunction.get()));
    EXPECT_TRUE(evaluate<bool>(disjunction.get()));
    EXPECT_EQ(7, evaluate<int>(difference.get()));
    // Two reads per node, left before right. Short-circuit evaluation would have skipped the right
    // operands of the logical nodes and left 0, 1, 2, 3.
    EXPECT_EQ((std::vector<unsigned int>{0, 1, 1, 0, 2, 3}), variables.reads);
}

TEST_F(OperatorMathValueTest, MixedIntegerOperandsCountAsTheLeftType) {
    // The right node is of the other 32-bit type; its bits are taken as the left type.
    Tree unsignedLeft(make<SmallerMathValue<unsigned int, unsigned int>>(constant(5u), constant(-1)));
    // As signed numbers -1 < 5 holds. Taken as unsigned it would be 4294967295 < 5, which is
    // false.
    Tree signedLeft(make<SmallerMathValue<int, int>>(constant(-1), constant(5u)));
    Tree sum(make<AdditionMathValue<unsigned int, unsigned int>>(constant(1u), constant(-1)));
    // The stored bits are those of -1, so the signed comparison below finds both sides equal.
    variables.set<unsigned int>(0, 4294967295u);
    Tree variableRight(make<EqualMathValue<int, int>>(constant(-1), variable<unsigned int>(0)));

    // Here the right operand -1 counts as 4294967295, which is greater than 5.
    EXPECT_TRUE(evaluate<bool>(unsignedLeft.get()));
    EXPECT_TRUE(evaluate<bool>(signedLeft.get()));
    // 1 + 4294967295 wraps around to 0.
    EXPECT_EQ(0u, evaluate<unsigned int>(sum.get()));
    EXPECT_TRUE(evaluate<bool>(variableRight.get()));
    // The node names its operand type, not the type of the right child, which is an Integer32
    // constant.
    EXPECT_EQ(layer.id("UnsignedInteger32"), unsignedLeft->getRightDatatypeID());

    // Copies and folds keep the right operand's own type.
    Tree copy(variableRight->clone());
    EXPECT_TRUE(copy->isEqual(variableRight.get()));
    EXPECT_TRUE(evaluate<bool>(copy.get()));
    // Merging evaluates 5 < -1 as unsigned too, so the folded constant is true like the unfolded
    // node.
    Tree folded(unsignedLeft->merge());
    EXPECT_TRUE(evaluate<bool>(folded.get()));
}

TEST_F(OperatorMathValueTest, NodesDescribeTheirOperationAndDatatypes) {
    DatatypeID invalid;
    struct Case {
        char const* name;
        MathValue* node;
        Expression::Operation operation;
        // The result datatype. A comparison reports Boolean here, while its operands keep the type
        // given in the next column.
        char const* datatype;
        char const* left;  // null: the invalid ID
    } cases[] = {
        {"+", make<AdditionMathValue<int64_t, int64_t>>(constant<int64_t>(1), constant<int64_t>(2)),
         Expression::OP_ADDITION, "Integer64", "Integer64"},
        {"-", make<SubstractionMathValue<float, float>>(constant(1.0f), constant(2.0f)), Expression::OP_SUBSTRACTION,
         "Float", "Float"},
        {"*", make<MultiplicationMathValue<int, int>>(constant(1), constant(2)), Expression::OP_MULTIPLICATION,
         "Integer32", "Integer32"},
        {"/", make<DivisionMathValue<unsigned int, unsigned int>>(constant(1u), constant(2u)),
         Expression::OP_DIVISION, "UnsignedInteger32", "UnsignedInteger32"},
        {"<", make<SmallerMathValue<float, float>>(constant(1.0f), constant(2.0f)), Expression::OP_SMALLER,
         "Boolean", "Float"},
        {"<=", make<SmallerEqualMathValue<int, int>>(constant(1), constant(2)), Expression::OP_SMALLEREQUAL,
         "Boolean", "Integer32"},
        {"==", make<EqualMathValue<bool, bool>>(constant(true), constant(false)), Expression::OP_EQUAL, "Boolean",
         "Boolean"},
        {">=", make<GreaterEqualMathValue<int64_t, int64_t>>(constant<int64_t>(1), constant<int64_t>(2)),
         Expression::OP_GREATEREQUAL, "Boolean", "Integer64"},
        {">", make<GreaterMathValue<unsigned int, unsigned int>>(constant(1u), constant(2u)), Expression::OP_GREATER,
         "Boolean", "UnsignedInteger32"},
        {"!=", make<UnequalMathValue<float, float>>(constant(1.0f), constant(2.0f)), Expression::OP_UNEQUAL,
         "Boolean", "Float"},
        {"and", make<AndMathValue>(constant(true), constant(false)), Expression::OP_AND, "Boolean", "Boolean"},
        {"or", make<OrMathValue>(constant(true), constant(false)), Expression::OP_OR, "Boolean", "Boolean"},
        {"not", new (allocator) NegatedMathValue(constant(true)), Expression::OP_NONE, "Boolean", nullptr},
        {"constant", constant<int64_t>(1), Expression::OP_NONE, "Integer64", nullptr},
        {"String constant", constant(BasicString<char>("text")), Expression::OP_NONE, "String", nullptr},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Tree node(c.node);
        EXPECT_EQ(c.operation, node->getOperationType());
        EXPECT_EQ(FUNCTION_NONE, node->getFunctionType());
        EXPECT_EQ(layer.id(c.datatype), node->getDatatypeID());
        // One expectation serves both sides, because the operands of a binary node share a type.
        // Not and the constants have no left and right operand and report the invalid ID on both
        // sides.
        DatatypeID operand = c.left != nullptr ? layer.id(c.left) : invalid;
        EXPECT_EQ(operand, node->getLeftDatatypeID());
        EXPECT_EQ(operand, node->getRightDatatypeID());
        // Every row is built from constants alone, so constancy has to pass up through all these
        // node classes.
        EXPECT_TRUE(node->isConstant());
        EXPECT_FALSE(node->isReferenceValue());
        EXPECT_EQ(nullptr, node->getValueReference(&variables));
    }
}

TEST_F(OperatorMathValueTest, FoldingReplacesConstantOperandsAndLeavesVariablesInPlace) {
    // (1 + 2) * x
    TypedMathValue<int>* x = variable<int>(0);
    // The raw pointer stays usable while tree owns the node; it is needed below to look at the
    // operands.
    auto* product = make<MultiplicationMathValue<int, int>>(
        make<AdditionMathValue<int, int>>(constant(1), constant(2)), x);
    Tree tree(product);
    EXPECT_FALSE(tree->isConstant());
    // Null means that the node itself is not replaced. Its children may have changed nonetheless:
    // the left operand 1 + 2 is now the constant 3.
    EXPECT_EQ(nullptr, tree->merge());

    Tree three(constant(3));
    EXPECT_TRUE(product->getLeft()->isEqual(three.get()));
    // The variable is still the very same node, not a copy.
    EXPECT_EQ(x, product->getRight());
    variables.set<int>(0, 4);
    // The folded 3 times x = 4.
    EXPECT_EQ(12, evaluate<int>(tree.get()));

    // 1 < 2 folds into a new constant; the node itself stays intact until its owner deletes it.
    Tree comparison(make<SmallerMathValue<int, int>>(constant(1), constant(2)));
    // The caller owns the node that merge() returns, hence a Tree of its own beside the one for
    // the comparison.
    Tree folded(comparison->merge());
    ASSERT_NE(nullptr, folded);
    Tree isTrue(constant(true));
    EXPECT_TRUE(folded->isEqual(isTrue.get()));
    EXPECT_TRUE(evaluate<bool>(comparison.get()));
}

TEST_F(OperatorMathValueTest, NotIsNeverFoldedNorFoldsItsOperand) {
    // Two equal trees are built and one of them is merged; the other serves as the unchanged
    // pattern for the comparison below.
    Tree negation(new (allocator) NegatedMathValue(make<SmallerMathValue<int, int>>(constant(1), constant(2))));
    Tree unfolded(new (allocator) NegatedMathValue(make<SmallerMathValue<int, int>>(constant(1), constant(2))));
    EXPECT_TRUE(negation->isConstant());
    EXPECT_EQ(nullptr, negation->merge());
    // Still a Not over the comparison, not over a folded constant.
    EXPECT_TRUE(negation->isEqual(unfolded.get()));
    // 1 < 2 is true, so its negation is false.
    EXPECT_FALSE(evaluate<bool>(negation.get()));
}

TEST_F(OperatorMathValueTest, FoldingBelowAVariableOperatorReachesEveryLevel) {
    // x < ((2 * 3) - 1): the right operand folds into 5 in one merge.
    Tree tree(make<SmallerMathValue<int, int>>(
        variable<int>(0),
        make<SubstractionMathValue<int, int>>(make<MultiplicationMathValue<int, int>>(constant(2), constant(3)),
                                              constant(1))));
    // Null because x keeps the root from being folded. Below it, 2 * 3 becomes 6 and 6 - 1 becomes
    // 5 in the same call.
    EXPECT_EQ(nullptr, tree->merge());
    Tree expected(make<SmallerMathValue<int, int>>(variable<int>(0), constant(5)));
    EXPECT_TRUE(tree->isEqual(expected.get()));
}

TEST_F(OperatorMathValueTest, EqualityComparesClassesAndOperandsInOrder) {
    // These build a new node on every call, since each tree owns its operands and two trees must
    // not hold the same one.
    auto a = [this] { return variable<int>(0); };
    auto b = [this] { return variable<int>(1); };
    auto p = [this] { return variable<bool>(0); };
    auto q = [this] { return variable<bool>(1); };
    // Operands may be swapped for "and" and "or" but not for + or between < and >, even where the
    // value would be the same. Swapping still pairs the operands off: p and q differs from p and
    // p. The constants 1 and 1u differ because their types make them different classes.
    expectEquality({
        {"a + b, a + b", make<AdditionMathValue<int, int>>(a(), b()), make<AdditionMathValue<int, int>>(a(), b()),
         true},
        {"a + b, b + a", make<AdditionMathValue<int, int>>(a(), b()), make<AdditionMathValue<int, int>>(b(), a()),
         false},
        {"a + b, a - b", make<AdditionMathValue<int, int>>(a(), b()), make<SubstractionMathValue<int, int>>(a(), b()),
         false},
        {"a < b, b > a", make<SmallerMathValue<int, int>>(a(), b()), make<GreaterMathValue<int, int>>(b(), a()), false},
        {"p and q, q and p", make<AndMathValue>(p(), q()), make<AndMathValue>(q(), p()), true},
        {"p or q, q or p", make<OrMathValue>(p(), q()), make<OrMathValue>(q(), p()), true},
        {"p and q, p or q", make<AndMathValue>(p(), q()), make<OrMathValue>(p(), q()), false},
        {"p and q, p and p", make<AndMathValue>(p(), q()), make<AndMathValue>(p(), p()), false},
        {"not p, not p", new (allocator) NegatedMathValue(p()), new (allocator) NegatedMathValue(p()), true},
        {"not p, not q", new (allocator) NegatedMathValue(p()), new (allocator) NegatedMathValue(q()), false},
        {"1, 1u", constant(1), constant(1u), false},
    });
}

TEST_F(OperatorMathValueTest, CloneIsADeepCopyFromTheNodesAllocator) {
    // ((x + 1) < 3 and not p) or false
    Tree tree(make<OrMathValue>(
        make<AndMathValue>(
            make<SmallerMathValue<int, int>>(make<AdditionMathValue<int, int>>(variable<int>(0), constant(1)),
                                             constant(3)),
            new (allocator) NegatedMathValue(variable<bool>(1))),
        constant(false)));
    // Counted before cloning. That the total is exactly doubled afterwards means the copy takes as
    // many blocks as the original, all of them from the same allocator.
    size_t nodes = counting->liveBlocks();
    Tree copy(tree->clone());
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(2 * nodes, counting->liveBlocks());
    EXPECT_TRUE(copy->isEqual(tree.get()));
    tree.reset();  // the copy shares nothing with it

    // With x = 1 and p = false the left side is 2 < 3 and not false, which is true. The result
    // thus depends on both variables being read through the copy.
    variables.set<int>(0, 1);
    variables.set<bool>(1, false);
    EXPECT_TRUE(evaluate<bool>(copy.get()));
}

TEST_F(OperatorMathValueTest, CloneGivesNullAndLeavesNothingWhenMemoryRunsOut) {
    Tree tree(make<AndMathValue>(make<SmallerMathValue<int, int>>(variable<int>(0), constant(3)),
                                 new (allocator) NegatedMathValue(variable<bool>(1))));
    // Taken before any failure is set up; this is the level the allocator has to return to after a
    // failed clone.
    size_t nodes = counting->liveBlocks();
    // Moves the failure through the copy, from its first allocation to its last, so that it
    // strikes after different parts have already been built.
    for (size_t fail = 0; fail < nodes; ++fail) {
        SCOPED_TRACE(fail);
        counting->mFailAfter = static_cast<int>(fail);
        EXPECT_EQ(nullptr, tree->clone());
        // Whatever was copied before the failure has been released again, and the original is
        // still complete.
        EXPECT_EQ(nodes, counting->liveBlocks());
    }
    counting->mFailAfter = -1;
}

TEST_F(OperatorMathValueTest, VariableQueriesPassThroughEveryNode) {
    // (v0 + v1 < v2) and not (v3 == v1)
    Tree tree(make<AndMathValue>(
        make<SmallerMathValue<int, int>>(make<AdditionMathValue<int, int>>(variable<int>(0), variable<int>(1)),
                                         variable<int>(2)),
        new (allocator) NegatedMathValue(make<EqualMathValue<int, int>>(variable<int>(3), variable<int>(1)))));
    // Variable 1 occurs twice, in the sum and below the Not, and both places have to change.
    tree->replaceVariableAccessID(1, 7);
    Container::Vector<unsigned int> ids(allocator);
    tree->getContainingVariables(ids);
    // The IDs come in left-to-right order and repeats are kept, so 7 appears twice. No 1 is left,
    // which shows that the replacement reached through all the nested nodes.
    EXPECT_EQ((std::vector<unsigned int>{0, 7, 2, 3, 7}), std::vector<unsigned int>(ids.begin(), ids.end()));
}

}  // namespace
