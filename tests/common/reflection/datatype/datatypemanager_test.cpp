/*
 * Exercises DatatypeManager on two levels. The fixture tests append hand-made TestDatatype objects
 * and check the tables that connect IDs, names and type names, including what remains after a
 * conflict or a failed allocation. The registration tests go through registerDatatype, which
 * answers from the calling module's own pointer for the type if that is set, and otherwise lets
 * the manager find or create the object. That pointer is shared by the tests of this executable
 * and is cleared when the manager goes, so a test has to let its manager die before another
 * registers the same type.
 */
#include "common/reflection/support/testdatatype.h"
#include "common/reflection/support/testreflectionlayer.h"
#include "support/countingallocator.h"
#include "support/testsupport.h"

#include <vesk/common/library.h>
#include <vesk/common/reflection/datatype/datatypemanager.h>
#include <vesk/common/reflection/datatype/stringconversionfunctions.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <new>
#include <string>
#include <vector>

using namespace VESK::Common;
using namespace VESK::Common::Reflection::Datatype;
using VeskTest::CountingAllocator;

namespace {

char const* const INT_TYPE = typeid(int).name();
char const* const FLOAT_TYPE = typeid(float).name();

// A manager on a counting allocator holding Integer32 (0) and Float (1).
struct DatatypeManagerFixture : ::testing::Test {
    DatatypeManagerFixture()
        : counting(new CountingAllocator()),
          allocator(counting),
          manager(new (allocator) DatatypeManager()) {
        integer = VeskTest::appendTestDatatype<int>(*manager, "Integer32");
        real = VeskTest::appendTestDatatype<float>(*manager, "Float");
    }

    CountingAllocator* counting;
    SharedPtr<Memory::Allocator> allocator;
    SharedPtr<DatatypeManager> manager;
    // Owned by the manager, which destroys both objects; tests must not delete them or use them
    // after a reset.
    VeskTest::TestDatatype<int>* integer;
    VeskTest::TestDatatype<float>* real;
};

// Report for a free name whose type is already held under heldName; checkExistance then answers
// false.
std::string assertionA(char const* typeName, char const* heldName) {
    return std::string("typeIDIter == mTypeIDNameMapping.end()\nError Message: datatype: ") + typeName +
           " already registered with the name: " + heldName;
}

// Report for a name that is taken while typeName is held under heldName, or under no name if
// heldName is empty; checkExistance then answers true.
std::string assertionB(char const* typeName, char const* heldName, char const* name) {
    return std::string("nameIter->second == typeIDIter->second\nError Message: datatype: ") + typeName +
           " already registered with the name: " + heldName + " instead of: " + name;
}

}  // namespace

TEST_F(DatatypeManagerFixture, LooksNamesAndIDsUp) {
    EXPECT_EQ(DatatypeID(2), manager->getNextDatatypeID());
    EXPECT_EQ(integer, manager->getDatatype(DatatypeID(0)));
    EXPECT_EQ(real, manager->getDatatype(DatatypeID(1)));
    for (DatatypeID id : {DatatypeID(2), VOID_DATATYPE_ID, DatatypeID()}) {
        EXPECT_EQ(nullptr, manager->getDatatype(id)) << GetIDWrapperValue(id);
    }

    // Two IDs are reserved at the top: 0xFFFFFFFE for void and 0xFFFFFFFF, the default DatatypeID,
    // for not found. Registered names match exactly, so integer32 misses, and so does void with a
    // trailing space, while void, Void and VOID all lead to the void ID.
    struct Case {
        char const* name;
        unsigned int id;
    } const ids[] = {{"Integer32", 0}, {"Float", 1},           {"void", 0xFFFFFFFE}, {"VOID", 0xFFFFFFFE},
                     {"Void", 0xFFFFFFFE}, {"integer32", 0xFFFFFFFF}, {"", 0xFFFFFFFF}, {"void ", 0xFFFFFFFF}};
    for (Case const& c : ids) {
        EXPECT_EQ(c.id, GetIDWrapperValue(manager->getDatatypeID(c.name))) << c.name;
    }

    struct NameCase {
        unsigned int id;
        char const* name;
    } const names[] = {{0, "Integer32"}, {1, "Float"}, {2, ""}, {0xFFFFFFFE, "void"}, {0xFFFFFFFF, ""}};
    for (NameCase const& c : names) {
        EXPECT_STREQ(c.name, manager->getDatatypeName(DatatypeID(c.id)).getCString()) << c.id;
    }

    // A registered name wins over the "void" rule.
    VeskTest::appendTestDatatype<double>(*manager, "Void");
    EXPECT_EQ(DatatypeID(2), manager->getDatatypeID("Void"));
    EXPECT_EQ(VOID_DATATYPE_ID, manager->getDatatypeID("void"));
}

// The answer tells whether the name is taken, not whether the pair is sound: a free name gives
// false and a taken one true, with a report if the name and the type disagree.
TEST_F(DatatypeManagerFixture, CheckExistanceTellsTheFourCasesApart) {
    EXPECT_FALSE(manager->checkExistance("Double", typeid(double).name()));
    EXPECT_TRUE(manager->checkExistance("Integer32", INT_TYPE));
    EXPECT_TRUE(VeskTest::takeAssertions().empty());

    EXPECT_FALSE(manager->checkExistance("Int", INT_TYPE));
    EXPECT_EQ(assertionA(INT_TYPE, "Integer32"), VeskTest::takeSingleAssertion());

    EXPECT_TRUE(manager->checkExistance("Integer32", FLOAT_TYPE));
    EXPECT_EQ(assertionB(FLOAT_TYPE, "Float", "Integer32"), VeskTest::takeSingleAssertion());

    EXPECT_TRUE(manager->checkExistance("Integer32", "unknown"));
    EXPECT_EQ(assertionB("unknown", "", "Integer32"), VeskTest::takeSingleAssertion());
}

TEST_F(DatatypeManagerFixture, ATypeRegisteredUnderASecondNameMovesToTheNewID) {
    EXPECT_FALSE(manager->checkExistance("Int", INT_TYPE));
    EXPECT_EQ(assertionA(INT_TYPE, "Integer32"), VeskTest::takeSingleAssertion());
    VeskTest::appendTestDatatype<int>(*manager, "Int");

    // The type name now leads to Int with ID 2, while Integer32 keeps ID 0 and its object; asking
    // for the old pair has therefore become a conflict.
    EXPECT_TRUE(manager->checkExistance("Int", INT_TYPE));
    EXPECT_TRUE(manager->checkExistance("Integer32", INT_TYPE));
    EXPECT_EQ(assertionB(INT_TYPE, "Int", "Integer32"), VeskTest::takeSingleAssertion());
    EXPECT_STREQ("Integer32", manager->getDatatypeName(DatatypeID(0)).getCString());
}

TEST_F(DatatypeManagerFixture, EmptyEntriesAndNamelessIDsAreReported) {
    manager->finishInitialization();
    EXPECT_TRUE(VeskTest::takeAssertions().empty());

    // An object the allocator could not hold keeps its ID and its name.
    counting->mFailNext = true;
    EXPECT_EQ(nullptr, VeskTest::appendTestDatatype<double>(*manager, "Double"));
    EXPECT_EQ(DatatypeID(2), manager->getDatatypeID("Double"));
    EXPECT_EQ(nullptr, manager->getDatatype(DatatypeID(2)));
    // A null object cannot answer an ID, so it is accepted under the next one, 3.
    // finishInitialization then lists the names of the empty entries in ID order, one per line.
    manager->appendDatatype(nullptr, "Vec3f", "missing");
    manager->finishInitialization();
    EXPECT_EQ(
        "\nError Message: the following datatypes are not registered and will cause errors:/nDouble\nVec3f\n",
        VeskTest::takeSingleAssertion());

    // Entering a name twice breaks the one-name-per-ID rule: the first ID loses its name.
    VeskTest::appendTestDatatype<char>(*manager, "Float", "c");
    EXPECT_STREQ("", manager->getDatatypeName(DatatypeID(1)).getCString());
    EXPECT_EQ("\nError Message: cannot find datatypename - internal error - please report",
              VeskTest::takeSingleAssertion());
}

TEST_F(DatatypeManagerFixture, AnObjectAnsweringAnotherIDIsRefused) {
    // It answers 7 while the next free ID is 2, so accepting it would make the object and the
    // table disagree. It also lives on the stack, so the manager must not come to own it.
    VeskTest::TestDatatype<double> wrong(DatatypeID(7), "Double");
    EXPECT_EQ(DatatypeID(), manager->appendDatatype(&wrong, "Double", typeid(double).name()));
    EXPECT_EQ(
        "datatype->getDatatypeID() == getNextDatatypeID()\nError Message: a datatype has to answer the ID it is "
        "appended under",
        VeskTest::takeSingleAssertion());
    EXPECT_EQ(DatatypeID(2), manager->getNextDatatypeID());
    EXPECT_EQ(DatatypeID(), manager->getDatatypeID("Double"));
    EXPECT_FALSE(manager->checkExistance("Double", typeid(double).name()));
}

TEST_F(DatatypeManagerFixture, OutOfMemoryWhileAppendingLeavesTheManagerAsItWas) {
    char const* const doubleType = typeid(double).name();
    // Two entries fill the table (its capacity grows 1, 2, 3, 4, 6): its growth fails.
    VeskTest::TestDatatype<double>* made = new (allocator) VeskTest::TestDatatype<double>(DatatypeID(2), "Double");
    // Set only after made has its memory, since the flag would otherwise be spent on that
    // allocation and not on the growth from 2 to 3.
    counting->mFailNext = true;
    EXPECT_THROW(manager->appendDatatype(made, "Double", doubleType), std::bad_alloc);
    EXPECT_EQ(DatatypeID(2), manager->getNextDatatypeID());
    EXPECT_EQ(DatatypeID(), manager->getDatatypeID("Double"));
    delete made;  // still the caller's

    // With five entries the table has room: the name's entry fails.
    for (char const* name : {"Integer08", "Integer16", "Integer64"}) {
        // These take IDs 2 to 4. The fifth entry raises the capacity to 6, so the sixth fits
        // without growth and the next allocation is the one for the name.
        VeskTest::appendTestDatatype<char>(*manager, name, name);
    }
    made = new (allocator) VeskTest::TestDatatype<double>(DatatypeID(5), "Double");
    counting->mFailNext = true;
    EXPECT_THROW(manager->appendDatatype(made, "Double", doubleType), std::bad_alloc);
    EXPECT_EQ(DatatypeID(5), manager->getNextDatatypeID());
    EXPECT_FALSE(manager->checkExistance("Double", doubleType));
    EXPECT_EQ(nullptr, manager->getDatatype(DatatypeID(5)));

    // The same object goes in under the same ID once memory is there again, which works only if
    // the failed attempt left no entry behind; from here the manager owns it.
    EXPECT_EQ(DatatypeID(5), manager->appendDatatype(made, "Double", doubleType));
    EXPECT_TRUE(manager->checkExistance("Double", doubleType));
    EXPECT_EQ(made, manager->getDatatype(DatatypeID(5)));
}

TEST_F(DatatypeManagerFixture, DestructionEndsTheObjectsInIDOrderBeforeItsTables) {
    std::vector<void*> objects = {integer, real};
    std::vector<int> ended;
    integer->onDestroy = [&] { ended.push_back(0); };
    real->onDestroy = [&] { ended.push_back(1); };
    EXPECT_EQ(allocator, manager->getMemoryAllocator());

    // Marks where the frees of the reset begin, so that the next two blocks can be compared with
    // the two objects; tables freed first would stand in their place.
    size_t freedBefore = counting->mFreed.size();
    manager.reset();
    EXPECT_EQ((std::vector<int>{0, 1}), ended);
    ASSERT_LE(freedBefore + 2, counting->mFreed.size());
    EXPECT_EQ(objects, std::vector<void*>(counting->mFreed.begin() + static_cast<long>(freedBefore),
                                          counting->mFreed.begin() + static_cast<long>(freedBefore) + 2));
    EXPECT_EQ(0u, counting->liveBlocks());
}

// registerDatatype runs in this test executable, a module of its own: a manager of the test's
// own starts empty, and veskcommon's registration fills the one of the reflection layer.
TEST(DatatypeManagerRegistration, CreatesTheObjectOnceAndBindsTheCallingModule) {
    SharedPtr<DatatypeManager> manager(new (Library::getTempAlloc()) DatatypeManager());
    Datatype<double>* real = manager->registerDatatype<double>("Real", 1.5, &Reflection::Datatype::stringToFloat64);
    ASSERT_NE(nullptr, real);
    EXPECT_EQ(DatatypeID(0), real->getDatatypeID());
    EXPECT_STREQ("Real", real->getName().getCString());
    EXPECT_EQ(real, manager->getDatatype(DatatypeID(0)));
    EXPECT_TRUE(manager->checkExistance("Real", typeid(double).name()));
    EXPECT_EQ(DatatypeID(0), GET_DATATYPE_ID(double));
    double* value = static_cast<double*>(real->createDefaultValue());
    EXPECT_EQ(1.5, *value);
    real->freeValue(value);

    // The module holds double already: reported, and nothing else happens, whichever manager.
    SharedPtr<DatatypeManager> other(new (Library::getTempAlloc()) DatatypeManager());
    EXPECT_EQ(real, other->registerDatatype<double>("Double", 0.0, nullptr));
    EXPECT_EQ("\nError Message: try to register DataType \"Double\" but exists already with name \"Real\" !",
              VeskTest::takeSingleAssertion());
    EXPECT_EQ(DatatypeID(0), other->getNextDatatypeID());
    EXPECT_EQ(DatatypeID(1), manager->getNextDatatypeID());

    // Destroying the manager clears the module's pointer, which the other tests that expect double
    // to be unregistered here rely on.
    manager.reset();
    EXPECT_FALSE(TypedDatatype<double>::exists());
}

TEST(DatatypeManagerRegistration, AttachesToTheObjectAnotherModuleMade) {
    VeskTest::TestReflectionLayer layer;  // veskcommon made the objects
    NFDatatype<Math::Vec2<float>>* vec2f = layer.manager->registerDatatype<Math::Vec2<float>>(
        "Vec2f", Math::Vec2<float>(), nullptr);
    // The name and the type match entry 11, so the existing object is returned and bound to this
    // module; the next ID stays 42, as no second object is made.
    EXPECT_EQ(layer.manager->getDatatype(DatatypeID(11)), vec2f);
    EXPECT_EQ(DatatypeID(42), layer.manager->getNextDatatypeID());
    EXPECT_EQ(DatatypeID(11), GET_DATATYPE_ID(Math::Vec2<float>));
    // A null parse function leaves the object's; the default stays the first module's.
    void* parsed = vec2f->parseValue("1 2", layer.allocator);
    EXPECT_EQ(Math::Vec2<float>(1, 2), *static_cast<Math::Vec2<float>*>(parsed));
    vec2f->deleteValue(parsed, layer.allocator);
    Math::Vec2<float>* made = static_cast<Math::Vec2<float>*>(vec2f->createDefaultValue());
    EXPECT_EQ(-FLT_MAX, made->mX);
    vec2f->freeValue(made);
    EXPECT_TRUE(vec2f->hasAddition());
    EXPECT_FALSE(vec2f->hasMultiplication());
}

TEST(DatatypeManagerRegistration, ANameHeldForAnotherTypeBindsNothing) {
    VeskTest::TestReflectionLayer layer;
    char const* const doubleType = typeid(double).name();

    EXPECT_EQ(nullptr, layer.manager->registerDatatype<double>("Float", 0.0, nullptr));
    // Both the name Float and the type double are taken, but by different entries, so nothing can
    // be bound: the name's object has another value type, and the module's pointer stays unset.
    EXPECT_EQ(assertionB(doubleType, "Double", "Float"), VeskTest::takeSingleAssertion());
    EXPECT_FALSE(TypedDatatype<double>::exists());
    EXPECT_EQ(DatatypeID(42), layer.manager->getNextDatatypeID());

    // A type held under another name gets a second object, to which the type name moves.
    Datatype<double>* real = layer.manager->registerDatatype<double>("Real", 0.0, nullptr);
    EXPECT_EQ(assertionA(doubleType, "Double"), VeskTest::takeSingleAssertion());
    ASSERT_NE(nullptr, real);
    EXPECT_EQ(DatatypeID(42), GET_DATATYPE_ID(double));
    EXPECT_TRUE(layer.manager->checkExistance("Real", doubleType));
    // A null parse function leaves an attached object its own, but this object is new and has
    // none, so parsing reports and answers null.
    EXPECT_EQ(nullptr, real->parseValue("1", layer.allocator));
    EXPECT_EQ("mParseFunction\nError Message: no parse function defined for type: Real",
              VeskTest::takeSingleAssertion());
}

TEST(DatatypeManagerRegistration, AnObjectTheAllocatorCannotHoldIsReportedAndNotEntered) {
    CountingAllocator* counting = new CountingAllocator();
    SharedPtr<Memory::Allocator> allocator(counting);
    SharedPtr<DatatypeManager> manager(new (allocator) DatatypeManager());
    // The flag is set after the manager has its own memory, so it hits the datatype object. Unlike
    // a null handed to appendDatatype, this failure leaves neither an ID nor a name behind.
    counting->mFailNext = true;
    EXPECT_EQ(nullptr, manager->registerDatatype<Math::Vec3<double>>("Vec3d", Math::Vec3<double>(), nullptr));
    EXPECT_EQ("datatype != NULL\nError Message: cannot allocate the datatype object of: Vec3d",
              VeskTest::takeSingleAssertion());
    EXPECT_FALSE(TypedDatatype<Math::Vec3<double>>::exists());
    EXPECT_EQ(DatatypeID(0), manager->getNextDatatypeID());
    EXPECT_EQ(DatatypeID(), manager->getDatatypeID("Vec3d"));
}
