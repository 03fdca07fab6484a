/*
 * Checks the functions bound to the built-in datatypes by going through the reflection layer, as a
 * script-like caller would: find a function by name and signature, fill a FunctionArgumentList,
 * call it through DatatypeBase. Values are made from text, passed as untyped pointers and compared
 * with a value parsed from the expected text. The fixture supplies the layer and a counting
 * allocator for those values, and each test has to give back what it took from that allocator
 * before the fixture ends. The remaining tests cover the declared function lists, argument lists
 * of the wrong length, wide strings and container storage.
 */
#include "common/reflection/support/boundfunctionlist.h"
#include "common/reflection/support/builtintypes.h"
#include "common/reflection/support/testreflectionlayer.h"
#include "support/countingallocator.h"
#include "support/testsupport.h"

#include <vesk/common/container/vector.h>
#include <vesk/common/library.h>
#include <vesk/common/math/vec2.h>
#include <vesk/common/math/vec3.h>
#include <vesk/common/reflection/datatype/boundfunctions.h>
#include <vesk/common/reflection/datatype/datatypebase.h>
#include <vesk/common/reflection/function/functionargumentlist.h>
#include <vesk/common/utility/basicstring.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

using namespace VESK::Common;
using namespace VESK::Common::Reflection;
using Datatype::DatatypeBase;
using Datatype::DatatypeID;
using Function::FunctionArgumentList;
using Function::FunctionID;
using VeskTest::CountingAllocator;

namespace {

// Values are written as the datatypes' own text forms and made with parseValue.
struct BoundFunctionsFixture : ::testing::Test {
    // `values` owns the allocator and the raw pointer only reads its counters. valueCounting is
    // declared before `values`, so it is set by the time `values` is built from it.
    BoundFunctionsFixture() : valueCounting(new CountingAllocator()), values(valueCounting) {}
    // The body runs before the members are destroyed, so the allocator is still alive when it is
    // asked. A value that was parsed but not released fails the test here.
    ~BoundFunctionsFixture() override { EXPECT_EQ(0u, valueCounting->liveBlocks()); }

    // The id must belong to a registered datatype, as the lookup result is dereferenced straight
    // away.
    DatatypeBase& datatype(DatatypeID id) { return *layer.manager->getDatatype(id); }
    DatatypeBase& datatype(char const* name) { return datatype(layer.id(name)); }

    // The caller owns the returned value and hands it to `release` with the same datatype, so that
    // it returns to the allocator it came from.
    void* parse(DatatypeBase& type, char const* text) { return type.parseValue(text, values); }
    void release(DatatypeBase& type, void* value) { type.deleteValue(value, values); }

    /// Whether the values at `a` and `b` are equal: the scalars (IDs 0 to 10) byte for byte,
    /// the others by their equal operator.
    bool same(DatatypeBase& type, void const* a, void const* b) {
        // Comparing bytes tells 0 from -0 and accepts a NaN with identical bits; the == operator
        // on floating-point values would decide both the other way round.
        if (GetIDWrapperValue(type.getDatatypeID()) <= 10) {
            return std::memcmp(a, b, type.getValueSize()) == 0;
        }
        bool equal = false;
        type.callEqual(&equal, a, b);
        return equal;
    }

    // Declared first and so destroyed last: the datatypes outlive the allocator reference used for
    // their values.
    VeskTest::TestReflectionLayer layer;
    CountingAllocator* valueCounting;
    SharedPtr<Memory::Allocator> values;
};

}  // namespace

// Each row is one call: the value is parsed, the function is looked up by the arguments'
// datatypes, and then the result, the value afterwards and the recorded assertions are compared.
// Rows with an Integer32 index show that the lookup also accepts a signature that differs from the
// declared UnsignedInteger32.
TEST_F(BoundFunctionsFixture, CallsByNameWorkOnTheValueAndRefuseIndexesOutsideIt) {
    struct Argument {
        char const* datatype;
        char const* text;
    };
    struct Case {
        char const* datatype;
        char const* value;
        char const* function;
        std::vector<Argument> arguments;  ///< their datatypes are the lookup's signature
        char const* result;     ///< the result expected (or kept: it starts as the default); null: no-result form
        char const* valueAfter; ///< null: unchanged
        char const* assertion;  ///< null: none
    };
    // The refusal text for vectors carries the dimension and the index asked for; the rows use the
    // first index past the end, the closest one that has to be refused.
    char const* const COMPONENT_2 = "index < 2\nError Message: vector component index out of range: 2";
    char const* const COMPONENT_3 = "index < 3\nError Message: vector component index out of range: 3";
    // Integer vectors compute in 32 bits. For (40000,40000) each square is 1600000000 and the sum
    // 3200000000: signed, it wraps to -1094967296, which has no real root; unsigned, it fits and
    // the root 56568.54 is cut to 56568. From -2147483648 to 1 the difference wraps to a magnitude
    // of 2147483647, whose square has 1 in its low 32 bits, hence distance 1. An index of -1 is
    // reported as 4294967295 by GetElement, which takes an unsigned index, but as -1 by
    // RemoveElement, which takes a signed one.
    Case const cases[] = {
        // Lengths and distances in each component type's arithmetic.
        {"Vec2f", "(3,4)", "GetLength", {}, "5", nullptr, nullptr},
        {"Vec3f", "(1,2,2)", "GetLength", {}, "3", nullptr, nullptr},
        {"Vec2d", "(1,1)", "GetDistance", {{"Vec2d", "(4,5)"}}, "5", nullptr, nullptr},
        {"Vec2i32", "(3,4)", "GetLength", {}, "5", nullptr, nullptr},
        {"Vec2i32", "(1,1)", "GetLength", {}, "1", nullptr, nullptr},                 // root of 2, truncated
        {"Vec2i32", "(65536,1)", "GetLength", {}, "1", nullptr, nullptr},             // 65536 squared wraps to 0
        {"Vec2i32", "(40000,40000)", "GetLength", {}, "-2147483648", nullptr, nullptr},  // wrapped sum negative
        {"Vec3i32", "(0,0,0)", "GetDistance", {{"Vec3i32", "(2,3,6)"}}, "7", nullptr, nullptr},
        {"Vec3i32", "(-2147483648,0,0)", "GetDistance", {{"Vec3i32", "(1,0,0)"}}, "1", nullptr, nullptr},
        {"Vec3u32", "(2,3,6)", "GetLength", {}, "7", nullptr, nullptr},
        {"Vec2u32", "(1,0)", "GetDistance", {{"Vec2u32", "(2,0)"}}, "1", nullptr, nullptr},  // 0xFFFFFFFF squared is 1
        {"Vec2u32", "(40000,40000)", "GetLength", {}, "56568", nullptr, nullptr},     // sum above INT_MAX, unsigned
        // Components.
        {"Vec3d", "(1,2,3)", "GetComponent", {{"UnsignedInteger32", "2"}}, "3", nullptr, nullptr},
        {"Vec2f", "(3,4)", "GetComponent", {{"Integer32", "1"}}, "4", nullptr, nullptr},
        {"Vec2u32", "(1,2)", "SetComponent", {{"UnsignedInteger32", "1"}, {"UnsignedInteger32", "9"}}, nullptr,
         "(1,9)", nullptr},
        {"Vec3f", "(1,2,3)", "SetComponent", {{"Integer32", "0"}, {"Float", "-5"}}, nullptr, "(-5,2,3)", nullptr},
        {"Vec2f", "(3,4)", "GetComponent", {{"UnsignedInteger32", "2"}}, "0", nullptr, COMPONENT_2},
        {"Vec3i32", "(1,2,3)", "SetComponent", {{"UnsignedInteger32", "3"}, {"Integer32", "7"}}, nullptr, nullptr,
         COMPONENT_3},
        // Strings: bytes and 16-bit units.
        {"String", "abc", "GetLength", {}, "3", nullptr, nullptr},
        {"String", "a\xc3\xa9", "GetLength", {}, "3", nullptr, nullptr},
        {"String", "", "GetLength", {}, "0", nullptr, nullptr},
        {"WString", "", "GetLength", {}, "0", nullptr, nullptr},
        {"WString", "abc", "GetLength", {}, "3", nullptr, nullptr},
        // Container[Integer32].
        {"Container[Integer32]", "{5;6;7}", "RemoveElement", {{"Integer32", "1"}}, nullptr, "{5;7}", nullptr},
        {"Container[Integer32]", "{5;6;7}", "RemoveElement", {{"UnsignedInteger32", "2"}}, nullptr, "{5;6}", nullptr},
        {"Container[Integer32]", "{5;7}", "Size", {}, "2", nullptr, nullptr},
        {"Container[Integer32]", "{5;7}", "GetElement", {{"UnsignedInteger32", "1"}}, "7", nullptr, nullptr},
        {"Container[Integer32]", "{5;7}", "GetElement", {{"Integer32", "0"}}, "5", nullptr, nullptr},
        {"Container[Integer32]", "{1;2;3}", "Clear", {}, nullptr, "", nullptr},
        {"Container[Integer32]", "", "Size", {}, "0", nullptr, nullptr},
        {"Container[Integer32]", "{1}", "PushBack", {{"Integer32", "4"}}, nullptr, "{1;4}", nullptr},
        {"Container[Integer32]", "{1;2}", "SetElement", {{"UnsignedInteger32", "0"}, {"Integer32", "9"}}, nullptr,
         "{9;2}", nullptr},
        {"Container[Integer32]", "{1;2}", "GetElement", {{"UnsignedInteger32", "2"}}, "0", nullptr,
         "index < size\nError Message: container element index out of range: 2"},
        {"Container[Integer32]", "{1;2}", "GetElement", {{"Integer32", "-1"}}, "0", nullptr,
         "index < size\nError Message: container element index out of range: 4294967295"},
        {"Container[Integer32]", "{1;2}", "SetElement", {{"UnsignedInteger32", "2"}, {"Integer32", "9"}}, nullptr,
         nullptr, "index < size\nError Message: container element index out of range: 2"},
        {"Container[Integer32]", "{1;2}", "RemoveElement", {{"Integer32", "-1"}}, nullptr, nullptr,
         "index < size\nError Message: container element index out of range: -1"},
        {"Container[Integer32]", "", "RemoveElement", {{"Integer32", "0"}}, nullptr, nullptr,
         "index < size\nError Message: container element index out of range: 0"},
        // Container[Boolean]: bits, passed by value.
        {"Container[Boolean]", "{true}", "PushBack", {{"Boolean", "false"}}, nullptr, "{true;false}", nullptr},
        {"Container[Boolean]", "", "PushBack", {{"Boolean", "true"}}, nullptr, "{true}", nullptr},
        {"Container[Boolean]", "{true;false}", "Size", {}, "2", nullptr, nullptr},
        {"Container[Boolean]", "{true;false}", "GetElement", {{"UnsignedInteger32", "0"}}, "true", nullptr, nullptr},
        {"Container[Boolean]", "{true;false}", "GetElement", {{"Integer32", "1"}}, "false", nullptr, nullptr},
        {"Container[Boolean]", "{false;false}", "SetElement", {{"UnsignedInteger32", "1"}, {"Boolean", "true"}},
         nullptr, "{false;true}", nullptr},
        {"Container[Boolean]", "{true;false;true}", "RemoveElement", {{"Integer32", "0"}}, nullptr, "{false;true}",
         nullptr},
        {"Container[Boolean]", "{true;true}", "Clear", {}, nullptr, "", nullptr},
        {"Container[Boolean]", "{true}", "GetElement", {{"UnsignedInteger32", "1"}}, "false", nullptr,
         "index < size\nError Message: container element index out of range: 1"},
        // Container[String]: elements assigned as strings.
        {"Container[String]", "{\"a\";\"b\"}", "PushBack", {{"String", "c"}}, nullptr, "{\"a\";\"b\";\"c\"}", nullptr},
        {"Container[String]", "{\"a\";\"b\"}", "Size", {}, "2", nullptr, nullptr},
        {"Container[String]", "{\"a\";\"bc\"}", "GetElement", {{"UnsignedInteger32", "1"}}, "bc", nullptr, nullptr},
        {"Container[String]", "{\"a\";\"b\"}", "SetElement", {{"Integer32", "0"}, {"String", "xyz"}}, nullptr,
         "{\"xyz\";\"b\"}", nullptr},
        {"Container[String]", "{\"a\";\"b\";\"c\"}", "RemoveElement", {{"Integer32", "0"}}, nullptr, "{\"b\";\"c\"}",
         nullptr},
        {"Container[String]", "{\"a\";\"b\"}", "Clear", {}, nullptr, "", nullptr},
        {"Container[String]", "{\"a\";\"b\"}", "GetElement", {{"UnsignedInteger32", "5"}}, "", nullptr,
         "index < size\nError Message: container element index out of range: 5"},
    };
    for (Case const& c : cases) {
        // Names the row in a failure message, since all rows share the same checks.
        SCOPED_TRACE(std::string(c.datatype) + " " + c.value + " " + c.function);
        DatatypeBase& type = datatype(c.datatype);
        // Uses the temporary allocator, not `values`, so the signature does not show up in the
        // block count.
        Container::Vector<DatatypeID> signature(Library::getTempAlloc());
        for (Argument const& argument : c.arguments) {
            signature.push_back(layer.id(argument.datatype));
        }
        FunctionID id = type.getFunctionID(c.function, signature);
        // A default FunctionID stands for no match. Stopping here keeps the calls below from
        // running with an id that names no function.
        ASSERT_NE(FunctionID(), id);
        FunctionArgumentList arguments(signature, layer.allocator);
        for (unsigned int i = 0; i < c.arguments.size(); ++i) {
            DatatypeBase& argumentType = datatype(signature[i]);
            void* argument = parse(argumentType, c.arguments[i].text);
            // The source is deleted on the next line, before the call reads the list, so this
            // relies on setValue having taken its own copy.
            arguments.setValue(argument, signature[i], i);
            release(argumentType, argument);
        }

        void* value = parse(type, c.value);
        if (c.result != nullptr) {
            DatatypeBase& resultType = datatype(type.getReturnValueType(id));
            // The call writes into an existing object, so the result is created first. When an
            // index is refused it must still equal this default, such as 0, false or the empty
            // string.
            void* result = resultType.createDefaultValue(values);
            type.callFunction(result, id, value, arguments);
            void* expected = parse(resultType, c.result);
            EXPECT_TRUE(same(resultType, expected, result)) << "result";
            release(resultType, expected);
            release(resultType, result);
        } else {
            // The overload without a result pointer serves the functions declared void.
            type.callFunction(id, value, arguments);
        }
        // Without a stated outcome the original text is parsed again, which proves that reading
        // functions and refused changes leave the value alone.
        void* expectedValue = parse(type, c.valueAfter != nullptr ? c.valueAfter : c.value);
        EXPECT_TRUE(same(type, expectedValue, value)) << "value";
        release(type, expectedValue);
        release(type, value);
        // Comparing whole lists makes an unexpected assertion fail a row that expects none. Taking
        // them also empties the record for the next row.
        EXPECT_EQ(c.assertion != nullptr ? std::vector<std::string>{c.assertion} : std::vector<std::string>(),
                  VeskTest::takeAssertions());
    }
}

// Builds the expected declaration list from the type's id and compares it as one string. Ids 11 to
// 18 are vectors, 19 and 20 strings, 21 and above containers. The number before each function is
// its place in binding order, so adding or moving a binding changes this text.
TEST_F(BoundFunctionsFixture, EveryDatatypeDeclaresItsFunctionsInBindingOrder) {
    char const* const components[] = {"Float", "Double", "Integer32", "UnsignedInteger32"};
    VeskTest::forEachBuiltInType([&](auto, unsigned int id, char const* name) {
        std::string expected;
        std::string const self = name;
        if (id >= 11 && id <= 18) {
            // The vector ids form two runs of four with the same component order: id 11 gives
            // index 0, Float; id 14 gives 3, UnsignedInteger32; id 15 starts again at Float.
            std::string const c = components[(id - 11) % 4];
            expected = "0 GetComponent " + c + "(UnsignedInteger32) | 1 SetComponent void(UnsignedInteger32," + c +
                       ") | 2 GetLength " + c + "() | 3 GetDistance " + c + "(" + self + ")";
        } else if (id == 19 || id == 20) {
            expected = "0 GetLength UnsignedInteger32()";
        } else if (id >= 21) {
            // Drops the 10 characters before the element name and the closing bracket:
            // "Container[String]" has 17 characters, so 17 - 11 = 6 are taken from position 10,
            // giving "String".
            std::string const e = self.substr(10, self.size() - 11);  // "Container[" E "]"
            // RemoveElement declares a signed index, unlike GetElement and SetElement, which is
            // why the refusal messages print -1 differently.
            expected = "0 Clear void() | 1 PushBack void(" + e + ") | 2 Size UnsignedInteger32() | 3 GetElement " +
                       e + "(UnsignedInteger32) | 4 SetElement void(UnsignedInteger32," + e +
                       ") | 5 RemoveElement void(Integer32)";
        }
        // For ids 0 to 10 no branch applies and the expected text stays empty: the scalars must
        // declare no functions.
        EXPECT_EQ(expected, VeskTest::boundFunctionList(*layer.manager, id)) << name;
    });
}

// Valid function ids are combined with lists that are too short or too long. The call must then
// leave value and result untouched and record nothing, in contrast to an index out of range, which
// does raise an assertion.
TEST_F(BoundFunctionsFixture, AnArgumentListOfAnotherLengthIsASilentNoOp) {
    Container::Vector<DatatypeID> none(Library::getTempAlloc());
    FunctionArgumentList empty(none, layer.allocator);
    FunctionArgumentList index(layer.signature({"UnsignedInteger32"}), layer.allocator);

    DatatypeBase& vec3f = datatype("Vec3f");
    Math::Vec3<float> vector(1, 2, 3);
    // An arbitrary start value that differs from every component of the vector, so a write by the
    // refused call would be noticed.
    float component = 7;
    vec3f.callFunction(&component, vec3f.getFunctionID("GetComponent", layer.signature({"UnsignedInteger32"})),
                       &vector, empty);
    // SetComponent needs an index and a value, but the list holds the index only.
    vec3f.callFunction(vec3f.getFunctionID("SetComponent", layer.signature({"UnsignedInteger32", "Float"})), &vector,
                       index);
    EXPECT_EQ(7, component);
    EXPECT_EQ(Math::Vec3<float>(1, 2, 3), vector);

    DatatypeBase& strings = datatype("Container[String]");
    Container::Vector<BasicString<char>> container(1, BasicString<char>("a"), values);
    strings.callFunction(strings.getFunctionID("PushBack", layer.signature({"String"})), &container, empty);
    // Clear takes no arguments, so a list with one entry is too long and the element has to
    // survive.
    strings.callFunction(strings.getFunctionID("Clear", none), &container, index);
    // Differs from the real size of 1, so an untouched result can be told from a written one.
    unsigned int size = 9;
    strings.callFunction(&size, strings.getFunctionID("Size", none), &container, index);
    EXPECT_EQ(9u, size);
    ASSERT_EQ(1u, container.size());
    EXPECT_STREQ("a", container[0].getCString());
    EXPECT_TRUE(VeskTest::takeAssertions().empty());
}

TEST_F(BoundFunctionsFixture, WideStringsCountSixteenBitUnits) {
    DatatypeBase& wide = datatype("WString");
    Container::Vector<DatatypeID> none(Library::getTempAlloc());
    FunctionArgumentList arguments(none, layer.allocator);
    FunctionID id = wide.getFunctionID("GetLength", none);
    // The length in 16-bit units is 1 for the letter, 2 for 0x1F600 and 1 for 0xFFFF, together 4;
    // the closing zero is not counted. 0xFFFF is the highest value that still fits one unit. The
    // sum needs a wchar_t wide enough to hold 0x1F600, because a 16-bit one would cut it to a
    // single unit.
    wchar_t const units[] = {L'a', static_cast<wchar_t>(0x1F600), static_cast<wchar_t>(0xFFFF), 0};
    BasicString<wchar_t> text(units);
    unsigned int length = 0;
    wide.callFunction(&length, id, &text, arguments);
    EXPECT_EQ(4u, length);  // the character above U+FFFF is a surrogate pair
}

// Calls the container functions directly instead of through the reflection layer, because storage
// and element references are what matters here.
TEST_F(BoundFunctionsFixture, ClearAndRemoveElementKeepTheStorageAndPushBackCopiesItsOwnElement) {
    typedef BoundFunctions::ContainerFunctions<BasicString<char>> Strings;
    Container::Vector<BasicString<char>> container(values);
    // Room for two makes the third pushBack the one that must grow the storage.
    container.reserve(2);
    Strings::pushBack(container, BasicString<char>("first"));
    Strings::pushBack(container, BasicString<char>("second"));
    // The argument refers to an element inside the container. If the old storage were released
    // before the new element is copied, the source would be gone by then.
    Strings::pushBack(container, container[0]);  // full: the storage grows under the argument
    ASSERT_EQ(3u, Strings::size(container));
    EXPECT_STREQ("first", Strings::getElement(container, 2).getCString());

    // Read after the growth and before anything is removed, so it is the figure that both
    // removeElement and clear have to preserve.
    size_t capacity = container.capacity();
    // Later elements move down by one, so "second" and the copy of "first" are now at 0 and 1.
    Strings::removeElement(container, 0);
    EXPECT_STREQ("second", container[0].getCString());
    EXPECT_STREQ("first", container[1].getCString());
    Strings::clear(container);
    EXPECT_EQ(0u, container.size());
    EXPECT_EQ(capacity, container.capacity());
}
