/*
 * Tests operator, comparison and constant nodes whose datatype is given as an ID at run time. The
 * tests build small trees from constants and variables, evaluate them against the fixture's
 * accessor, and check what they report, how they fold and when they count as equal. Vec3f and
 * String have working operations, while Double is a basic datatype on which the operations raise
 * an assertion instead. Folding through merge answers a new node or null and leaves the source
 * tree in place, so a test owns both trees separately.
 */
#include "common/parser/formula/support/untypedfixture.h"
#include "support/testsupport.h"

#include <vesk/common/math/vec3.h>
#include <vesk/common/parser/formula/atomicmathvalue.h>
#include <vesk/common/parser/formula/untypedatomicmathvalue.h>
#include <vesk/common/parser/formula/untypedcomparisionmathvalue.h>
#include <vesk/common/parser/formula/untypedoperatormathvalue.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VESK::Common;
using namespace VESK::Common::Parser::Formula;
using Math::Vec3;
using VeskTest::Tree;

namespace {

struct UntypedMathValueTest : VeskTest::UntypedFixture {
    UntypedAtomicMathValue* vec3f(float x, float y, float z) { return untyped("Vec3f", Vec3<float>(x, y, z)); }
    // Double is a basic datatype, so operators over these constants raise an assertion and compute
    // nothing.
    UntypedAtomicMathValue* number(double value) { return untyped("Double", value); }
};

TEST_F(UntypedMathValueTest, ComparisonsAnswerTheDatatypesVerdictAsBoolean) {
    struct Case {
        char const* name;
        MathValue* node;
        bool expected;
    };
    std::vector<Case> cases = {
        {"equal vectors", node<UntypedEqualMathValue>("Vec3f", vec3f(1, 2, 3), vec3f(1, 2, 3)), true},
        {"different vectors", node<UntypedEqualMathValue>("Vec3f", vec3f(1, 2, 3), vec3f(1, 2, 4)), false},
        {"unequal vectors", node<UntypedUnequalMathValue>("Vec3f", vec3f(1, 2, 3), vec3f(1, 2, 4)), true},
        {"equal strings", node<UntypedEqualMathValue>("String", string("ab"), string("ab")), true},
        {"unequal strings", node<UntypedUnequalMathValue>("String", string("ab"), string("ab")), false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The table holds bare pointers. The Tree takes over the row's node, which stays usable
        // through c.node until the end of the iteration.
        Tree owned(c.node);
        EXPECT_EQ(c.expected, evaluate<bool>(c.node));
    }
}

// Only the descriptions of the nodes are asked for, so variable 0 is never given a value. It is
// there to make isConstant answer false although the left operand is a constant.
TEST_F(UntypedMathValueTest, ComparisonsReportBooleanOverTheOperandDatatype) {
    struct Case {
        MathValue* node;
        Expression::Operation code;
    };
    std::vector<Case> cases = {
        {node<UntypedSmallerMathValue>("Vec3f", vec3f(1, 2, 3), variable("Vec3f", 0)), Expression::OP_SMALLER},
        {node<UntypedSmallerEqualMathValue>("Vec3f", vec3f(1, 2, 3), variable("Vec3f", 0)),
         Expression::OP_SMALLEREQUAL},
        {node<UntypedEqualMathValue>("Vec3f", vec3f(1, 2, 3), variable("Vec3f", 0)), Expression::OP_EQUAL},
        {node<UntypedGreaterEqualMathValue>("Vec3f", vec3f(1, 2, 3), variable("Vec3f", 0)),
         Expression::OP_GREATEREQUAL},
        {node<UntypedGreaterMathValue>("Vec3f", vec3f(1, 2, 3), variable("Vec3f", 0)), Expression::OP_GREATER},
        {node<UntypedUnequalMathValue>("Vec3f", vec3f(1, 2, 3), variable("Vec3f", 0)), Expression::OP_UNEQUAL},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.code);
        Tree owned(c.node);
        EXPECT_EQ(c.code, c.node->getOperationType());
        // The result datatype differs from the operand datatype: the node is built with Vec3f and
        // reports Boolean for itself and Vec3f for both sides.
        EXPECT_EQ(layer.id("Boolean"), c.node->getDatatypeID());
        EXPECT_EQ(layer.id("Vec3f"), c.node->getLeftDatatypeID());
        EXPECT_EQ(layer.id("Vec3f"), c.node->getRightDatatypeID());
        EXPECT_FALSE(c.node->isConstant());
    }
}

// The sum is taken per component: (1, 2, 3) + (10, 20, 30) gives (11, 22, 33). Unlike a
// comparison, an arithmetic node has the same datatype as its operands.
TEST_F(UntypedMathValueTest, ArithmeticYieldsTheOperandDatatypeUnderCode100) {
    Tree sum(node<UntypedAdditionMathValue>("Vec3f", vec3f(1, 2, 3), variable("Vec3f", 0)));
    variables.set(0, Vec3<float>(10, 20, 30));
    Vec3<float> result;
    sum->getValue(&result, &variables);
    EXPECT_EQ(Vec3<float>(11, 22, 33), result);
    EXPECT_EQ(layer.id("Vec3f"), sum->getDatatypeID());
    EXPECT_EQ(layer.id("Vec3f"), sum->getLeftDatatypeID());
    EXPECT_EQ(Expression::OP_NONE, sum->getOperationType());
    EXPECT_FALSE(sum->isConstant());

    // This node is never evaluated. It shows that subtraction answers OP_NONE just as addition
    // does, so the code alone does not tell these two operators apart; their classes do.
    Tree difference(node<UntypedSubstractionMathValue>("String", variable("String", 1), string("x")));
    EXPECT_EQ(Expression::OP_NONE, difference->getOperationType());
}

TEST_F(UntypedMathValueTest, StringAdditionFoldsIntoAnIndependentConstant) {
    Tree sum(node<UntypedAdditionMathValue>("String", string("ab"), string("cd")));
    // The count is taken after the sum is built and before it is folded, so a rise can come only
    // from the folding.
    size_t before = counting->liveBlocks();
    Tree folded(sum->merge());
    ASSERT_NE(nullptr, folded);
    EXPECT_GT(counting->liveBlocks(), before) << "the constant lives in the node's allocator";
    UntypedAtomicMathValue* constant = dynamic_cast<UntypedAtomicMathValue*>(folded.get());
    ASSERT_NE(nullptr, constant);
    EXPECT_EQ(layer.id("String"), constant->getDatatypeID());
    EXPECT_EQ("abcd", stringOf(constant->getConstantValue()));

    // The copy is made from the folded constant, and then both the sum and that constant are
    // destroyed. The text must still read "abcd", which proves that neither tree is needed any
    // longer.
    Tree copy(folded->clone());
    sum.reset();
    folded.reset();
    EXPECT_EQ("abcd", evaluateString(copy.get()));
    EXPECT_TRUE(copy->isConstant());
    // A constant has nothing left to fold, so merge answers null instead of another copy.
    EXPECT_EQ(nullptr, copy->merge());
}

TEST_F(UntypedMathValueTest, BasicDatatypeOperationsRaiseAndWriteNothing) {
    Tree sum(node<UntypedAdditionMathValue>("Double", number(1.5), number(2.0)));
    // The start value is neither 0 nor the true sum 3.5, so either kind of write would be noticed.
    double result = 7.25;
    sum->getValue(&result, &variables);
    EXPECT_EQ(7.25, result);
    EXPECT_EQ("\nError Message: callAddition only usable with non basic datatypes", VeskTest::takeSingleAssertion());

    // Folding keeps the default value and a comparison folds to false; equality of
    // constants answers false.
    Tree folded(sum->merge());
    // Folding evaluates the sum and raises an assertion again. It has to be taken here, or the
    // next check would find two.
    VeskTest::takeSingleAssertion();
    ASSERT_NE(nullptr, folded);
    EXPECT_EQ(0.0, *static_cast<double const*>(static_cast<UntypedAtomicMathValue*>(folded.get())->getConstantValue()));

    Tree smaller(node<UntypedSmallerMathValue>("Double", number(1.0), number(2.0)));
    Tree foldedSmaller(smaller->merge());
    EXPECT_EQ("\nError Message: callSmaller only usable with non basic datatypes", VeskTest::takeSingleAssertion());
    ASSERT_NE(nullptr, foldedSmaller);
    // 1.0 is smaller than 2.0, yet the folded constant is false, because the refused operation
    // leaves the default answer.
    EXPECT_FALSE(evaluate<bool>(foldedSmaller.get()));

    Tree one(number(1.0));
    Tree same(number(1.0));
    // Two constants of the same datatype are compared through the datatype's own equality, which
    // is refused for Double. Even 1.0 and 1.0 are therefore unequal here.
    EXPECT_FALSE(one->isEqual(same.get()));
    EXPECT_EQ("\nError Message: callEqual only usable with non basic datatypes", VeskTest::takeSingleAssertion());
}

TEST_F(UntypedMathValueTest, EqualityFollowsEachOperatorsSymmetry) {
    // A node belongs to one tree, so the operands are made by functions that return a new node on
    // each call.
    auto a = [this] { return variable("Vec3f", 0); };
    auto b = [this] { return variable("Vec3f", 1); };
    // Multiplication and addition also match with their operands swapped, while subtraction and
    // division do not. Comparisons match operands in place, so a == b and b == a are different
    // nodes although they mean the same. In the row over Vec3f and Vec3d the operand nodes are
    // alike, and only the datatype given to the comparison differs.
    expectEquality({
        {"a * b, b * a", node<UntypedMultiplicationMathValue>("Vec3f", a(), b()),
         node<UntypedMultiplicationMathValue>("Vec3f", b(), a()), true},
        {"a + b, b + a", node<UntypedAdditionMathValue>("Vec3f", a(), b()),
         node<UntypedAdditionMathValue>("Vec3f", b(), a()), true},
        {"a - b, b - a", node<UntypedSubstractionMathValue>("Vec3f", a(), b()),
         node<UntypedSubstractionMathValue>("Vec3f", b(), a()), false},
        {"a / b, b / a", node<UntypedDivisionMathValue>("Vec3f", a(), b()),
         node<UntypedDivisionMathValue>("Vec3f", b(), a()), false},
        {"a - b, a - b", node<UntypedSubstractionMathValue>("Vec3f", a(), b()),
         node<UntypedSubstractionMathValue>("Vec3f", a(), b()), true},
        {"a * b, a + b", node<UntypedMultiplicationMathValue>("Vec3f", a(), b()),
         node<UntypedAdditionMathValue>("Vec3f", a(), b()), false},
        {"a == b, b == a", node<UntypedEqualMathValue>("Vec3f", a(), b()),
         node<UntypedEqualMathValue>("Vec3f", b(), a()), false},
        {"a == b, a == b", node<UntypedEqualMathValue>("Vec3f", a(), b()),
         node<UntypedEqualMathValue>("Vec3f", a(), b()), true},
        {"a == b over Vec3f and Vec3d", node<UntypedEqualMathValue>("Vec3f", a(), b()),
         node<UntypedEqualMathValue>("Vec3d", a(), b()), false},
        {"a == b, a != b", node<UntypedEqualMathValue>("Vec3f", a(), b()),
         node<UntypedUnequalMathValue>("Vec3f", a(), b()), false},
        {"equal vector constants", vec3f(1, 2, 3), vec3f(1, 2, 3), true},
        {"different vector constants", vec3f(1, 2, 3), vec3f(1, 2, 4), false},
        {"Vec3f and Vec3d constants", vec3f(1, 2, 3), untyped("Vec3d", Vec3<double>(1, 2, 3)), false},
        {"String constant and variable", string("x"), variable("String", 0), false},
        {"equal String constants", string("x"), string("x"), true},
    });
}

TEST_F(UntypedMathValueTest, OnlyAnOperatorOverTwoConstantsFolds) {
    Tree equal(node<UntypedEqualMathValue>("String", string("a"), string("a")));
    Tree folded(equal->merge());
    // A folded comparison becomes the typed bool constant, not an UntypedAtomicMathValue as a
    // folded sum does.
    ASSERT_NE(nullptr, dynamic_cast<AtomicMathValue<bool>*>(folded.get()));
    EXPECT_TRUE(evaluate<bool>(folded.get()));

    // The constant sum below a variable stays as it is.
    UntypedAdditionMathValue* constantSum = node<UntypedAdditionMathValue>("String", string("a"), string("b"));
    // The sum takes over constantSum, and the bare pointer is kept only to check the node's
    // identity below. The comparison needs its own clone, since one node cannot have two owners.
    Tree sum(node<UntypedAdditionMathValue>("String", variable("String", 0), constantSum));
    Tree comparison(node<UntypedEqualMathValue>("String", variable("String", 0),
                                                constantSum->clone()));
    EXPECT_EQ(nullptr, sum->merge());
    EXPECT_EQ(nullptr, comparison->merge());
    // merge asks whether both direct operands are constants and does not descend: the right
    // operand is still the very same node, not a folded "ab".
    EXPECT_EQ(constantSum, static_cast<UntypedOperatorMathValue*>(sum.get())->getRight());
    EXPECT_NE(nullptr,
              dynamic_cast<UntypedAdditionMathValue*>(static_cast<UntypedComparisionMathValue*>(comparison.get())->getRight()));

    variables.set(0, String("x"));
    // The unfolded subtree is evaluated on the way: "x" + ("a" + "b") gives "xab".
    EXPECT_EQ("xab", evaluateString(sum.get()));
    Tree constant(string("c"));
    EXPECT_EQ(nullptr, constant->merge()) << "a constant is already folded";
}

TEST_F(UntypedMathValueTest, OperatorsPassVariablesLeftThenRight) {
    Tree tree(node<UntypedEqualMathValue>("String", node<UntypedAdditionMathValue>("String", variable("String", 3), string("x")),
                                          variable("String", 1)));
    Container::Vector<unsigned int> ids(allocator);
    tree->getContainingVariables(ids);
    // Variable 3 sits deeper in the tree but on the left, so it comes before 1. The extra
    // parentheses keep the comma in the braces from splitting the macro's arguments.
    EXPECT_EQ((std::vector<unsigned int>{3, 1}), std::vector<unsigned int>(ids.begin(), ids.end()));

    // The new ID reaches the variable inside the nested addition and keeps its place in the order.
    tree->replaceVariableAccessID(3, 5);
    ids.clear();
    tree->getContainingVariables(ids);
    EXPECT_EQ((std::vector<unsigned int>{5, 1}), std::vector<unsigned int>(ids.begin(), ids.end()));

    Tree copy(tree->clone());
    ASSERT_NE(nullptr, copy);
    EXPECT_TRUE(copy->isEqual(tree.get()));
    // The copy must carry the replaced ID: variable 5 gives "a" + "x", which equals the "ax" in
    // variable 1.
    variables.set(5, String("a"));
    variables.set(1, String("ax"));
    EXPECT_TRUE(evaluate<bool>(copy.get()));
    // Evaluation follows the same order, with the left operand read before the right.
    EXPECT_EQ((std::vector<unsigned int>{5, 1}), variables.reads);
}

}  // namespace
