#include "common/parser/formula/support/formulafixture.h"
#include "support/testsupport.h"

#include <vesk/common/library.h>
#include <vesk/common/parser/formula/atomicmathvalue.h>
#include <vesk/common/parser/formula/expression.h>
#include <vesk/common/parser/formula/logicalmathvalue.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace VESK::Common;
using namespace VESK::Common::Parser::Formula;
using VeskTest::Tree;

namespace {

typedef TypedMathValue<bool> BoolValue;

std::set<MathValue*> gAccepted;

bool isAccepted(MathValue* term) {
    return gAccepted.count(term) != 0;
}

// "t<id>" for test variables, "(a and b)", "(a or b)".
std::string shape(MathValue* node) {
    if (node == nullptr) {
        return "null";
    }
    if (auto* chain = dynamic_cast<AndMathValue*>(node)) {
        return "(" + shape(chain->getLeft()) + " and " + shape(chain->getRight()) + ")";
    }
    if (auto* either = dynamic_cast<OrMathValue*>(node)) {
        return "(" + shape(either->getLeft()) + " or " + shape(either->getRight()) + ")";
    }
    return "t" + std::to_string(dynamic_cast<VariableMathValue<bool>*>(node)->getVariableAccessID());
}

template <class Vector>
std::string shapes(Vector const& terms) {
    std::string text;
    for (MathValue* term : terms) {
        text += (text.empty() ? "" : ", ") + shape(term);
    }
    return text;
}

// A term that reports the function type `type`.
class TypedFunctionTerm : public VeskTest::TestVariableMathValue<bool> {
public:
    TypedFunctionTerm(unsigned int id, FunctionType type) : TestVariableMathValue<bool>(id), mType(type) {}
    FunctionType getFunctionType() override { return mType; }

private:
    FunctionType mType;
};

struct ExpressionTest : VeskTest::FormulaFixture {
    ExpressionTest() : terms(Library::getTempAlloc()), extracted(Library::getTempAlloc()) { gAccepted.clear(); }

    BoolValue* t(unsigned int id) { return variable<bool>(id); }
    AndMathValue* both(BoolValue* left, BoolValue* right) { return make<AndMathValue>(left, right); }
    void deleteAll() {
        for (MathValue* term : terms) {
            delete term;
        }
        for (MathValue* term : extracted) {
            delete term;
        }
    }

    Container::Vector<BoolValue*> terms;
    Container::Vector<MathValue*> extracted;
};

TEST_F(ExpressionTest, SplitAppendsTheTermsLeftToRightAndDestroysTheAndNodes) {
    // (t0 and t1) and (t2 or t3)
    Expression::splitDisjunction(terms, both(both(t(0), t(1)), make<OrMathValue>(t(2), t(3))));
    EXPECT_EQ("t0, t1, (t2 or t3)", shapes(terms));
    EXPECT_EQ(5u, counting->liveBlocks());

    Expression::splitDisjunction(terms, t(4));
    EXPECT_EQ("t0, t1, (t2 or t3), t4", shapes(terms));
    deleteAll();
}

TEST_F(ExpressionTest, SplitOfNullRaisesAndAppendsNothing) {
    Expression::splitDisjunction(terms, nullptr);
    EXPECT_EQ("originalValue\nError Message: splitDisjunction: get nullptr as argument",
              VeskTest::takeSingleAssertion());
    EXPECT_TRUE(terms.empty());
}

TEST_F(ExpressionTest, JoinBuildsALeftDeepChainThatSplitsIntoTheSameTerms) {
    EXPECT_EQ(nullptr, Expression::joinTests(terms, allocator));
    terms.push_back(t(0));
    EXPECT_EQ(terms[0], Expression::joinTests(terms, allocator));
    terms.push_back(t(1));
    terms.push_back(t(2));
    terms.push_back(t(3));

    BoolValue* chain = Expression::joinTests(terms, allocator);
    EXPECT_EQ("(((t0 and t1) and t2) and t3)", shape(chain));
    EXPECT_EQ(4u, terms.size());

    Container::Vector<BoolValue*> again(Library::getTempAlloc());
    Expression::splitDisjunction(again, chain);
    EXPECT_EQ(std::vector<BoolValue*>(terms.begin(), terms.end()), std::vector<BoolValue*>(again.begin(), again.end()));
    EXPECT_EQ(4u, counting->liveBlocks());
    deleteAll();
}

TEST_F(ExpressionTest, JoinThatRunsOutOfMemoryLeavesTheTermsToTheCaller) {
    for (unsigned int id = 0; id < 4; ++id) {
        terms.push_back(t(id));
    }
    counting->mFailAfter = 1;  // the second And node fails
    EXPECT_EQ(nullptr, Expression::joinTests(terms, allocator));
    EXPECT_EQ(4u, counting->liveBlocks());
    deleteAll();
}

TEST_F(ExpressionTest, JoinRefusesAChainNestedDeeperThanAParsedFormulaMayBe) {
    struct Case {
        size_t inner;  // terms of a chain joined first and passed as the first term (0: none)
        size_t terms;  // further terms
        bool made;
    };
    // 257 terms make 256 And levels; a chain passed as a term counts with its own levels.
    Case const cases[] = {{0, 257, true}, {0, 258, false}, {0, 5000, false}, {200, 57, true}, {200, 58, false}};
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.inner) + "+" + std::to_string(c.terms));
        unsigned int id = 0;
        if (c.inner > 0) {
            for (; id < c.inner; ++id) {
                terms.push_back(t(id));
            }
            BoolValue* inner = Expression::joinTests(terms, allocator);
            ASSERT_NE(nullptr, inner);
            terms.clear();
            terms.push_back(inner);
        }
        for (size_t i = 0; i < c.terms; ++i) {
            terms.push_back(t(id++));
        }
        size_t const blocks = counting->liveBlocks();
        BoolValue* chain = Expression::joinTests(terms, allocator);
        if (c.made) {
            ASSERT_NE(nullptr, chain);
            for (unsigned int term = 0; term < id; ++term) {
                variables.set<bool>(term, true);
            }
            bool value = false;
            chain->getTypedValue(value, &variables);  // evaluates within the stack
            EXPECT_TRUE(value);
            delete chain;
        } else {
            EXPECT_EQ(nullptr, chain);
            EXPECT_EQ("chainDepth <= 256\nError Message: joinTests: an And chain of " +
                          std::to_string(terms.size()) + " terms is nested deeper than 256 levels",
                      VeskTest::takeSingleAssertion());
            EXPECT_EQ(blocks, counting->liveBlocks());  // the terms stay the caller's
            deleteAll();
        }
        terms.clear();
        EXPECT_EQ(0u, counting->liveBlocks());
    }
}

TEST_F(ExpressionTest, ExtractMovesTheAcceptedTerms) {
    struct Case {
        char const* name;
        std::vector<unsigned int> accepted;  // term IDs
        char const* extracted;
        char const* remainder;
    } cases[] = {
        // On ((t0 and t1) and t2):
        {"t0: the old top node keeps t1 and t2", {0}, "t0", "(t1 and t2)"},
        {"t1, t2: t2 is accepted at the top, the left side stays unsearched", {1, 2}, "t2", "(t0 and t1)"},
        {"nothing", {}, "", "((t0 and t1) and t2)"},
        {"t0, t1: both sides of the inner node", {0, 1}, "t0, t1", "t2"},
        {"all", {0, 1, 2}, "t2", "(t0 and t1)"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        BoolValue* term[3] = {t(0), t(1), t(2)};
        MathValue* chain = both(both(term[0], term[1]), term[2]);
        gAccepted.clear();
        for (unsigned int id : c.accepted) {
            gAccepted.insert(term[id]);
        }
        extracted.clear();
        Tree rest(Expression::extractFromDisjunction(extracted, chain, &isAccepted));
        EXPECT_EQ(c.extracted, shapes(extracted));
        EXPECT_EQ(c.remainder, shape(rest.get()));
        deleteAll();
    }
}

TEST_F(ExpressionTest, ExtractSearchesBothSidesWhenNeitherIsAccepted) {
    // (t0 and t1) and (t2 and t3), accepting t1 and t3: each side shrinks to one term.
    BoolValue* term[4] = {t(0), t(1), t(2), t(3)};
    MathValue* chain = both(both(term[0], term[1]), both(term[2], term[3]));
    gAccepted = {term[1], term[3]};
    Tree rest(Expression::extractFromDisjunction(extracted, chain, &isAccepted));
    EXPECT_EQ("t1, t3", shapes(extracted));
    EXPECT_EQ("(t0 and t2)", shape(rest.get()));
    EXPECT_EQ(chain, rest.get());

    gAccepted = {term[0], term[2]};
    MathValue* remainder = Expression::extractFromDisjunction(extracted, rest.release(), &isAccepted);
    EXPECT_EQ(nullptr, remainder);
    EXPECT_EQ("t1, t3, t0, t2", shapes(extracted));

    EXPECT_EQ(nullptr, Expression::extractFromDisjunction(extracted, nullptr, &isAccepted));
    deleteAll();
}

TEST_F(ExpressionTest, ContainsFunctionSearchesTheTermsOfTheChain) {
    FunctionType const marked = static_cast<FunctionType>(1);
    Tree plain(both(t(0), make<OrMathValue>(t(1), t(2))));
    Tree withMarked(both(t(0), new (allocator) TypedFunctionTerm(1, marked)));

    EXPECT_TRUE(Expression::containsFunctionInDisjunction(FUNCTION_NONE, plain.get()));
    EXPECT_FALSE(Expression::containsFunctionInDisjunction(marked, plain.get()));
    EXPECT_TRUE(Expression::containsFunctionInDisjunction(marked, withMarked.get()));
    EXPECT_TRUE(VeskTest::takeAssertions().empty());
}

TEST_F(ExpressionTest, ContainsFunctionRaisesForANodeThatIsNoBoolean) {
    std::string const raised = "(mathValue && mathValue->getDatatypeID() == GET_DATATYPE_ID(bool))"
                               "\nError Message: mathValue has to be a bool function";
    EXPECT_FALSE(Expression::containsFunctionInDisjunction(FUNCTION_NONE, nullptr));
    EXPECT_EQ(raised, VeskTest::takeSingleAssertion());

    Tree number(constant(3));
    EXPECT_TRUE(Expression::containsFunctionInDisjunction(FUNCTION_NONE, number.get()));
    EXPECT_EQ(raised, VeskTest::takeSingleAssertion());
}

}  // namespace
