/*
 * Checks the datatype objects through their DatatypeBase interface: making, copying, parsing and
 * ending values, operators, member function calls, and an object that was never registered. The
 * fixture looks a datatype up by name in a TestReflectionLayer, and the tests hand it untyped
 * pointers, as a caller would that knows the type only at run time. Values made from the second
 * counting allocator have to be given back to it before the fixture ends. Expected errors are
 * taken right after the call that raises them, so that the next check starts with none pending.
 */
#include "common/reflection/support/testreflectionlayer.h"
#include "support/countingallocator.h"
#include "support/testsupport.h"

#include <vesk/common/library.h>
#include <vesk/common/reflection/datatype/datatype.h>
#include <vesk/common/reflection/datatype/datatypebase.h>
#include <vesk/common/reflection/function/functionargumentlist.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>

using namespace VESK::Common;
using namespace VESK::Common::Reflection::Datatype;
using Reflection::Function::FunctionArgumentList;
using Reflection::Function::FunctionID;
using VeskTest::CountingAllocator;

namespace {

// The standard datatypes on a counting allocator; values are made from a second one.
struct DatatypeFixture : ::testing::Test {
    DatatypeFixture() : valueCounting(new CountingAllocator()), values(valueCounting) {}
    // The body runs before the members go, so values still keeps the allocator alive while its
    // block count is read. A value that a test forgets to delete fails here.
    ~DatatypeFixture() override { EXPECT_EQ(0u, valueCounting->liveBlocks()); }

    DatatypeBase& datatype(char const* name) { return *layer.manager->getDatatype(layer.id(name)); }

    VeskTest::TestReflectionLayer layer;
    CountingAllocator* valueCounting;
    SharedPtr<Memory::Allocator> values;
};

}  // namespace

TEST_F(DatatypeFixture, ValuesAreMadeCopiedAndEndedInBlocksOfTheValueSize) {
    DatatypeBase& string = datatype("String");
    BasicString<char> text("a text");
    void* clone = string.cloneValue(&text, values);
    ASSERT_NE(nullptr, clone);
    EXPECT_EQ(sizeof(BasicString<char>), valueCounting->mAllocSizes.back());
    text = "changed";
    EXPECT_STREQ("a text", static_cast<BasicString<char>*>(clone)->getCString());  // a deep copy

    void* made = string.createDefaultValue(values);
    EXPECT_STREQ("", static_cast<BasicString<char>*>(made)->getCString());
    // The source comes first and the target second: the text of clone, untouched by the change to
    // text, replaces the empty string in made.
    string.assignValue(clone, made);
    EXPECT_STREQ("a text", static_cast<BasicString<char>*>(made)->getCString());
    string.deleteValue(made, values);
    string.deleteValue(clone, values);

    // In memory of the caller's own.
    alignas(8) unsigned char memory[sizeof(BasicString<char>)];
    string.constructDefaultValue(memory);
    string.assignValue(&text, memory);
    EXPECT_STREQ("changed", reinterpret_cast<BasicString<char>*>(memory)->getCString());
    string.destructValue(memory);
    // getDefaultValue constructs a new value in the given memory and returns that same address, so
    // the value before it had to be destructed and this one needs its own destructValue.
    EXPECT_EQ(static_cast<void*>(memory), string.getDefaultValue(memory));
    string.destructValue(memory);

    // The forms without an allocator take the datatype's own.
    size_t before = layer.counting->liveBlocks();
    void* own = string.createDefaultValue();
    EXPECT_EQ(before + 1, layer.counting->liveBlocks());
    string.freeValue(own);
    own = string.cloneValue(&text);
    string.deleteValue(own);
    EXPECT_EQ(before, layer.counting->liveBlocks());
}

TEST_F(DatatypeFixture, NullPointersAndMissingMemoryAreHarmless) {
    DatatypeBase& vec3d = datatype("Vec3d");
    // The flag fails one allocation and is then used up, so it is set again for the clone. Both
    // calls answer null instead of throwing.
    valueCounting->mFailNext = true;
    EXPECT_EQ(nullptr, vec3d.createDefaultValue(values));
    valueCounting->mFailNext = true;
    Math::Vec3<double> v(1, 2, 3);
    EXPECT_EQ(nullptr, vec3d.cloneValue(&v, values));
    EXPECT_EQ(nullptr, vec3d.createDefaultValue(SharedPtr<Memory::Allocator>()));
    EXPECT_EQ(nullptr, vec3d.cloneValue(nullptr, values));
    EXPECT_EQ(nullptr, vec3d.getDefaultValue(nullptr));
    vec3d.copyConstructValue(&v, nullptr);
    vec3d.constructDefaultValue(nullptr);
    vec3d.assignValue(nullptr, &v);
    vec3d.assignValue(&v, nullptr);
    vec3d.destructValue(nullptr);
    vec3d.deleteValue(nullptr, values);
    vec3d.deleteValue(nullptr);
    vec3d.freeValue(nullptr);
    vec3d.writeValue(nullptr, nullptr);
    vec3d.readValue(&v, nullptr);
    // v was the one valid argument of several calls above. Its unchanged 1, 2, 3 shows that a null
    // partner causes no write, and the empty free list shows that no null was passed on to the
    // allocator.
    EXPECT_EQ(Math::Vec3<double>(1, 2, 3), v);
    EXPECT_TRUE(valueCounting->mFreed.empty());
}

TEST_F(DatatypeFixture, ParsesTextWithItsParseFunctionOrReportsThatItHasNone) {
    void* value = datatype("UnsignedInteger32").parseValue("4294967295", values);
    EXPECT_EQ(0xFFFFFFFFu, *static_cast<unsigned int*>(value));
    EXPECT_EQ(4u, valueCounting->mAllocSizes.back());
    datatype("UnsignedInteger32").deleteValue(value, values);

    EXPECT_EQ(nullptr, datatype("Container[WString]").parseValue("{}", values));
    EXPECT_EQ("mParseFunction\nError Message: no parse function defined for type: Container[WString]",
              VeskTest::takeSingleAssertion());
    EXPECT_TRUE(valueCounting->mAllocSizes.size() == 1);
}

TEST_F(DatatypeFixture, BasicDatatypesClaimEveryOperatorButOnlyReportItsUse) {
    DatatypeBase& integer = datatype("Integer32");
    EXPECT_TRUE(integer.hasAddition());
    EXPECT_TRUE(integer.hasSmallerEqual());
    int a = 1, b = 2, result = 77;
    integer.callAddition(&result, &a, &b);
    EXPECT_EQ("\nError Message: callAddition only usable with non basic datatypes", VeskTest::takeSingleAssertion());
    integer.callEqual(&result, &a, &b);
    EXPECT_EQ("\nError Message: callEqual only usable with non basic datatypes", VeskTest::takeSingleAssertion());
    EXPECT_EQ(77, result);
}

TEST_F(DatatypeFixture, VectorOperatorsWorkComponentWise) {
    float const nan = std::nanf("");
    Math::Vec2<float> a(1.0f, 2.0f), b(1.0f, 2.0f), c(nan, 2.0f), d(nan, 2.0f);
    DatatypeBase& vec2f = datatype("Vec2f");
    // The result goes into the middle byte, and the 0xAA neighbours would reveal an operator that
    // writes more than a one-byte bool, such as a whole int.
    unsigned char flags[3] = {0xAA, 0xAA, 0xAA};
    vec2f.callEqual(&flags[1], &a, &b);
    EXPECT_EQ(1, flags[1]);
    // c and d are filled alike, so a comparison of their bytes could give 1. Comparing the
    // components by floating-point rules gives 0, and callUnequal has to give the opposite.
    vec2f.callEqual(&flags[1], &c, &d);  // NaN equals nothing
    EXPECT_EQ(0, flags[1]);
    vec2f.callUnequal(&flags[1], &c, &d);
    EXPECT_EQ(1, flags[1]);
    EXPECT_EQ(0xAA, flags[0]);  // one byte written, no more
    EXPECT_EQ(0xAA, flags[2]);

    Math::Vec3<float> x(1, 2, 3), y(0.5f, 0.5f, 0.5f), sum;
    x.mW = 9;  // the fourth component is not part of the value
    datatype("Vec3f").callAddition(&sum, &x, &y);
    EXPECT_EQ(Math::Vec3<float>(1.5f, 2.5f, 3.5f), sum);
    EXPECT_EQ(0.0f, sum.mW);
    datatype("Vec3f").callSubstraction(&sum, &x, &y);
    EXPECT_EQ(Math::Vec3<float>(0.5f, 1.5f, 2.5f), sum);
    bool equal = false;
    Math::Vec3<float> sameXYZ(1, 2, 3);
    datatype("Vec3f").callEqual(&equal, &x, &sameXYZ);
    EXPECT_TRUE(equal);

    // Integer components wrap around: INT_MAX + 1 gives INT_MIN, and INT_MIN - 1 gives INT_MAX. A
    // plain signed int operation would be undefined on these operands, so the operators must not
    // depend on one.
    Math::Vec3<int> big(INT_MAX, INT_MIN, 0), one(1, 1, -1), wrapped;
    datatype("Vec3i32").callAddition(&wrapped, &big, &one);
    EXPECT_EQ(Math::Vec3<int>(INT_MIN, INT_MIN + 1, -1), wrapped);
    datatype("Vec3i32").callSubstraction(&wrapped, &big, &one);
    EXPECT_EQ(Math::Vec3<int>(INT_MAX - 1, INT_MAX, 1), wrapped);
}

TEST_F(DatatypeFixture, StringsConcatenateIntoTheResultAndCompare) {
    // The old contents show that callAddition replaces its result, giving abcd, and does not
    // append to what was there.
    BasicString<wchar_t> a(L"ab"), b(L"cd"), result(L"old contents");
    DatatypeBase& wstring = datatype("WString");
    wstring.callAddition(&result, &a, &b);
    EXPECT_TRUE(result == L"abcd");
    bool equal = true;
    wstring.callEqual(&equal, &a, &b);
    EXPECT_FALSE(equal);
    wstring.callUnequal(&equal, &a, &b);
    EXPECT_TRUE(equal);
    EXPECT_FALSE(wstring.hasSubstraction());
    wstring.callSubstraction(&result, &a, &b);
    EXPECT_EQ("\nError Message: callSubstraction is not supported by datatype: WString",
              VeskTest::takeSingleAssertion());
    EXPECT_TRUE(result == L"abcd");
}

TEST_F(DatatypeFixture, ContainersCompareSizeAndElementsAndHaveNoArithmetic) {
    typedef Container::Vector<BasicString<char>> Strings;
    // The two containers use different allocators, which must not count in the comparison; only
    // sizes and elements do.
    Strings a(values), b(Library::getTempAlloc());
    a.push_back("x");
    b.push_back("x");
    DatatypeBase& strings = datatype("Container[String]");
    bool equal = false;
    strings.callEqual(&equal, &a, &b);
    EXPECT_TRUE(equal);
    // An empty string is added so that the first elements still match and only the sizes, 1
    // against 2, make the containers differ.
    b.push_back("");
    strings.callEqual(&equal, &a, &b);
    EXPECT_FALSE(equal);

    Container::Vector<bool> bits(values), otherBits(values);
    bits.push_back(true);
    otherBits.push_back(false);
    datatype("Container[Boolean]").callUnequal(&equal, &bits, &otherBits);
    EXPECT_TRUE(equal);

    Strings result(values);
    result.push_back("kept");
    // Each row pairs an operator with the name its report must contain; callEqual and callUnequal
    // are absent because containers support them.
    struct Case {
        void (DatatypeBase::*call)(void*, void const*, void const*);
        char const* report;
    } const cases[] = {
        {&DatatypeBase::callAddition, "callAddition"},
        {&DatatypeBase::callMultiplication, "callMultiplication"},
        {&DatatypeBase::callDivision, "callDivision"},
        {&DatatypeBase::callGreater, "callGreater"},
        {&DatatypeBase::callSmallerEqual, "callSmallerEqual"},
    };
    for (Case const& c : cases) {
        (strings.*c.call)(&result, &a, &b);
        EXPECT_EQ(std::string("\nError Message: ") + c.report + " is not supported by datatype: Container[String]",
                  VeskTest::takeSingleAssertion());
    }
    ASSERT_EQ(1u, result.size());
    EXPECT_STREQ("kept", result[0].getCString());
}

TEST_F(DatatypeFixture, MemberFunctionCallsGoToTheDatatypesOwnRegistrar) {
    DatatypeBase& integer = datatype("Integer32");
    Container::Vector<DatatypeID> noArguments(Library::getTempAlloc());
    // Looking up an unknown function is not an error: it answers the invalid ID without a report,
    // whereas using an ID that was never registered does report.
    EXPECT_EQ(FunctionID(), integer.getFunctionID("GetLength", noArguments));
    FunctionArgumentList arguments(noArguments, Library::getTempAlloc());
    int value = 0;
    integer.callFunction(FunctionID(0), &value, arguments);
    EXPECT_EQ("mCFunctions.size() >= GetIDWrapperValue(id)\nError Message: invalid functionID - internal error",
              VeskTest::takeSingleAssertion());
    integer.getReturnValueType(FunctionID(0));
    EXPECT_EQ("\nError Message: invalid functionID: 0", VeskTest::takeSingleAssertion());
}

TEST(Datatype, AnObjectNotYetRegisteredHasNoNameAndTheInvalidID) {
    struct Fresh : Datatype<double> {
        // Built directly, without registerDatatype, so no manager has given it an ID or a name;
        // 2.5 is the default value that getDefaultValue later writes over the 0 in value.
        Fresh() : Datatype<double>(2.5) {}
    };
    Fresh fresh;
    EXPECT_STREQ("", fresh.getName().getCString());
    EXPECT_EQ(DatatypeID(), fresh.getDatatypeID());
    EXPECT_EQ(DatatypeID(), fresh.getID());
    EXPECT_EQ(8u, fresh.getValueSize());
    EXPECT_FALSE(TypedDatatype<double>::exists());  // only registration sets the module's pointer
    double value = 0;
    EXPECT_EQ(&value, fresh.getDefaultValue(&value));
    EXPECT_EQ(2.5, value);
}
