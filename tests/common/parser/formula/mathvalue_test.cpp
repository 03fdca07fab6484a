/*
 * Checks what a node class inherits when it implements just the abstract operations, and how node
 * classes get their numbers. BareNode is a template so that each N yields a new class with its own
 * number slot. The numbering tests use values of N that no other test here uses, because a class
 * is numbered once, at its first request. Numbers come from one shared counter, so those tests
 * draw a number first and state their expectations relative to it.
 */
#include "common/parser/formula/support/formulafixture.h"
#include "support/testsupport.h"

#include <vesk/common/parser/formula/mathvalue.h>
#include <vesk/common/parser/formula/mathvaluetypeidholder.h>
#include <vesk/common/parser/formula/typedmathvalue.h>
#include <vesk/common/reflection/datatype/datatypeid.h>

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

using namespace VESK::Common;
using namespace VESK::Common::Parser::Formula;
using Reflection::Datatype::DatatypeID;

namespace {

// A node class that implements only the abstract operations; each N is a class of its own
// with a class number of its own.
template <int N>
class BareNode : public TypedMathValue<int> {
public:
    // Ignores the accessor, which is why a null accessor can be passed when such a node is
    // evaluated.
    void getTypedValue(int& result, VariableAccessor*) override { result = N; }
    MathValue* clone() override { return nullptr; }
    bool isEqual(MathValue* other) override { return isSameClass(other); }
    // Passes the class's slot, so that the first call can store a number there and later calls
    // find it.
    unsigned int getTypeID() override { return MathValueTypeIDHolder::getClassID(mClassID); }

private:
    // Shared by all nodes of one N, and atomic because several threads may make the first request
    // at once.
    static std::atomic<unsigned int> mClassID;
};

template <int N>
std::atomic<unsigned int> BareNode<N>::mClassID(MathValueTypeIDHolder::NO_CLASS_ID);

struct MathValueBase : VeskTest::FormulaFixture {};

TEST_F(MathValueBase, NodeWithOnlyTheAbstractOperationsKeepsTheBaseAnswers) {
    BareNode<7> node;
    Container::Vector<unsigned int> ids(allocator);
    // The 42 put in beforehand shows that the base neither adds to the list nor clears it.
    ids.push_back(42);
    node.getContainingVariables(ids);
    node.replaceVariableAccessID(42, 43);

    EXPECT_TRUE(node.isConstant());
    EXPECT_EQ(Expression::OP_NONE, node.getOperationType());
    EXPECT_EQ(FUNCTION_NONE, node.getFunctionType());
    EXPECT_EQ(nullptr, node.merge());
    EXPECT_FALSE(node.isReferenceValue());
    EXPECT_EQ(nullptr, node.getValueReference(&variables));
    EXPECT_EQ(DatatypeID(), node.getLeftDatatypeID());
    EXPECT_EQ(DatatypeID(), node.getRightDatatypeID());
    ASSERT_EQ(1u, ids.size());
    EXPECT_EQ(42u, ids[0]);
}

TEST_F(MathValueBase, TypedNodeReportsItsDatatypeAndEvaluatesThroughGetValue) {
    // The test executable never registered the datatypes itself: the ID comes from
    // veskcommon's one instance of TypedMathValue<int>.
    BareNode<7> node;
    EXPECT_EQ(layer.id("Integer32"), node.getDatatypeID());
    int value = 0;
    node.getValue(&value, nullptr);
    EXPECT_EQ(7, value);

    // Without storage the call ends in an assertion instead of writing a value.
    node.getValue(nullptr, nullptr);
    EXPECT_EQ("result != nullptr\nError Message: getValue needs result storage", VeskTest::takeSingleAssertion());
}

TEST(MathValueTypeIDHolder, ClassesAreNumberedInTheOrderTheyFirstAsk) {
    // Drawing a number uses it up, so the next class to ask receives the one after it.
    unsigned int next = MathValueTypeIDHolder::getNewID() + 1;
    BareNode<101> first;
    BareNode<102> second;
    BareNode<101> firstAgain;

    // The order of asking counts, not the order of declaration. Had the draw above given 10, first
    // would get 11, second 12, and the final draw 13, since repeated requests use up nothing.
    EXPECT_EQ(next, first.getTypeID());
    EXPECT_EQ(next + 1, second.getTypeID());
    EXPECT_EQ(next, first.getTypeID());
    EXPECT_EQ(next, firstAgain.getTypeID());
    EXPECT_EQ(next + 2, MathValueTypeIDHolder::getNewID());
}

TEST(MathValueTypeIDHolder, ClassesCompareEqualFromTheirFirstComparisonOn) {
    BareNode<103> node;
    BareNode<103> sameClass;
    BareNode<104> otherClass;
    // No number has been requested for these classes yet. If the comparison looked at the bare
    // slots, both classes would still hold NO_CLASS_ID and seem to be the same.
    EXPECT_TRUE(node.isEqual(&sameClass));
    EXPECT_FALSE(node.isEqual(&otherClass));
    EXPECT_FALSE(otherClass.isEqual(&node));
}

TEST(MathValueTypeIDHolder, RacingFirstCallsOfOneClassAgreeOnOneNumber) {
    unsigned int before = MathValueTypeIDHolder::getNewID();
    // Sized in advance, so that each thread writes to an element of its own and nothing is moved
    // meanwhile.
    std::vector<unsigned int> numbers(8);
    std::vector<std::thread> threads;
    for (unsigned int& number : numbers) {
        threads.emplace_back([&number] {
            BareNode<105> node;
            number = node.getTypeID();
        });
    }
    // All threads have to finish before the numbers are read below.
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(1u, std::set<unsigned int>(numbers.begin(), numbers.end()).size());
    EXPECT_EQ(before + 1, numbers[0]);
    // Threads that lose the race use up no number: one class took before + 1, and the next draw
    // follows directly.
    EXPECT_EQ(before + 2, MathValueTypeIDHolder::getNewID());
}

}  // namespace
