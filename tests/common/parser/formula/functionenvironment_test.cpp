/*
 * Parses XML call expressions against functions declared in the fixture and checks the node that
 * results, its value, the functions noted as required and the text recorded on failure. Declaring
 * has to come before parsing, because the name and the argument datatypes are looked up during the
 * parse; evaluating the node then runs the invoker that was given with the declaration. The
 * invokers report back through their result storage, and invokeAdd also through the file-wide
 * gLayout, which the fixture clears before a test body starts.
 */
#include "common/parser/formula/support/parsefixture.h"
#include "support/testsupport.h"

#include <vesk/common/parser/formula/functionenvironment.h>
#include <vesk/common/parser/formula/functionmathvalue.h>
#include <vesk/common/parser/formula/untypedfunctionmathvalue.h>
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

/// The datatypes of the slots of the last call's argument list.
std::vector<Reflection::Datatype::DatatypeID> gLayout;

/// "Add" (UnsignedInteger32, UnsignedInteger32) -> UnsignedInteger32; notes the list's layout.
bool invokeAdd(void* result, CFunction*, void*, FunctionArgumentList const& arguments) {
    // Emptied first so the vector describes this call alone. It is filled before the size check,
    // so even a call with a wrong count leaves its layout behind.
    gLayout.clear();
    for (unsigned int i = 0; i < arguments.size(); ++i) {
        gLayout.push_back(arguments.getDatatypeID(i));
    }
    // The reads below need both slots. Returning false here leaves the result storage unwritten.
    if (arguments.size() != 2) {
        return false;
    }
    *static_cast<unsigned int*>(result) =
        *static_cast<unsigned int*>(arguments.getValuePtr(0)) + *static_cast<unsigned int*>(arguments.getValuePtr(1));
    return true;
}

/// "Count" () -> Integer32: the number of arguments it was called with.
bool invokeCount(void* result, CFunction*, void*, FunctionArgumentList const& arguments) {
    *static_cast<int*>(result) = static_cast<int>(arguments.size());
    return true;
}

// Gives one argument element; the tests concatenate several of these to form the argument list
// handed to xmlCall.
std::string integer(char const* text) {
    return VeskTest::ParseFixture::xmlValue("argument", "Integer32", text);
}

struct FunctionEnvironmentTest : VeskTest::ParseFixture {
    // gLayout outlives the fixture object, so without this a test could see the layout left by an
    // earlier one.
    FunctionEnvironmentTest() { gLayout.clear(); }

    // Copies the registrar's list into a std::vector, so that EXPECT_EQ can compare it, order
    // included, with a literal list.
    std::vector<FunctionID> required() const {
        Container::Vector<FunctionID> const& ids = registrar.getRequiredFunctions();
        return std::vector<FunctionID>(ids.begin(), ids.end());
    }
};

TEST_F(FunctionEnvironmentTest, Integer32ArgumentsFindAnUnsignedDeclarationAndKeepTheirOwnLayout) {
    // The first name is the return datatype and the rest are the parameters, so this declares two
    // unsigned parameters.
    declare("Add", {"UnsignedInteger32", "UnsignedInteger32", "UnsignedInteger32"}, &invokeAdd);
    Tree sum(parse(xmlCall("Add", integer("2") + integer("40"))));
    ASSERT_NE(nullptr, sum) << recorded();
    EXPECT_NE(nullptr, dynamic_cast<FunctionMathValue<unsigned int>*>(sum.get()));
    EXPECT_EQ(42u, evaluate<unsigned int>(sum.get()));
    // The lookup accepted Integer32 for unsigned parameters, yet the slots still carry the
    // arguments' own datatype. invokeAdd may read them through unsigned pointers because 2 and 40
    // have the same bits in both types.
    EXPECT_EQ((std::vector<Reflection::Datatype::DatatypeID>{layer.id("Integer32"), layer.id("Integer32")}), gLayout);
}

TEST_F(FunctionEnvironmentTest, AnEmptyArgumentListCallsWithNoArguments) {
    declare("Count", {"Integer32"}, &invokeCount);
    // Both spellings of an empty element have to lead to a call with zero arguments.
    for (char const* list : {"<argumentlist/>", "<argumentlist></argumentlist>"}) {
        SCOPED_TRACE(list);
        Tree count(parse(std::string("<c datatype='Integer32' expressiontype='function'><functionname>Count"
                                     "</functionname>") +
                         list + "</c>"));
        ASSERT_NE(nullptr, count) << recorded();
        EXPECT_EQ(0, evaluate<int>(count.get()));
    }
}

TEST_F(FunctionEnvironmentTest, EachCalledFunctionIsRequiredOnceInTheOrderFirstCalled) {
    FunctionID add = declare("Add", {"UnsignedInteger32", "UnsignedInteger32", "UnsignedInteger32"});
    FunctionID count = declare("Count", {"Integer32"});
    // The outer Add opens the text, but its arguments are parsed before it is noted itself. Count
    // therefore comes first, then the inner Add; noting the outer call first would give add,
    // count.
    std::string inner = xmlCall("Count", "", "Integer32", "argument") +
                        xmlCall("Add", integer("1") + integer("2"), "UnsignedInteger32", "argument");
    Tree formula(parse(xmlCall("Add", inner)));
    ASSERT_NE(nullptr, formula) << recorded();
    // A second parse with the same registrar calls Add again. The list keeps its two entries, so
    // duplicates are dropped across parses as well as within one.
    Tree again(parse(xmlCall("Add", integer("3") + integer("4"))));
    ASSERT_NE(nullptr, again);
    EXPECT_EQ((std::vector<FunctionID>{count, add}), required());
}

TEST_F(FunctionEnvironmentTest, TheNodeFollowsTheDeclaredReturnDatatype) {
    // One row pairs a declared return type with the datatype written in the XML. The two differ in
    // every row but Double, which shows that the declaration decides the node class.
    struct Case {
        char const* returnType;
        char const* elementType;  ///< plays no part
        // The lambdas in the table capture nothing, so they convert to this plain function
        // pointer.
        bool (*isExpectedClass)(MathValue*);
    };
    Case const cases[] = {
        {"Boolean", "Float", [](MathValue* node) { return dynamic_cast<FunctionMathValue<bool>*>(node) != nullptr; }},
        {"Integer64", "void", [](MathValue* node) { return dynamic_cast<FunctionMathValue<int64_t>*>(node) != nullptr; }},
        {"Float", "Boolean", [](MathValue* node) { return dynamic_cast<FunctionMathValue<float>*>(node) != nullptr; }},
        {"String", "Integer32",
         [](MathValue* node) { return dynamic_cast<FunctionMathValue<BasicString<char>>*>(node) != nullptr; }},
        {"Double", "Double", [](MathValue* node) { return dynamic_cast<UntypedFunctionMathValue*>(node) != nullptr; }},
        {"Vec3f", "Boolean", [](MathValue* node) { return dynamic_cast<UntypedFunctionMathValue*>(node) != nullptr; }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.returnType);
        // Gives every row a function name of its own, such as MakeFloat, so a lookup cannot hit
        // the declaration of an earlier row.
        std::string name = std::string("Make") + c.returnType;
        declare(name.c_str(), {c.returnType});
        Tree node(parse(xmlCall(name.c_str(), "", c.elementType)));
        ASSERT_NE(nullptr, node) << recorded();
        EXPECT_TRUE(c.isExpectedClass(node.get()));
        // Holds for the untyped nodes too: MakeVec3f yields an UntypedFunctionMathValue that still
        // reports Vec3f.
        EXPECT_EQ(layer.id(c.returnType), node->getDatatypeID());
    }
}

TEST_F(FunctionEnvironmentTest, AFunctionWithoutResultIsReportedAndStillCalledUntyped) {
    declare("Nothing", {"void"});
    Tree node(parse(xmlCall("Nothing", "")));
    // The failed condition does not stop the parse: a node comes back and the assertion is
    // collected separately.
    ASSERT_NE(nullptr, node);
    EXPECT_NE(nullptr, dynamic_cast<UntypedFunctionMathValue*>(node.get()));
    EXPECT_EQ(Reflection::Datatype::VOID_DATATYPE_ID, node->getDatatypeID());
    EXPECT_EQ("returnValueType != DatatypeID() && returnValueType != GET_DATATYPE_ID(void)\nError Message: cannot use "
              "functions inside a function without returnvalue or unknown returnvaluetype",
              VeskTest::takeSingleAssertion());
}

TEST_F(FunctionEnvironmentTest, FailuresRecordTheirTextAndLeaveNoNode) {
    declare("Add", {"UnsignedInteger32", "UnsignedInteger32", "UnsignedInteger32"});
    // Eleven arguments are one more than a call may have.
    std::string eleven;
    for (int i = 0; i < 11; ++i) {
        eleven += integer("1");
    }
    // One return type plus eleven parameters, so the signature fits the eleven arguments and the
    // limit alone makes the call fail.
    declare("Many", {"Integer32", "Integer32", "Integer32", "Integer32", "Integer32", "Integer32", "Integer32",
                     "Integer32", "Integer32", "Integer32", "Integer32", "Integer32"});
    struct Case {
        char const* name;
        std::string xml;
        char const* text;
    };
    // Two rows show how the list is read. With Int and Real both unknown, the recorded text names
    // Real, so parsing goes on after a failed argument. In the last row the text argument comes
    // first; were it just skipped, the two integers behind it would match Add, but the lookup
    // fails because the list ended there.
    Case const cases[] = {
        {"unknown name", xmlCall("Sum", integer("1") + integer("2")), "unknown function or wrong signature: \"Sum\""},
        {"wrong signature", xmlCall("Add", integer("1") + xmlValue("argument", "Float", "2")),
         "unknown function or wrong signature: \"Add\""},
        {"second argument of unknown datatype", xmlCall("Add", integer("1") + xmlValue("argument", "Int", "2")),
         "expression is of unknown datatype: Int"},
        {"both arguments fail, the last text stays",
         xmlCall("Add", xmlValue("argument", "Int", "1") + xmlValue("argument", "Real", "2")),
         "expression is of unknown datatype: Real"},
        {"more than 10 arguments", xmlCall("Many", eleven), "function \"Many\" is called with more than 10 arguments"},
        {"a text argument ends the list", xmlCall("Add", "<argument>5</argument>" + integer("1") + integer("2")),
         "unknown function or wrong signature: \"Add\""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nullptr, parse(c.xml));
        EXPECT_EQ(c.text, recorded());
    }
    // Checked after all rows: a call that fails is not noted as required, even when its name is
    // declared.
    EXPECT_TRUE(required().empty());
}

TEST_F(FunctionEnvironmentTest, MissingChildrenAreRequiredTags) {
    declare("Count", {"Integer32"});
    // The last row has both children but in the wrong order. It is reported as a missing
    // functionname, so the name has to precede the argument list.
    expectRequiredTags({
        {"<c datatype='Integer32' expressiontype='function'><argumentlist/></c>", "functionname"},
        {"<c datatype='Integer32' expressiontype='function'><functionname>Count</functionname></c>", "argumentlist"},
        {"<c datatype='Integer32' expressiontype='function'><argumentlist/><functionname>Count</functionname></c>",
         "functionname"},
    });
}

TEST_F(FunctionEnvironmentTest, CopiesShareDeclarationsRegistrarAndAllocator) {
    FunctionID count = declare("Count", {"Integer32"}, &invokeCount);
    FunctionEnvironment copy(environment);
    // Starts without declarations and without a registrar, so whatever it can do later came from
    // the assignment.
    FunctionEnvironment assigned(SharedPtr<Reflection::Function::FunctionDeclarationManager>(), nullptr, allocator);
    assigned = copy;
    // Comparing the pointers shows that the manager itself is shared, not duplicated.
    EXPECT_EQ(declarations.get(), assigned.getFunctionDeclarations().get());
    Tree node(parse(xmlCall("Count", ""), &assigned));
    ASSERT_NE(nullptr, node);
    // The parse ran with the assigned environment, while required() reads the fixture's registrar.
    // Finding count there proves that both use the same one.
    EXPECT_EQ((std::vector<FunctionID>{count}), required());
}

}  // namespace
