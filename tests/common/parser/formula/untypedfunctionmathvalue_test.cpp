/*
 * Tests formula nodes that call a registered function. Two native functions are bound in a
 * registrar, and a node keeps only a function ID, which is resolved at evaluation through the
 * accessor passed to getValue. The fixture therefore binds the functions first and then builds the
 * accessor over that registrar, while a second accessor has none and serves the failure case.
 * Notes are counted in a global because the invokers are plain functions, and the fixture resets
 * it for each test.
 */
#include "common/parser/formula/support/untypedfixture.h"
#include "support/testsupport.h"

#include <vesk/common/parser/formula/untypedfunctionmathvalue.h>
#include <vesk/common/reflection/function/cfunction.h>
#include <vesk/common/reflection/function/functionargumentlist.h>
#include <vesk/common/reflection/function/functionregistrar.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VESK::Common;
using namespace VESK::Common::Parser::Formula;
using Reflection::Function::CFunction;
using Reflection::Function::FunctionArgumentList;
using Reflection::Function::FunctionID;
using Reflection::Function::FunctionRegistrar;
using VeskTest::Tree;

namespace {

int gNotes = 0;

/// "Join" (String, String) -> String: the two texts one after the other.
bool invokeJoin(void* result, CFunction*, void*, FunctionArgumentList const& arguments) {
    // Join nodes with no, one or eleven arguments are built below, so the count is checked before
    // slots 0 and 1 are read.
    if (arguments.size() != 2) {
        return false;
    }
    // The text grows in a local copy, so the first argument keeps its value and the result is
    // written only once the text is complete.
    BasicString<char> joined(*static_cast<BasicString<char>*>(arguments.getValuePtr(0)));
    joined += *static_cast<BasicString<char>*>(arguments.getValuePtr(1));
    // A null result means that the value is not wanted; the call still succeeds.
    if (result != nullptr) {
        *static_cast<BasicString<char>*>(result) = joined;
    }
    return true;
}

/// "Note" () -> void: counts its calls.
bool invokeNote(void*, CFunction*, void*, FunctionArgumentList const&) {
    ++gNotes;
    return true;
}

// Gives the tests a way to internalRegister, so that a name, an invoker and a signature are enough
// to bind a function.
class TestRegistrar : public FunctionRegistrar {
public:
    using FunctionRegistrar::FunctionRegistrar;
    FunctionID bind(char const* name, CFunction::Invoker invoker, Signature const& fullSignature) {
        // Static, so that the address handed to the registrar stays valid after bind returns.
        // Every function bound here shares this one blob.
        static int const blob = 0;
        return internalRegister(name, invoker, invoker, nullptr, 0, &blob, sizeof(blob), fullSignature);
    }
};

struct UntypedFunctionMathValueTest : VeskTest::UntypedFixture {
    UntypedFunctionMathValueTest() : registrar(layer.allocator), noRegistrar() {
        gNotes = 0;
        // The return datatype counts as an entry of the signature: Join has three entries for two
        // arguments, and Note has one for none.
        join = registrar.bind("Join", &invokeJoin, layer.signature({"String", "String", "String"}));
        note = registrar.bind("Note", &invokeNote, layer.signature({"void"}));
        variables = VeskTest::TestVariableAccessor(&registrar);
    }

    // Builds a call node whose signature is taken from the argument nodes, not from the function's
    // registration. This lets the tests build calls that do not fit the function, such as Join
    // without arguments returning void.
    UntypedFunctionMathValue* call(FunctionID function, std::vector<MathValue*> const& arguments,
                                   char const* returnType) {
        Container::Vector<MathValue*> nodes(allocator);
        nodes.assign(arguments.begin(), arguments.end());
        Container::Vector<Reflection::Datatype::DatatypeID> signature(allocator);
        for (MathValue* argument : arguments) {
            signature.push_back(argument->getDatatypeID());
        }
        return new (allocator) UntypedFunctionMathValue(nodes, function, signature, layer.id(returnType));
    }

    TestRegistrar registrar;
    VeskTest::TestVariableAccessor noRegistrar;
    FunctionID join;
    FunctionID note;
};

// The variable is read anew on each evaluation, so the same node gives "abcd" and then "abx". The
// variable argument also keeps the call from being constant, and merge answers null.
TEST_F(UntypedFunctionMathValueTest, CallsThroughTheAccessorsRegistrar) {
    Tree joined(call(join, {string("ab"), variable("String", 0)}, "String"));
    variables.set(0, String("cd"));
    EXPECT_EQ("abcd", evaluateString(joined.get()));
    variables.set(0, String("x"));
    EXPECT_EQ("abx", evaluateString(joined.get()));
    EXPECT_EQ(layer.id("String"), joined->getDatatypeID());
    EXPECT_FALSE(joined->isConstant());
    EXPECT_EQ(nullptr, joined->merge());

    Container::Vector<unsigned int> ids(allocator);
    joined->getContainingVariables(ids);
    EXPECT_EQ((std::vector<unsigned int>{0}), std::vector<unsigned int>(ids.begin(), ids.end()));

    Tree noted(call(note, {}, "void"));
    noted->getValue(nullptr, &variables);
    noted->getValue(nullptr, &variables);
    EXPECT_EQ(2, gNotes);
    EXPECT_EQ(Reflection::Datatype::VOID_DATATYPE_ID, noted->getDatatypeID());
}

// Preloading the result with "kept" makes any write by a failed call visible. ID 40 lies far
// beyond the two functions bound, and the second call has a valid function but an accessor without
// a registrar.
TEST_F(UntypedFunctionMathValueTest, FailedCallsLeaveTheResult) {
    Tree unknown(call(FunctionID(40), {}, "String"));
    String result("kept");
    unknown->getValue(&result, &variables);
    EXPECT_EQ("kept", std::string(result.getCString()));
    EXPECT_EQ("mCFunctions.size() >= GetIDWrapperValue(id)\nError Message: invalid functionID - internal error",
              VeskTest::takeSingleAssertion());

    Tree joined(call(join, {string("a"), string("b")}, "String"));
    joined->getValue(&result, &noRegistrar);
    EXPECT_EQ("kept", std::string(result.getCString()));
    EXPECT_EQ("registrar != nullptr\nError Message: a function call needs an accessor with a function registrar",
              VeskTest::takeSingleAssertion());
}

TEST_F(UntypedFunctionMathValueTest, ClonesAreEqualAndIndependent) {
    Tree joined(call(join, {string("ab"), variable("String", 0)}, "String"));
    Tree copy(joined->clone());
    ASSERT_NE(nullptr, copy);
    variables.set(0, String("!"));
    // The original goes before the copy is evaluated, so a copy that shared argument nodes with it
    // could not pass.
    joined.reset();
    EXPECT_EQ("ab!", evaluateString(copy.get()));

    // Each row differs in one respect. Note and Join are both called without arguments and with a
    // void return, so only the function ID can tell them apart.
    expectEquality({
        {"same call", call(join, {string("a"), variable("String", 0)}, "String"),
         call(join, {string("a"), variable("String", 0)}, "String"), true},
        {"other argument", call(join, {string("a"), variable("String", 0)}, "String"),
         call(join, {string("b"), variable("String", 0)}, "String"), false},
        {"arguments swapped", call(join, {string("a"), variable("String", 0)}, "String"),
         call(join, {variable("String", 0), string("a")}, "String"), false},
        {"other function", call(note, {}, "void"), call(join, {}, "void"), false},
        {"other return datatype", call(note, {}, "void"), call(note, {}, "String"), false},
        {"fewer arguments", call(join, {string("a")}, "String"), call(join, {string("a"), string("a")}, "String"),
         false},
    });
}

// Eleven is the smallest count beyond the limit of 10. Construction still yields a node for the
// Tree to own, and the refusals show up as two assertions, the one about the signature first.
TEST_F(UntypedFunctionMathValueTest, MoreThanTenArgumentsAreRefused) {
    std::vector<MathValue*> arguments;
    for (int i = 0; i < 11; ++i) {
        arguments.push_back(string("x"));
    }
    Tree many(call(join, arguments, "String"));
    // The argument list refuses the signature as well; the eleventh node is deleted at once.
    EXPECT_EQ((std::vector<std::string>{
                  "signature.size() <= 10\nError Message: an argument list holds at most 10 arguments",
                  "arguments.size() <= 10\nError Message: a function call holds at most 10 arguments"}),
              VeskTest::takeAssertions());
}

}  // namespace
