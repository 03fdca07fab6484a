/*
 * Looks up member functions of reflected datatypes, wraps them in call nodes and checks what
 * evaluating, comparing, cloning and renumbering those nodes does. The helper named call picks the
 * node class from the return datatype. A call on a variable works on that variable, so its effect
 * carries over to later evaluations and to other nodes that use the same id. A call on a constant
 * works on a copy held by the call, and the constant stays as it was.
 */
#include "common/parser/formula/support/untypedfixture.h"
#include "support/testsupport.h"

#include <vesk/common/container/vector.h>
#include <vesk/common/math/vec3.h>
#include <vesk/common/parser/formula/datatypefunctionmathvalue.h>
#include <vesk/common/parser/formula/untypeddatatypefunctionmathvalue.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace VESK::Common;
using namespace VESK::Common::Parser::Formula;
using Math::Vec3;
using Reflection::Datatype::DatatypeID;
using Reflection::Function::FunctionID;
using VeskTest::Tree;

namespace {

typedef Container::Vector<int> Integers;

struct DatatypeFunctionMathValueTest : VeskTest::UntypedFixture {
    /// The call of the member function `name` on `object` with `arguments`, looked up and
    /// typed by its return datatype as the expression parser does.
    MathValue* call(char const* name, MathValue* object, std::vector<MathValue*> const& arguments) {
        // Functions are found by name and argument datatypes, so the types are collected from the
        // argument nodes first. The object and the arguments go to the new node, and the caller
        // holds just the returned root.
        DatatypeBase* objectType = layer.manager->getDatatype(object->getDatatypeID());
        Container::Vector<DatatypeID> types(allocator);
        Container::Vector<MathValue*> nodes(allocator);
        for (MathValue* argument : arguments) {
            types.push_back(argument->getDatatypeID());
            nodes.push_back(argument);
        }
        FunctionID function = objectType->getFunctionID(name, types);
        // A default FunctionID means that no function matched the name and types.
        EXPECT_NE(FunctionID(), function) << name;
        // The node gets the declared signature, read back from the function, not the list built
        // from the arguments.
        Container::Vector<DatatypeID> declared(allocator);
        objectType->getArgumentSignature(declared, function);
        DatatypeID result = objectType->getReturnValueType(function);
        // Five result datatypes have a typed node. Anything else, such as String or the void
        // result of PushBack, goes to the untyped node, which needs the result id passed in.
        if (result == layer.id("Boolean")) {
            return new (allocator) DatatypeFunctionMathValue<bool>(function, object, declared, nodes);
        }
        if (result == layer.id("UnsignedInteger32")) {
            return new (allocator) DatatypeFunctionMathValue<unsigned int>(function, object, declared, nodes);
        }
        if (result == layer.id("Integer32")) {
            return new (allocator) DatatypeFunctionMathValue<int>(function, object, declared, nodes);
        }
        if (result == layer.id("Integer64")) {
            return new (allocator) DatatypeFunctionMathValue<int64_t>(function, object, declared, nodes);
        }
        if (result == layer.id("Float")) {
            return new (allocator) DatatypeFunctionMathValue<float>(function, object, declared, nodes);
        }
        return new (allocator) UntypedDatatypeFunctionMathValue(function, object, result, declared, nodes);
    }

    MathValue* integers(unsigned int id) { return variable("Container[Integer32]", id); }
    Integers values(std::vector<int> const& from) {
        Integers made(layer.allocator);
        made.assign(from.begin(), from.end());
        return made;
    }
    std::vector<int> elements(Integers const& container) { return std::vector<int>(container.begin(), container.end()); }
    // The ids keep the order in which the node reports them, and the tests below compare that
    // order too.
    std::vector<unsigned int> variablesOf(MathValue* node) {
        Container::Vector<unsigned int> ids(allocator);
        node->getContainingVariables(ids);
        return std::vector<unsigned int>(ids.begin(), ids.end());
    }
};

TEST_F(DatatypeFunctionMathValueTest, ACallOnAVariableChangesTheVariable) {
    variables.set(0, values({}));
    // The argument is variable 1 and not a constant, so the same node reads it again on each
    // evaluation and pushes 7, then 8, then 9.
    Tree push(call("PushBack", integers(0), {variable("Integer32", 1)}));
    EXPECT_EQ(Reflection::Datatype::VOID_DATATYPE_ID, push->getDatatypeID());
    ASSERT_NE(nullptr, dynamic_cast<UntypedDatatypeFunctionMathValue*>(push.get()));
    for (int value : {7, 8, 9}) {
        variables.set(1, value);
        // PushBack returns nothing, so there is no result to write and null is passed.
        push->getValue(nullptr, &variables);
    }
    EXPECT_EQ((std::vector<int>{7, 8, 9}), elements(variables.at<Integers>(0)));

    Tree size(call("Size", integers(0), {}));
    EXPECT_EQ(3u, evaluate<unsigned int>(size.get()));
    unsigned int untypedResult = 0;
    // The same typed node also answers through the untyped getValue, which writes into the memory
    // it is given.
    size->getValue(&untypedResult, &variables);
    EXPECT_EQ(3u, untypedResult);
}

TEST_F(DatatypeFunctionMathValueTest, ACallOnAnythingElseChangesOnlyItsOwnCopy) {
    // The raw pointer is kept to look at the constant afterwards. The push node holds the
    // constant, so the pointer is good only while push lives.
    UntypedAtomicMathValue* constant = untyped("Container[Integer32]", values({1}));
    Tree push(call("PushBack", constant, {FormulaFixture::constant(5)}));
    push->getValue(nullptr, &variables);
    push->getValue(nullptr, &variables);
    // Two pushes of 5 have run, yet the constant still holds just its 1.
    EXPECT_EQ((std::vector<int>{1}), elements(*static_cast<Integers const*>(constant->getConstantValue())));
}

TEST_F(DatatypeFunctionMathValueTest, TheReturnDatatypeChoosesTheNode) {
    Tree length(call("GetLength", untyped("Vec3f", Vec3<float>(3, 4, 0)), {}));
    ASSERT_NE(nullptr, dynamic_cast<DatatypeFunctionMathValue<float>*>(length.get()));
    // The length of (3, 4, 0) is the root of 9 + 16, exactly 5.
    EXPECT_EQ(5.0f, evaluate<float>(length.get()));
    EXPECT_EQ(layer.id("Float"), length->getDatatypeID());

    Container::Vector<BasicString<char>> texts(layer.allocator);
    texts.push_back("a");
    texts.push_back("b");
    variables.set(0, texts);
    Tree element(call("GetElement", variable("Container[String]", 0), {FormulaFixture::constant(1u)}));
    ASSERT_NE(nullptr, dynamic_cast<UntypedDatatypeFunctionMathValue*>(element.get()));
    EXPECT_EQ(layer.id("String"), element->getDatatypeID());
    EXPECT_EQ("b", evaluateString(element.get()));

    Tree typed(call("Size", integers(0), {}));
    EXPECT_NE(length->getTypeID(), typed->getTypeID()) << "each T has a class number of its own";
    // Both calls have nothing but constant arguments, and length even has a constant object, yet
    // neither counts as constant or can be merged.
    for (MathValue* node : {length.get(), element.get()}) {
        EXPECT_FALSE(node->isConstant());
        EXPECT_FALSE(node->isReferenceValue());
        EXPECT_EQ(nullptr, node->merge());
        EXPECT_EQ(Expression::OP_NONE, node->getOperationType());
        EXPECT_EQ(DatatypeID(), node->getLeftDatatypeID());
    }
}

TEST_F(DatatypeFunctionMathValueTest, AnIndexOutsideTheObjectLeavesTheResult) {
    variables.set(0, values({4}));
    Tree element(call("GetElement", integers(0), {FormulaFixture::constant(3u)}));
    // The preset -1 shows that a failed call leaves the result untouched: the container has one
    // element, so index 3 fails the range check.
    int result = -1;
    static_cast<TypedMathValue<int>*>(element.get())->getTypedValue(result, &variables);
    EXPECT_EQ(-1, result);
    EXPECT_EQ("index < size\nError Message: container element index out of range: 3", VeskTest::takeSingleAssertion());
}

TEST_F(DatatypeFunctionMathValueTest, EqualityComparesFunctionAndArgumentsButNotObjects) {
    // The object is not compared, so pushes on variables 0 and 2 match when the argument matches.
    // Clear and Size differ although neither takes an argument, and the two GetLength calls differ
    // because they belong to different datatypes.
    expectEquality({
        {"push on different variables", call("PushBack", integers(0), {FormulaFixture::constant(7)}),
         call("PushBack", integers(2), {FormulaFixture::constant(7)}), true},
        {"push of different values", call("PushBack", integers(0), {FormulaFixture::constant(7)}),
         call("PushBack", integers(0), {FormulaFixture::constant(8)}), false},
        {"element of different variables", call("GetElement", integers(0), {FormulaFixture::constant(1u)}),
         call("GetElement", integers(2), {FormulaFixture::constant(1u)}), true},
        {"different elements", call("GetElement", integers(0), {FormulaFixture::constant(1u)}),
         call("GetElement", integers(0), {FormulaFixture::constant(2u)}), false},
        {"Clear and Size", call("Clear", integers(0), {}), call("Size", integers(0), {}), false},
        {"GetLength of Vec3f and String", call("GetLength", untyped("Vec3f", Vec3<float>(1, 0, 0)), {}),
         call("GetLength", string("x"), {}), false},
    });
}

TEST_F(DatatypeFunctionMathValueTest, TheObjectsVariablesComeFirst) {
    Tree element(call("GetElement", integers(0), {variable("UnsignedInteger32", 1)}));
    Tree push(call("PushBack", integers(0), {variable("Integer32", 3)}));
    EXPECT_EQ((std::vector<unsigned int>{0, 1}), variablesOf(element.get()));
    EXPECT_EQ((std::vector<unsigned int>{0, 3}), variablesOf(push.get()));

    element->replaceVariableAccessID(0, 4);
    // Renumbering reaches the arguments as well as the object: {0, 3} becomes {0, 5} here, then
    // {6, 5}.
    push->replaceVariableAccessID(3, 5);
    push->replaceVariableAccessID(0, 6);
    EXPECT_EQ((std::vector<unsigned int>{4, 1}), variablesOf(element.get()));
    EXPECT_EQ((std::vector<unsigned int>{6, 5}), variablesOf(push.get()));
}

TEST_F(DatatypeFunctionMathValueTest, ClonesShareNothing) {
    Tree onConstant(call("PushBack", untyped("Container[Integer32]", values({1})), {FormulaFixture::constant(2)}));
    // Evaluated once before cloning, so the clone is taken from a node that has already run on its
    // own copy.
    onConstant->getValue(nullptr, &variables);
    Tree constantCopy(onConstant->clone());
    ASSERT_NE(nullptr, constantCopy);
    // Freed before the clone runs, so anything the two still shared would be used after its
    // release.
    onConstant.reset();
    constantCopy->getValue(nullptr, &variables);

    variables.set(0, values({}));
    Tree onVariable(call("PushBack", integers(0), {FormulaFixture::constant(3)}));
    Tree variableCopy(onVariable->clone());
    Tree size(call("Size", integers(0), {}));
    Tree sizeCopy(size->clone());
    ASSERT_NE(nullptr, variableCopy);
    onVariable.reset();
    variableCopy->getValue(nullptr, &variables);
    EXPECT_TRUE(sizeCopy->isEqual(size.get()));
    // The clone of the push still names variable 0, so its single element is what the cloned Size
    // call counts.
    EXPECT_EQ(1u, evaluate<unsigned int>(sizeCopy.get()));
    EXPECT_EQ((std::vector<int>{3}), elements(variables.at<Integers>(0)));
}

TEST_F(DatatypeFunctionMathValueTest, MoreThanTenArgumentsAreRefused) {
    Container::Vector<DatatypeID> signature(allocator);
    signature.push_back(layer.id("Integer32"));
    Container::Vector<MathValue*> arguments(allocator);
    // Eleven is one over the limit. The nodes are built directly, because the lookup in call needs
    // argument types that match a function, and PushBack takes one argument.
    for (int i = 0; i < 11; ++i) {
        arguments.push_back(FormulaFixture::constant(i));
    }
    variables.set(0, values({}));
    DatatypeBase* containers = datatype("Container[Integer32]");
    FunctionID push = containers->getFunctionID("PushBack", signature);
    Tree typed(new (allocator) DatatypeFunctionMathValue<int>(push, integers(0), signature, arguments));
    EXPECT_EQ("arguments.size() <= 10\nError Message: a function call holds at most 10 arguments",
              VeskTest::takeSingleAssertion());
    // The second node gets constants of its own, since the first eleven were handed to the node
    // above.
    arguments.clear();
    for (int i = 0; i < 11; ++i) {
        arguments.push_back(FormulaFixture::constant(i));
    }
    Tree untypedCall(new (allocator) UntypedDatatypeFunctionMathValue(push, integers(0), Reflection::Datatype::VOID_DATATYPE_ID,
                                                                    signature, arguments));
    EXPECT_EQ("arguments.size() <= 10\nError Message: a function call holds at most 10 arguments",
              VeskTest::takeSingleAssertion());
}

}  // namespace
