/*
 * Binds functions of this test module to IDs in a FunctionRegistrar and calls them through
 * argument lists, checking what is written, what is refused and which assertions are reported. The
 * registrar takes its allocator from the reflection layer, and the layer's manager supplies the
 * type IDs from which signatures are built. A call passes a result pointer, an ID, an object
 * pointer and a list whose types must match the bound function. The last test reaches a function
 * through a datatype's own call path instead of the registrar.
 */
#include "common/reflection/support/testreflectionlayer.h"
#include "support/countingallocator.h"
#include "support/testsupport.h"

#include <vesk/common/container/vector.h>
#include <vesk/common/library.h>
#include <vesk/common/math/vec2.h>
#include <vesk/common/reflection/datatype/datatypebase.h>
#include <vesk/common/reflection/function/functionargumentlist.h>
#include <vesk/common/reflection/function/functionregistrar.h>
#include <vesk/common/reflection/function/registerfunction.h>
#include <vesk/common/reflection/registerstandarddatatypes.h>

#include <gtest/gtest.h>

#include <string>

using namespace VESK::Common;
using namespace VESK::Common::Reflection;
using Datatype::DatatypeID;
using Function::FunctionArgumentList;
using Function::FunctionID;
using Function::FunctionRegistrar;
using Function::registerFunction;

namespace {

// Targets of this test module; the signature types are looked up in this module, so it
// registers the standard datatypes itself.
struct RegisterFunctionFixture : ::testing::Test {
    RegisterFunctionFixture() : registrar(layer.allocator) { registerStandardDatatypes(layer.manager); }

    // Must stay above the registrar: members are built in declaration order and the registrar's
    // constructor reads this layer's allocator. Destruction runs in reverse, so the registrar goes
    // before the layer.
    VeskTest::TestReflectionLayer layer;
    FunctionRegistrar registrar;
};

// Changes the object and returns the new value, so a call leaves a trace even when its result is
// thrown away.
float growX(Math::Vec2<float>& vector, float step) {
    vector.mX += step;
    return vector.mX;
}

// Bound but not called: long double has no registered datatype, which makes the binding fail.
float scaledLength(Math::Vec2<float> const& vector, long double factor) {
    return static_cast<float>(vector.getLength() * factor);
}

// Shared by the whole process, so a test sets it to 0 before counting.
int gTicks = 0;

// With "ab" and 3 the text grows from empty over "ab" and "abab" to "ababab"; 0 times gives an
// empty string.
BasicString<char> repeated(BasicString<char> const& text, unsigned int times) {
    BasicString<char> out;
    for (unsigned int i = 0; i < times; ++i) {
        out = out + text;
    }
    return out;
}

void tick() { ++gTicks; }

}  // namespace

TEST_F(RegisterFunctionFixture, AFreeFunctionIsCalledWithoutObjectAndRefusesAListOfAnotherLength) {
    FunctionID repeat = Function::registerFreeFunction(registrar, "Repeat", &repeated);
    FunctionID ticked = Function::registerFreeFunction(registrar, "Tick", &tick);
    Container::Vector<DatatypeID> signature(Library::getTempAlloc());
    registrar.getFullSignature(signature, repeat);
    // The full signature starts with the return type, so String stands here twice: once as result,
    // once as first argument.
    EXPECT_EQ(layer.signature({"String", "String", "UnsignedInteger32"}), signature);
    EXPECT_EQ(Datatype::VOID_DATATYPE_ID, registrar.getReturnValueType(ticked));

    // An argument list leaves out the return type; its positions count from 0.
    FunctionArgumentList arguments(layer.signature({"String", "UnsignedInteger32"}), layer.allocator);
    BasicString<char> ab("ab");
    unsigned int three = 3;
    arguments.setValue(&ab, 0);
    arguments.setValue(&three, 1);
    // Starts with a text the function cannot produce, so a call that did not happen would show.
    BasicString<char> result("unchanged");
    registrar.callFunction(&result, repeat, nullptr, arguments);
    EXPECT_STREQ("ababab", result.getCString());

    FunctionArgumentList none(layer.signature({}), layer.allocator);
    registrar.callFunction(&result, repeat, nullptr, none);  // refused: the result stays
    EXPECT_STREQ("ababab", result.getCString());
    gTicks = 0;
    registrar.callFunction(ticked, nullptr, none);
    registrar.callFunction(&result, ticked, nullptr, none);  // void serves both forms
    registrar.callFunction(ticked, nullptr, arguments);
    // Three calls were made, but the last passed two arguments to a function that takes none, so
    // it was refused and did not count.
    EXPECT_EQ(2, gTicks);

    // The cast gives the null pointer a function type, from which the template can deduce the
    // signature. A default FunctionID marks the failed binding.
    EXPECT_EQ(FunctionID(), Function::registerFreeFunction(registrar, "Tick", static_cast<void (*)()>(nullptr)));
    EXPECT_EQ("\nError Message: functionpointer is a zero pointer", VeskTest::takeSingleAssertion());
}

TEST_F(RegisterFunctionFixture, DeclaresTheFullSignatureAndReplacesTheEntryWhenBoundAgain) {
    FunctionID length = registerFunction(registrar, "GetLength", &Math::Vec2<float>::getLength);
    FunctionID grow = registerFunction(registrar, "Grow", &growX);
    // IDs follow the order of binding, starting at 0.
    EXPECT_EQ(FunctionID(0), length);
    EXPECT_EQ(FunctionID(1), grow);
    Container::Vector<DatatypeID> signature(Library::getTempAlloc());
    registrar.getFullSignature(signature, grow);
    EXPECT_EQ(layer.signature({"Float", "Float"}), signature);  // the value is the object, not an argument

    // Bound again, as a second module does: the same ID, a new entry in place of the old.
    size_t before = layer.counting->liveBlocks();
    EXPECT_EQ(grow, registerFunction(registrar, "Grow", &growX));
    // An equal number of live blocks shows that the old entry was freed when the new one took its
    // place.
    EXPECT_EQ(before, layer.counting->liveBlocks());

    FunctionArgumentList step(layer.signature({"Float"}), layer.allocator);
    float half = 0.5f;
    step.setValue(&half, 0);
    Math::Vec2<float> vector(1, 0);
    float x = 0;
    registrar.callFunction(&x, grow, &vector, step);
    EXPECT_EQ(1.5f, x);
    registrar.callFunction(nullptr, grow, &vector, step);  // a null result: called, nothing written
    // The first call took mX from 1 to 1.5 and the second, without a result, to 2.0, while x kept
    // the 1.5 of the first.
    EXPECT_EQ(2.0f, vector.mX);
    registrar.callFunction(&x, grow, nullptr, step);  // no value: nothing is called
    EXPECT_EQ(1.5f, x);
    EXPECT_TRUE(VeskTest::takeAssertions().empty());
}

TEST_F(RegisterFunctionFixture, ANullTargetOrAnUnregisteredTypeBindsNothing) {
    float (Math::Vec2<float>::*none)() const = nullptr;
    EXPECT_EQ(FunctionID(), registerFunction(registrar, "GetLength", none));
    EXPECT_EQ("\nError Message: functionpointer is a zero pointer", VeskTest::takeSingleAssertion());
    EXPECT_EQ(FunctionID(), registerFunction(registrar, "ScaledLength", &scaledLength));
    // "e" is the name the Itanium C++ ABI gives long double.
    EXPECT_EQ("TypedDatatype<T_DATATYPE>::exists()\nError Message: requested DataType: \"e\" is not registered",
              VeskTest::takeSingleAssertion());
    // An iterator that starts at its end means that neither failed binding left a declaration
    // behind.
    EXPECT_TRUE(registrar.getFunctionDeclarations()->getFunctionIterator().reachedEnd());
}

TEST_F(RegisterFunctionFixture, ABooleanArgumentIsReadAsOneByte) {
    Datatype::DatatypeBase* bits = layer.manager->getDatatype(layer.id("Container[Boolean]"));
    Container::Vector<DatatypeID> boolean = layer.signature({"Boolean"});
    FunctionArgumentList arguments(boolean, layer.allocator);
    *static_cast<unsigned char*>(arguments.getValuePtr(0)) = 2;  // not a bool's representation
    Container::Vector<bool> container(Library::getTempAlloc());
    // The function ID is found by name and argument types together, so the signature used here is
    // the one the list was built with.
    bits->callFunction(bits->getFunctionID("PushBack", boolean), &container, arguments);
    ASSERT_EQ(1u, container.size());
    EXPECT_TRUE(container[0]);
}
