/*
 * Builds call nodes by hand, without parsing, and checks how they evaluate, fold, copy and
 * compare. The fixture's constructor declares two functions and keeps their IDs, which call()
 * combines with argument nodes and a signature derived from them. On evaluation the node takes the
 * function registrar from the variable accessor it is given, so the same node computes a result
 * with the fixture's accessor and reports an assertion with one that has no registrar.
 */
#include "common/parser/formula/support/parsefixture.h"
#include "support/testsupport.h"

#include <vesk/common/parser/formula/functionmathvalue.h>
#include <vesk/common/reflection/function/functionargumentlist.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VESK::Common;
using namespace VESK::Common::Parser::Formula;
using Reflection::Function::CFunction;
using Reflection::Function::FunctionArgumentList;
using Reflection::Function::FunctionID;
using VeskTest::Tree;

namespace {

/// "Sub" (Integer32, Integer32) -> Integer32: first minus second.
bool invokeSub(void* result, CFunction*, void*, FunctionArgumentList const& arguments) {
    // Both slots are read below, so any other count is refused before the result is touched.
    if (arguments.size() != 2) {
        return false;
    }
    *static_cast<int*>(result) =
        *static_cast<int*>(arguments.getValuePtr(0)) - *static_cast<int*>(arguments.getValuePtr(1));
    return true;
}

/// "Greeting" () -> String.
bool invokeGreeting(void* result, CFunction*, void*, FunctionArgumentList const& arguments) {
    if (arguments.size() != 0) {
        return false;
    }
    *static_cast<BasicString<char>*>(result) = BasicString<char>("hello");
    return true;
}

struct FunctionMathValueTest : VeskTest::ParseFixture {
    FunctionMathValueTest() {
        sub = declare("Sub", {"Integer32", "Integer32", "Integer32"}, &invokeSub);
        greeting = declare("Greeting", {"String"}, &invokeGreeting);
    }

    // T sets the node's result class and is not checked here against the function's declaration;
    // the caller has to match them. The signature is taken from the argument nodes, so it has the
    // same length and order as they do. The argument nodes are handed over to the new node, and
    // the tests do not free them themselves.
    template <class T>
    FunctionMathValue<T>* call(FunctionID function, std::vector<MathValue*> const& arguments) {
        Container::Vector<MathValue*> nodes(allocator);
        Container::Vector<Reflection::Datatype::DatatypeID> signature(allocator);
        for (MathValue* argument : arguments) {
            nodes.push_back(argument);
            signature.push_back(argument->getDatatypeID());
        }
        return new (allocator) FunctionMathValue<T>(nodes, function, signature);
    }

    // Gives the variable as a plain MathValue pointer, the element type call() takes.
    MathValue* intVariable(unsigned int id) { return FormulaFixture::variable<int>(id); }

    FunctionID sub;
    FunctionID greeting;
};

TEST_F(FunctionMathValueTest, CallsThroughTheAccessorsRegistrarWithTheArgumentValues) {
    Tree difference(call<int>(sub, {intVariable(0), constant<int>(3)}));
    // The variable is read anew on every evaluation: 10 - 3 gives 7, and after the change -1 - 3
    // gives -4.
    variables.set<int>(0, 10);
    EXPECT_EQ(7, evaluate<int>(difference.get()));
    variables.set<int>(0, -1);
    EXPECT_EQ(-4, evaluate<int>(difference.get()));
    EXPECT_EQ(layer.id("Integer32"), difference->getDatatypeID());
    EXPECT_FALSE(difference->isConstant());

    Tree text(call<BasicString<char>>(greeting, {}));
    // The string has to be constructed before the call, because invokeGreeting assigns to an
    // existing object through the result pointer.
    BasicString<char> result;
    text->getValue(&result, &variables);
    EXPECT_EQ("hello", std::string(result.getCString()));
}

TEST_F(FunctionMathValueTest, MergeFoldsNothingAndVariablesPassThrough) {
    Tree difference(call<int>(sub, {intVariable(4), constant<int>(3)}));
    EXPECT_EQ(nullptr, difference->merge());
    // With constant operands 5 and 3 a subtraction operator could fold into 2. A call is left
    // alone, so the function still runs at evaluation.
    Tree constantArguments(call<int>(sub, {constant<int>(5), constant<int>(3)}));
    EXPECT_EQ(nullptr, constantArguments->merge());

    // The call node passes both requests on to its arguments, so the variable 4 is listed as 9
    // afterwards.
    difference->replaceVariableAccessID(4, 9);
    Container::Vector<unsigned int> ids(allocator);
    difference->getContainingVariables(ids);
    EXPECT_EQ((std::vector<unsigned int>{9}), std::vector<unsigned int>(ids.begin(), ids.end()));
    // The call node's own access ID keeps all bits set; the replacement changed the argument
    // alone.
    EXPECT_EQ(0xFFFFFFFFu, static_cast<VariableMathValue<int>*>(difference.get())->getVariableAccessID());
}

TEST_F(FunctionMathValueTest, ClonesAreEqualAndEvaluateOnTheirOwn) {
    Tree difference(call<int>(sub, {intVariable(0), constant<int>(3)}));
    Tree copy(difference->clone());
    ASSERT_NE(nullptr, copy);
    EXPECT_TRUE(copy->isEqual(difference.get()));
    // The original goes first, so 4 - 3 = 1 has to come from argument nodes the copy owns itself.
    difference.reset();
    variables.set<int>(0, 4);
    EXPECT_EQ(1, evaluate<int>(copy.get()));
}

TEST_F(FunctionMathValueTest, EqualityNeedsTheSameFunctionAndPairwiseEqualArguments) {
    // Same signature and same invoker as Sub, so the function ID is all that tells the two apart.
    FunctionID other = declare("Other", {"Integer32", "Integer32", "Integer32"}, &invokeSub);
    // Each unequal pair differs in a single respect. In the last one function and empty argument
    // list agree, and just the result type of the node class differs.
    expectEquality({
        {"same", call<int>(sub, {constant<int>(1), constant<int>(2)}), call<int>(sub, {constant<int>(1), constant<int>(2)}),
         true},
        {"argument differs", call<int>(sub, {constant<int>(1), constant<int>(2)}),
         call<int>(sub, {constant<int>(1), constant<int>(3)}), false},
        {"argument count differs", call<int>(sub, {constant<int>(1), constant<int>(2)}),
         call<int>(sub, {constant<int>(1)}), false},
        {"function differs", call<int>(sub, {constant<int>(1), constant<int>(2)}),
         call<int>(other, {constant<int>(1), constant<int>(2)}), false},
        {"class differs", call<int>(sub, {}), call<float>(sub, {}), false},
    });
}

TEST_F(FunctionMathValueTest, WithoutARegistrarNothingIsCalled) {
    Tree difference(call<int>(sub, {intVariable(0), constant<int>(3)}));
    VeskTest::TestVariableAccessor noRegistrar;
    // A value the subtraction is not expected to produce, so that an untouched result can be
    // recognised.
    int result = 42;
    static_cast<TypedMathValue<int>*>(difference.get())->getTypedValue(result, &noRegistrar);
    EXPECT_EQ(42, result);
    // The registrar is checked before the arguments are evaluated, so not even variable 0 has been
    // read.
    EXPECT_TRUE(noRegistrar.reads.empty());
    EXPECT_EQ("registrar != nullptr\nError Message: a function call needs an accessor with a function registrar",
              VeskTest::takeSingleAssertion());
}

}  // namespace
