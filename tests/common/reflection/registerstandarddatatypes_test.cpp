/*
 * Checks the 42 built-in datatypes that registration puts into a manager: their IDs, names, sizes,
 * operators, default values and parsing, and how several modules share them. The datatype objects
 * belong to a manager, while each module holds its own static pointers to them, read through
 * TypedDatatype. Starting the reflection layer registers them in veskcommon; this executable and
 * the second library each run a registration of their own, which binds their pointers to the
 * existing objects or creates the objects if there are none. When the objects die the pointers are
 * cleared, so a manager has to be gone before the next test expects a fresh start.
 */
#include "common/reflection/secondmodule/secondmodule.h"
#include "common/reflection/support/boundfunctionlist.h"
#include "common/reflection/support/builtintypes.h"
#include "common/reflection/support/testdatatype.h"
#include "common/reflection/support/testreflectionlayer.h"
#include "support/countingallocator.h"
#include "support/testsupport.h"

#include <vesk/common/library.h>
#include <vesk/common/reflection/datatype/nfdatatype.h>
#include <vesk/common/reflection/function/cfunction.h>
#include <vesk/common/reflection/function/functionargumentlist.h>
#include <vesk/common/reflection/reflectioninterface.h>
#include <vesk/common/reflection/registerstandarddatatypes.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

using namespace VESK::Common;
using namespace VESK::Common::Reflection::Datatype;
using Reflection::ReflectionInterface;
using Reflection::registerStandardDatatypes;
using VeskTest::CountingAllocator;

namespace {

// The bits of a scalar as hexadecimal digits, most significant first.
template <class T>
std::string describe(T const& value) {
    // The bytes are copied into a 64-bit integer below, so T may be at most eight bytes wide.
    static_assert(std::is_arithmetic<T>::value, "scalars only");
    // Set to zero first because a narrower type overwrites just part of it.
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof(T));
    // Sixteen digits for eight bytes, plus the terminating zero.
    char text[17];
    // Pads to two digits per byte, so the width of the type shows in the text: a one-byte zero
    // gives "00", a four-byte zero "00000000". Comparing bits instead of values also tells 0.0
    // from -0.0.
    std::snprintf(text, sizeof(text), "%0*llx", static_cast<int>(2 * sizeof(T)), static_cast<unsigned long long>(bits));
    return text;
}
// More specialised than the scalar template, so overload resolution prefers it for vectors; each
// component then goes through the scalar one.
template <class C>
std::string describe(Math::Vec2<C> const& value) {
    return describe(value.mX) + " " + describe(value.mY);
}
// Prints mW too, the fourth component, which is why a Vec3 of floats is expected to take 16 bytes
// and not 12.
template <class C>
std::string describe(Math::Vec3<C> const& value) {
    return describe(value.mX) + " " + describe(value.mY) + " " + describe(value.mZ) + " " + describe(value.mW);
}
template <class C>
std::string describe(BasicString<C> const& value) {
    return value.isEmpty() ? "empty" : "length " + std::to_string(value.getLength());
}
// Gives the element count alone, so an empty container reads "[0]" whatever its element type is.
template <class E>
std::string describe(Container::Vector<E> const& value) {
    return "[" + std::to_string(value.size()) + "]";
}

// The operators a datatype says it has.
std::string operators(DatatypeBase& datatype) {
    std::string text;
    // Puts a space before each name except the first, so the text can be compared directly with a
    // list such as "add eq ne". The order of the calls below fixes the order of the names.
    auto note = [&](bool has, char const* name) { text += has ? std::string(text.empty() ? "" : " ") + name : ""; };
    note(datatype.hasAddition(), "add");
    note(datatype.hasSubstraction(), "sub");
    note(datatype.hasMultiplication(), "mul");
    note(datatype.hasDivision(), "div");
    note(datatype.hasEqual(), "eq");
    note(datatype.hasUnequal(), "ne");
    note(datatype.hasGreater(), "gt");
    note(datatype.hasGreaterEqual(), "ge");
    note(datatype.hasSmaller(), "lt");
    note(datatype.hasSmallerEqual(), "le");
    return text;
}

// Whether this test module's pointer for every built-in type is `expected` (set or clear).
bool everyPointerOfThisModule(bool expected) {
    // Stays true as long as each type agrees with `expected`. With some pointers set and others
    // clear, both everyPointerOfThisModule(true) and everyPointerOfThisModule(false) return false,
    // so one is not the negation of the other.
    bool all = true;
    // The first argument is a tag object; its nested Type names the built-in type and is recovered
    // with decltype.
    VeskTest::forEachBuiltInType([&](auto type, unsigned int, char const*) {
        all = all && TypedDatatype<typename decltype(type)::Type>::exists() == expected;
    });
    return all;
}

// Must list the names in the order in which operators() notes them.
char const* const ALL = "add sub mul div eq ne gt ge lt le";
// The lowest finite double as describe() prints it: the sign bit set on the largest magnitude.
std::string const VEC_DOUBLE_MIN = "ffefffffffffffff";

}  // namespace

TEST(RegisterStandardDatatypes, FillsAFreshManagerWithTheFortyTwoBuiltInDatatypes) {
    VeskTest::TestReflectionLayer layer;  // veskcommon's registration runs in init
    // What one datatype is expected to report; the position in the table is its ID.
    struct Row {
        unsigned int size;  ///< 0: the size of the string or container type
        bool basic;
        char const* operators;
        // The text describe() gives for the default value, not the value itself.
        std::string defaultValue;
    };
    // The 21 rows written out cover the scalars (IDs 0 to 10), the vectors (11 to 18) and the
    // strings (19 and 20). The slots after them stay empty, since the loop builds the expectation
    // for containers itself.
    Row const rows[42] = {
        {1, true, ALL, "00"},
        {1, true, ALL, "00"},
        {2, true, ALL, "0000"},
        {4, true, ALL, "00000000"},
        {8, true, ALL, "0000000000000000"},
        {1, true, ALL, "00"},
        {2, true, ALL, "0000"},
        {4, true, ALL, "00000000"},
        {8, true, ALL, "0000000000000000"},
        {4, true, ALL, "00000000"},
        {8, true, ALL, "0000000000000000"},
        {8, false, "add sub eq ne", "ff7fffff ff7fffff"},
        {16, false, "add sub eq ne", VEC_DOUBLE_MIN + " " + VEC_DOUBLE_MIN},
        {8, false, "add sub eq ne", "80000000 80000000"},
        {8, false, "add sub eq ne", "00000000 00000000"},
        {16, false, "add sub eq ne", "ff7fffff ff7fffff ff7fffff 00000000"},
        {32, false, "add sub eq ne",
         VEC_DOUBLE_MIN + " " + VEC_DOUBLE_MIN + " " + VEC_DOUBLE_MIN + " 0000000000000000"},
        {16, false, "add sub eq ne", "80000000 80000000 80000000 00000000"},
        {16, false, "add sub eq ne", "00000000 00000000 00000000 00000000"},
        {0, false, "add eq ne", "empty"},
        {0, false, "add eq ne", "empty"},
    };
    ASSERT_EQ(42u, GetIDWrapperValue(layer.manager->getNextDatatypeID()));
    VeskTest::forEachBuiltInType([&](auto type, unsigned int id, char const* name) {
        typedef typename decltype(type)::Type T;
        SCOPED_TRACE(name);
        // Containers start at ID 21 and share one expectation: no arithmetic, no ordering, and an
        // empty default.
        Row const row = id < 21 ? rows[id] : Row{0, false, "eq ne", "[0]"};
        EXPECT_EQ(DatatypeID(id), layer.manager->getDatatypeID(name));
        EXPECT_STREQ(name, layer.manager->getDatatypeName(DatatypeID(id)).getCString());
        DatatypeBase* datatype = layer.manager->getDatatype(DatatypeID(id));
        // A fatal failure returns from the lambda alone, so the remaining types are still checked.
        ASSERT_NE(nullptr, datatype);
        // An unchecked cast: it holds only if the object under this ID was really made for T,
        // which is why the lookup by name comes first.
        Datatype<T>* typed = static_cast<Datatype<T>*>(datatype);
        EXPECT_EQ(DatatypeID(id), typed->getDatatypeID());
        EXPECT_EQ(DatatypeID(id), typed->getID());
        EXPECT_STREQ(name, typed->getName().getCString());
        // A size of 0 in the table stands for sizeof(T), as the size of a string or container
        // depends on the platform. The scalars and vectors are held to fixed numbers.
        EXPECT_EQ(row.size != 0 ? row.size : sizeof(T), typed->getValueSize());
        EXPECT_EQ(sizeof(T), typed->getValueSize());
        EXPECT_EQ(row.basic, typed->isBasicDatatype());
        EXPECT_EQ(row.operators, operators(*typed));

        // The value comes back as an untyped pointer owned by the caller, who hands it to
        // deleteValue with the same allocator.
        T* value = static_cast<T*>(typed->createDefaultValue(layer.allocator));
        ASSERT_NE(nullptr, value);
        EXPECT_EQ(row.defaultValue, describe(*value));
        // Has to be decided at compile time, since scalars have no get_allocator() and the line
        // would not compile for them.
        if constexpr (VeskTest::IsContainer<T>::value) {
            // Container defaults (and their copies) live on the stored manager's allocator.
            EXPECT_EQ(layer.allocator, value->get_allocator().getAllocator());
        }
        typed->deleteValue(value, layer.allocator);

        // Every type but Container[WString] parses text.
        void* parsed = typed->parseValue("", layer.allocator);
        EXPECT_EQ(id != 41, parsed != nullptr);
        // For ID 41 the pointer is null, so deleteValue is called with null there.
        typed->deleteValue(parsed, layer.allocator);
    });
    // One assertion for the whole loop: the other 41 types reported nothing.
    EXPECT_EQ("mParseFunction\nError Message: no parse function defined for type: Container[WString]",
              VeskTest::takeSingleAssertion());
    layer.manager->finishInitialization();
}

TEST(RegisterStandardDatatypes, AManagerHoldingOtherDatatypesNumbersThemAfterThose) {
    struct Probe {};
    CountingAllocator* counting = new CountingAllocator();
    SharedPtr<Memory::Allocator> allocator(counting);
    SharedPtr<DatatypeManager> manager(new (allocator) DatatypeManager());
    // Appended before the start, so it takes ID 0 and shifts each built-in type by one: Boolean
    // from 0 to 1, Container[WString] from 41 to 42.
    VeskTest::appendTestDatatype<Probe>(*manager, "Probe");
    // The start runs veskcommon's registration on the manager it is given, so the IDs can be
    // checked right after it.
    ReflectionInterface::init(manager);
    EXPECT_EQ(DatatypeID(1), manager->getDatatypeID("Boolean"));
    EXPECT_EQ(DatatypeID(19), manager->getDatatypeID("Vec3u32"));
    EXPECT_EQ(DatatypeID(42), manager->getDatatypeID("Container[WString]"));
    EXPECT_EQ(DatatypeID(43), manager->getNextDatatypeID());
    ReflectionInterface::close();
}

TEST(RegisterStandardDatatypes, ASecondModuleBindsItsOwnPointersToTheSameObjects) {
    // This test executable is a module of its own beside veskcommon.
    EXPECT_TRUE(everyPointerOfThisModule(false));
    // Without a pointer for int in this module the lookup yields a default ID and reports the type
    // by its ABI name, "i".
    EXPECT_EQ(DatatypeID(), GET_DATATYPE_ID(int));
    EXPECT_EQ("TypedDatatype<T_DATATYPE>::exists()\nError Message: requested DataType: \"i\" is not registered",
              VeskTest::takeSingleAssertion());
    // void has a constant ID that needs no registration, so no assertion is left over from this
    // line.
    EXPECT_EQ(VOID_DATATYPE_ID, GET_DATATYPE_ID(void));
    registerStandardDatatypes(SharedPtr<DatatypeManager>());
    EXPECT_EQ("!manager.isNull()\nError Message: registerStandardDatatypes needs a datatype manager",
              VeskTest::takeSingleAssertion());

    {
        // Lives in an inner scope so that its end, and with it the end of the datatype objects,
        // comes before the checks below the block.
        VeskTest::TestReflectionLayer layer;
        EXPECT_TRUE(everyPointerOfThisModule(false));  // veskcommon bound only its own
        registerStandardDatatypes(layer.manager);
        // Still 42: the objects veskcommon made were found and bound, and none was added.
        EXPECT_EQ(DatatypeID(42), layer.manager->getNextDatatypeID());
        VeskTest::forEachBuiltInType([&](auto type, unsigned int id, char const* name) {
            typedef typename decltype(type)::Type T;
            // Compares addresses, so it proves that both modules work on one and the same object,
            // not on equal copies.
            EXPECT_EQ(layer.manager->getDatatype(DatatypeID(id)), TypedDatatype<T>::getInstance()) << name;
            EXPECT_EQ(DatatypeID(id), GET_DATATYPE_ID(T)) << name;
        });
        EXPECT_EQ(DatatypeID(3), GET_DATATYPE_ID(int));
        EXPECT_EQ(DatatypeID(15), GET_DATATYPE_ID(Math::Vec3<float>));
        EXPECT_EQ(DatatypeID(40), GET_DATATYPE_ID(Container::Vector<BasicString<char>>));

        // The attached objects work as before: this module's parse and operator functions.
        DatatypeBase* vec2i = layer.manager->getDatatype(GET_DATATYPE_ID(Math::Vec2<int>));
        // The x components add up to one more than the largest int and are expected to wrap to the
        // smallest; the y components give 1 + 2 = 3.
        Math::Vec2<int> a(2147483647, 1), b(1, 2), sum;
        vec2i->callAddition(&sum, &a, &b);
        // The smallest int is written as a subtraction because the literal 2147483648 does not fit
        // an int.
        EXPECT_EQ(Math::Vec2<int>(-2147483647 - 1, 3), sum);
        void* parsed = vec2i->parseValue("(4,5)", layer.allocator);
        EXPECT_EQ(Math::Vec2<int>(4, 5), *static_cast<Math::Vec2<int>*>(parsed));
        vec2i->deleteValue(parsed, layer.allocator);

        // A second run in this module returns at once and reports nothing, whatever the manager.
        SharedPtr<DatatypeManager> other(new (layer.allocator) DatatypeManager());
        registerStandardDatatypes(other);
        registerStandardDatatypes(layer.manager);
        // The other manager stays empty: the pointers of this module were already set, so the run
        // stopped before it touched the manager.
        EXPECT_EQ(DatatypeID(0), other->getNextDatatypeID());
        EXPECT_EQ(DatatypeID(42), layer.manager->getNextDatatypeID());
        EXPECT_TRUE(VeskTest::takeAssertions().empty());
    }

    // The last close destroyed the objects: both modules' pointers are clear again, so a new
    // start registers afresh in veskcommon and this module.
    EXPECT_TRUE(everyPointerOfThisModule(false));
    VeskTest::TestReflectionLayer again;
    // A count of 42 and not 84 or 0 shows that veskcommon registered once more, on a fresh
    // manager.
    EXPECT_EQ(DatatypeID(42), again.manager->getNextDatatypeID());
    registerStandardDatatypes(again.manager);
    EXPECT_TRUE(everyPointerOfThisModule(true));
}

TEST(RegisterStandardDatatypes, ASecondLibraryKeepsEveryFunctionIDAndInstallsItsOwnCode) {
    using Reflection::Function::CFunction;
    using Reflection::Function::FunctionArgumentList;
    {
        VeskTest::TestReflectionLayer layer;  // veskcommon created the datatypes and bound their functions
        // Keeps a textual list of each datatype's bound functions, to be compared after the second
        // library has bound its own.
        std::vector<std::string> declared;
        for (unsigned int id = 0; id < 42; ++id) {
            declared.push_back(VeskTest::boundFunctionList(*layer.manager, id));
        }
        EXPECT_FALSE(VeskTestSecondModule::holdsStandardDatatypes());
        // Both numbers are taken after the lists were built and just before the registration, so
        // what follows measures the registration alone.
        size_t liveBlocks = layer.counting->liveBlocks();
        size_t allocations = layer.counting->mAllocSizes.size();

        VeskTestSecondModule::registerStandardDatatypes(layer.manager);
        EXPECT_TRUE(VeskTestSecondModule::holdsStandardDatatypes());
        EXPECT_EQ(DatatypeID(42), layer.manager->getNextDatatypeID());
        for (unsigned int id = 0; id < 42; ++id) {
            // Equal lists mean that rebinding kept what was declared, so IDs a caller looked up
            // earlier stay valid.
            EXPECT_EQ(declared[id], VeskTest::boundFunctionList(*layer.manager, id)) << id;
        }
        // One new entry for each of the 160 bindings (8 x 4 vector, 2 string, 21 x 6 container
        // functions), each in place of veskcommon's, which is destroyed.
        size_t entries = 0;
        // Begins at the earlier length of the log and so skips what was allocated before the
        // registration.
        for (size_t i = allocations; i < layer.counting->mAllocSizes.size(); ++i) {
            // Entries are recognised by their size, so another object as large as a CFunction
            // allocated in this span would be counted too.
            entries += layer.counting->mAllocSizes[i] == sizeof(CFunction) ? 1 : 0;
        }
        EXPECT_EQ(160u, entries);
        // 160 entries came and the number of live blocks is unchanged, so as many blocks were
        // freed as were added.
        EXPECT_EQ(liveBlocks, layer.counting->liveBlocks());

        // Calls work as before, now through the library's entries.
        DatatypeBase* vec3f = layer.manager->getDatatype(DatatypeID(15));
        // An empty signature, used both to find GetLength and to build its argument list.
        Container::Vector<DatatypeID> none(Library::getTempAlloc());
        FunctionArgumentList noArguments(none, layer.allocator);
        // Chosen for a whole-number length: 4 + 9 + 36 = 49, whose root is 7, so the comparison
        // can be exact.
        Math::Vec3<float> vector(2, 3, 6);
        float length = 0;
        vec3f->callFunction(&length, vec3f->getFunctionID("GetLength", none), &vector, noArguments);
        EXPECT_EQ(7.0f, length);
        DatatypeBase* strings = layer.manager->getDatatype(DatatypeID(40));
        // One element holding ID 3, the datatype of int, which is the type of the index that
        // GetElement takes.
        Container::Vector<DatatypeID> index(1, DatatypeID(3), Library::getTempAlloc());
        FunctionArgumentList second(index, layer.allocator);
        // Indexes count from 0, so 1 picks "b", the second element.
        int one = 1;
        second.setValue(&one, 0);
        Container::Vector<BasicString<char>> container(Library::getTempAlloc());
        container.push_back("a");
        container.push_back("b");
        BasicString<char> element;
        strings->callFunction(&element, strings->getFunctionID("GetElement", index), &container, second);
        EXPECT_STREQ("b", element.getCString());

        VeskTestSecondModule::registerStandardDatatypes(layer.manager);  // once per library
        EXPECT_TRUE(VeskTest::takeAssertions().empty());
    }
    EXPECT_FALSE(VeskTestSecondModule::holdsStandardDatatypes());  // the dying objects cleared its pointers
}

TEST(RegisterStandardDatatypes, ContainerDefaultsLiveOnTheStoredManagersAllocator) {
    // Without a stored manager: on the given manager's allocator (this module creates all).
    CountingAllocator* counting = new CountingAllocator();
    // Held outside the block so that the allocator outlives the manager and its live blocks can
    // still be counted at the end.
    SharedPtr<Memory::Allocator> allocator(counting);
    {
        SharedPtr<DatatypeManager> manager(new (allocator) DatatypeManager());
        registerStandardDatatypes(manager);
        EXPECT_EQ(DatatypeID(42), manager->getNextDatatypeID());
        // ID 30 is 21 + 9, the container of Float. The temporary allocator is passed in on
        // purpose: the container must name the manager's allocator and not this one.
        Container::Vector<float>* value = static_cast<Container::Vector<float>*>(
            manager->getDatatype(DatatypeID(30))->createDefaultValue(Library::getTempAlloc()));
        EXPECT_EQ(allocator, value->get_allocator().getAllocator());
        // Deleted while the manager lives, and with the allocator that was given to
        // createDefaultValue.
        manager->getDatatype(DatatypeID(30))->deleteValue(value, Library::getTempAlloc());
    }
    EXPECT_TRUE(everyPointerOfThisModule(false));
    // With the manager gone, each block taken from its allocator has been returned, the container
    // defaults included.
    EXPECT_EQ(0u, counting->liveBlocks());

    // With one stored: on its allocator, even when another manager is filled.
    VeskTest::TestReflectionLayer layer;
    // Placed on the first allocator and not on the layer's, so the check below can tell which of
    // the two was used.
    SharedPtr<DatatypeManager> other(new (allocator) DatatypeManager());
    // Runs in full, because the pointers of this module were cleared when the first manager died.
    registerStandardDatatypes(other);
    Container::Vector<float>* value = static_cast<Container::Vector<float>*>(
        other->getDatatype(DatatypeID(30))->createDefaultValue(Library::getTempAlloc()));
    EXPECT_EQ(layer.allocator, value->get_allocator().getAllocator());
    other->getDatatype(DatatypeID(30))->deleteValue(value, Library::getTempAlloc());
}

TEST(RegisterStandardDatatypes, ADatatypeObjectThatCannotBeMadeEndsTheRegistration) {
    // An allocator that has no memory for the first object of the Vec2 size (Vec2f, ID 11).
    struct NoVec2Object : CountingAllocator {
        void* alloc(unsigned int size) override {
            // Refuses the first request of this size and lets later ones through. So if Vec2d is
            // missing afterwards, the registration has stopped; it did not run out of memory a
            // second time.
            if (size == sizeof(NFDatatype<Math::Vec2<float>>) && !refused) {
                refused = true;
                return nullptr;
            }
            return CountingAllocator::alloc(size);
        }
        bool refused = false;
    };
    SharedPtr<Memory::Allocator> allocator(new NoVec2Object());
    SharedPtr<DatatypeManager> manager(new (allocator) DatatypeManager());
    registerStandardDatatypes(manager);
    EXPECT_EQ("datatype != NULL\nError Message: cannot allocate the datatype object of: Vec2f",
              VeskTest::takeSingleAssertion());
    // IDs 0 to 10 were given out before the failure, and 11, meant for Vec2f, was not used up.
    EXPECT_EQ(DatatypeID(11), manager->getNextDatatypeID());
    // double has ID 10, the last one before the failure: what was registered up to there stays
    // usable.
    EXPECT_TRUE(TypedDatatype<double>::exists());
    EXPECT_FALSE(TypedDatatype<Math::Vec2<float>>::exists());
    // The types after the failed one are not tried, from the very next to the last,
    // Container[WString].
    EXPECT_FALSE(TypedDatatype<Math::Vec2<double>>::exists());
    EXPECT_FALSE(TypedDatatype<Container::Vector<BasicString<wchar_t>>>::exists());
    manager->finishInitialization();
}
