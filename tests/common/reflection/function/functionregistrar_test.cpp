/*
 * Checks the registrar that ties function IDs to code: registering stores two invokers, an object
 * pointer and a copied function blob under the ID from a declaration manager, and callFunction
 * runs the invoker found there. The declarations can be shared between registrars, while each
 * keeps its own table of entries. Most tests use the pair (7, 2), so add gives 9, subtract gives
 * 5, and -1 means that no result was written. Two counting allocators, the registrar's and the
 * reflection layer's, show where entries and blobs live and that they are given back, also after
 * copying, assigning and closing the layer.
 */
#include "common/reflection/support/testinvokers.h"
#include "common/reflection/support/testreflectionlayer.h"
#include "support/countingallocator.h"
#include "support/testsupport.h"

#include <vesk/common/library.h>
#include <vesk/common/reflection/function/functionargumentlist.h>
#include <vesk/common/reflection/function/functionregistrar.h>
#include <vesk/common/reflection/reflectioninterface.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

using namespace VESK::Common;
using namespace VESK::Common::Reflection;
using Datatype::DatatypeID;
using Function::FunctionArgumentList;
using Function::FunctionDeclarationManager;
using Function::FunctionID;
using Function::FunctionRegistrar;
using VeskTest::BinaryFunction;
using VeskTest::CountingAllocator;

namespace {

typedef FunctionRegistrar::Signature Signature;

// Typed registration is the templates' job; the tests call the step beneath them.
class TestRegistrar : public FunctionRegistrar {
public:
    using FunctionRegistrar::FunctionRegistrar;
    using FunctionRegistrar::internalRegister;

    FunctionID bind(char const* name, Signature const& fullSignature, BinaryFunction target,
                    VeskTest::Tally* tally = nullptr) {
        // The blob is the function pointer itself: &target points to this call's parameter, which
        // is gone after the return, so the registrar needs its own copy of the bytes. The object
        // is passed as a pointer with the size of a pointer.
        return internalRegister(name, VeskTest::invokeBinary<false>, VeskTest::invokeBinary<true>, tally,
                                sizeof(tally), &target, sizeof(target), fullSignature);
    }
};

struct FunctionRegistrarFixture : ::testing::Test {
    FunctionRegistrarFixture()
        : counting(new CountingAllocator()),
          allocator(counting),
          registrar(allocator),
          pair(layer.signature({"Integer32", "Integer32"}), layer.allocator),
          intInt(layer.signature({"Integer32", "Integer32", "Integer32"})) {
        // The array ends with the constructor while pair is used throughout the test, so the list
        // must hold values of its own.
        int values[2] = {7, 2};
        pair.setValue(&values[0], 0);
        pair.setValue(&values[1], 1);
        // The counters are global; without the reset a test would see the calls of earlier ones.
        VeskTest::gInvokerCalls = VeskTest::InvokerCalls();
    }

    int call(FunctionRegistrar& through, FunctionID id) {
        // -1 is no result of the test functions for (7, 2), so it shows that a refused call left
        // the result alone.
        int result = -1;
        through.callFunction(&result, id, nullptr, pair);
        return result;
    }

    // Declared first and so destroyed last: pair has its values through the layer's allocator, and
    // the registrar's blob comes from there too.
    VeskTest::TestReflectionLayer layer;
    CountingAllocator* counting;  ///< the registrar's allocator
    SharedPtr<Memory::Allocator> allocator;
    TestRegistrar registrar;
    FunctionArgumentList pair;  ///< (7, 2)
    Signature intInt;           ///< Integer32 (Integer32, Integer32)
};

}  // namespace

TEST_F(FunctionRegistrarFixture, RegisteredFunctionsAreCalledByIDThroughTheirInvokers) {
    EXPECT_STREQ("default", registrar.getFunctionDeclarations()->getName().getCString());
    // Taken before binding, so that the one block added afterwards can only be the copied function
    // pointer. The declaration's own records must not show up here.
    size_t reflectionBlocks = layer.counting->liveBlocks();
    FunctionID id = registrar.bind("add", intInt, VeskTest::add);
    EXPECT_EQ(FunctionID(0), id);
    EXPECT_EQ(reflectionBlocks + 1, layer.counting->liveBlocks());  // the function blob
    EXPECT_STREQ("add", registrar.getFunctionName(id).getCString());
    EXPECT_EQ(layer.id("Integer32"), registrar.getReturnValueType(id));
    EXPECT_EQ(id, registrar.getFunctionID("add", layer.signature({"UnsignedInteger32", "Integer32"})));

    EXPECT_EQ(9, call(registrar, id));
    int object = 0;
    registrar.callFunction(id, &object, pair);
    EXPECT_EQ(1, VeskTest::gInvokerCalls.withResult);
    EXPECT_EQ(1, VeskTest::gInvokerCalls.withoutResult);
    EXPECT_EQ(&object, VeskTest::gInvokerCalls.lastObject);

    // A list of the wrong length: the invoker refuses it, the call is a silent no-op.
    FunctionArgumentList single(layer.signature({"Integer32"}), layer.allocator);
    // Both forms of the call are tried. The counters stay at 1 each, so the invoker notices the
    // wrong length before it runs the function.
    int result = -1;
    registrar.callFunction(&result, id, nullptr, single);
    registrar.callFunction(id, nullptr, single);
    EXPECT_EQ(-1, result);
    EXPECT_EQ(1, VeskTest::gInvokerCalls.withResult);
    EXPECT_EQ(1, VeskTest::gInvokerCalls.withoutResult);

    // A bound object is kept as its pointer.
    VeskTest::Tally tally;
    FunctionID bound = registrar.bind("tallied", intInt, VeskTest::subtract, &tally);
    EXPECT_EQ(5, call(registrar, bound));
    EXPECT_EQ(5, tally.total);
}

TEST_F(FunctionRegistrarFixture, RegisteringAMatchingSignatureAgainReplacesTheEntry) {
    FunctionID id = registrar.bind("f", intInt, VeskTest::add);
    size_t reflectionBlocks = layer.counting->liveBlocks();
    size_t registrarBlocks = counting->liveBlocks();
    // The signature matches the first one, so the ID stays and the code behind it changes: the
    // call gives 5 instead of 9. The old blob has to be freed when the new one is stored, or the
    // block counts would rise.
    EXPECT_EQ(id, registrar.bind("f", layer.signature({"Integer32", "UnsignedInteger32", "Integer32"}),
                                 VeskTest::subtract));
    EXPECT_EQ(reflectionBlocks, layer.counting->liveBlocks());
    EXPECT_EQ(registrarBlocks, counting->liveBlocks());
    EXPECT_EQ(5, call(registrar, id));
    EXPECT_EQ(1u, registrar.getFunctionIDs("f")->size());

    // Another return type is another overload with an entry of its own.
    FunctionID other = registrar.bind("f", layer.signature({"void", "Integer32", "Integer32"}), VeskTest::add);
    EXPECT_EQ(FunctionID(1), other);
    EXPECT_EQ(5, call(registrar, id));
    EXPECT_EQ(9, call(registrar, other));
}

TEST_F(FunctionRegistrarFixture, BadRegistrationsAndCallsAreReportedAndDoNothing) {
    SharedPtr<FunctionDeclarationManager> shared(new (layer.allocator) FunctionDeclarationManager("set"));
    // Four functions are declared up front with the IDs 0 to 3, and none has code. That way an ID
    // can be known to the declarations while the registrar has no entry for it.
    for (char const* name : {"a", "b", "c", "d"}) {
        shared->createFunctionDeclaration(name, intInt);
    }
    TestRegistrar onShared(shared, allocator);
    EXPECT_EQ(FunctionID(2), onShared.bind("c", intInt, VeskTest::add));  // the table grows to 3 entries
    EXPECT_EQ(9, call(onShared, FunctionID(2)));

    // The null function pointer is refused before anything is declared, which is why "e" is
    // unknown to the shared manager afterwards.
    EXPECT_EQ(FunctionID(), onShared.internalRegister("e", VeskTest::invokeBinary<false>,
                                                      VeskTest::invokeBinary<true>, nullptr, 0, nullptr, 4, intInt));
    EXPECT_EQ("\nError Message: functionpointer is a zero pointer", VeskTest::takeSingleAssertion());
    EXPECT_EQ(nullptr, shared->getFunctionIDs("e"));

    std::string const beyond = "mCFunctions.size() >= GetIDWrapperValue(id)\nError Message: invalid functionID - internal error";
    // The table ends at ID 2, the highest one bound. IDs 0 and 1 lie inside it without code, so
    // the report can name the function; 3 is declared but beyond the table and gets the same
    // report as the invalid ID.
    struct Case {
        unsigned int id;
        std::string report;
    } const cases[] = {
        {1, "\nError Message: try to call not registered functionb"},
        {0, "\nError Message: try to call not registered functiona"},
        {3, beyond},
        {0xFFFFFFFF, beyond},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(-1, call(onShared, FunctionID(c.id)));
        EXPECT_EQ(c.report, VeskTest::takeSingleAssertion());
        onShared.callFunction(FunctionID(c.id), nullptr, pair);
        EXPECT_EQ(c.report, VeskTest::takeSingleAssertion());
    }
    EXPECT_EQ(1, VeskTest::gInvokerCalls.withResult);
    EXPECT_EQ(0, VeskTest::gInvokerCalls.withoutResult);

    // The declarations are shared, the code is not.
    TestRegistrar secondOnShared(shared, allocator);
    // This registrar has bound nothing, so ID 2, callable through the first one, is already beyond
    // its table.
    EXPECT_EQ(-1, call(secondOnShared, FunctionID(2)));
    EXPECT_EQ(beyond, VeskTest::takeSingleAssertion());
}

TEST_F(FunctionRegistrarFixture, MissingRequiredFunctionsAreListed) {
    // With nothing required there is nothing to miss, so the check passes for a fresh registrar.
    EXPECT_TRUE(registrar.checkRegisteredFunctions());
    FunctionID foo = registrar.addRequiredFunction("Foo", layer.signature({"Float", "Integer32", "Vec3d"}));
    FunctionID bar = registrar.addRequiredFunction("Bar", layer.signature({"void"}));
    // Requiring a function again, by ID or through a matching signature, does not enter it twice.
    // The list keeps the order of the first requests.
    registrar.addRequiredFunction(foo);
    EXPECT_EQ(foo, registrar.addRequiredFunction("Foo", layer.signature({"Float", "UnsignedInteger32", "Vec3d"})));
    EXPECT_EQ((std::vector<FunctionID>{foo, bar}),
              std::vector<FunctionID>(registrar.getRequiredFunctions().begin(), registrar.getRequiredFunctions().end()));

    EXPECT_FALSE(registrar.checkRegisteredFunctions());
    EXPECT_EQ("\nError Message: the following functions are not registered:\nFloat (*Foo) (Integer32,Vec3d)\nvoid "
              "(*Bar) ()\n",
              VeskTest::takeSingleAssertion());
    // A requirement counts as met once code stands under its ID. The target does not fit this
    // signature, which does no harm as it is not called here.
    registrar.bind("Foo", layer.signature({"Float", "Integer32", "Vec3d"}), VeskTest::add);
    EXPECT_FALSE(registrar.checkRegisteredFunctions());
    EXPECT_EQ("\nError Message: the following functions are not registered:\nvoid (*Bar) ()\n",
              VeskTest::takeSingleAssertion());
    registrar.bind("Bar", layer.signature({"void"}), VeskTest::add);
    EXPECT_TRUE(registrar.checkRegisteredFunctions());
}

TEST_F(FunctionRegistrarFixture, ExistsFunctionAsksForCodeUnlessTheDeclarationIsEnough) {
    // Requiring a function declares it but gives it no code, so it exists only for a caller that
    // is content with the declaration.
    registrar.addRequiredFunction("declared", intInt);
    registrar.bind("bound", intInt, VeskTest::add);
    struct Case {
        char const* name;
        bool declarationIsEnough;
        bool exists;
    } const cases[] = {
        {"declared", false, false}, {"declared", true, true}, {"bound", false, true},
        {"bound", true, true},      {"unknown", true, false},
    };
    // The signature has arguments only, no return type, and still finds the Integer32 functions
    // because signed and unsigned match.
    Signature const unsignedPair = layer.signature({"UnsignedInteger32", "UnsignedInteger32"});
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.declarationIsEnough ? " declaration" : " code"));
        EXPECT_EQ(c.exists, registrar.existsFunction(c.name, unsignedPair, c.declarationIsEnough));
    }
    EXPECT_FALSE(registrar.existsFunction("bound", layer.signature({"Float", "Integer32"}), true));
}

TEST_F(FunctionRegistrarFixture, CopiesCallTheSameFunctionsThroughTheirOwnEntries) {
    VeskTest::Tally tally;
    std::unique_ptr<TestRegistrar> source(new TestRegistrar(allocator));
    // The IDs are 0 for "add", 1 for "missing" and 2 for "subtract". Entry 1 has no code, so
    // copying must cope with a gap in the table.
    FunctionID add = source->bind("add", intInt, VeskTest::add, &tally);
    source->addRequiredFunction("missing", layer.signature({"void"}));
    FunctionID subtract = source->bind("subtract", intInt, VeskTest::subtract);

    TestRegistrar copy(*source);
    EXPECT_EQ(source->getFunctionDeclarations(), copy.getFunctionDeclarations());
    EXPECT_EQ(1u, copy.getRequiredFunctions().size());

    // Assignment: the target keeps its allocator, so its entries come from there; its former
    // entry goes, and every entry ends on the allocator that made it.
    CountingAllocator* targetCounting = new CountingAllocator();
    SharedPtr<Memory::Allocator> targetAllocator(targetCounting);
    {
        TestRegistrar assigned(targetAllocator);
        VeskTest::Tally oldTally;
        // This registrar has its own declarations, so "old" has the ID 0 there, the same as "add"
        // in the source. Had the old entry survived the assignment, the call below would count
        // into oldTally.
        assigned.bind("old", intInt, VeskTest::add, &oldTally);
        size_t sourceBlocks = counting->liveBlocks();
        static_assert(std::is_same<decltype(std::declval<FunctionRegistrar&>() = *source),
                                   FunctionRegistrar const&>::value,
                      "assignment answers a const reference");
        assigned = *source;
        // The source's allocator gives out nothing for the assignment; the new entries come from
        // targetCounting.
        EXPECT_EQ(sourceBlocks, counting->liveBlocks());
        EXPECT_EQ(source->getFunctionDeclarations(), assigned.getFunctionDeclarations());
        TestRegistrar& itself = assigned;
        // Assigning a registrar to itself must not free the entries it is about to read; the calls
        // below still need them.
        assigned = itself;

        // The source goes before the calls, so neither copy may rely on its entries.
        source.reset();
        for (FunctionRegistrar* registrarCopy : {static_cast<FunctionRegistrar*>(&copy),
                                                 static_cast<FunctionRegistrar*>(&assigned)}) {
            EXPECT_EQ(9, call(*registrarCopy, add));
            EXPECT_EQ(5, call(*registrarCopy, subtract));
            EXPECT_EQ(FunctionID(1), registrarCopy->getRequiredFunctions()[0]);
        }
        // "add" ran once through each copy, 9 + 9. Both entries point to the same Tally, because
        // only the pointer to the bound object is copied.
        EXPECT_EQ(18, tally.total);
        EXPECT_EQ(0, oldTally.total);
    }
    EXPECT_EQ(0u, targetCounting->liveBlocks());
    // A block freed here that came from another allocator would be listed, so entries taken over
    // from the source without copying would be noticed.
    EXPECT_TRUE(targetCounting->mForeignFrees.empty());
    EXPECT_FALSE(copy.checkRegisteredFunctions());
    EXPECT_EQ("\nError Message: the following functions are not registered:\nvoid (*missing) ()\n",
              VeskTest::takeSingleAssertion());
}

namespace {

// A function blob of a size nothing else asks for, to find it among the allocations.
unsigned int const BLOB_SIZE = 13;

FunctionID registerOddBlob(TestRegistrar& registrar) {
    // These bytes are no function pointer, so the registered function must not be called. Only
    // where its blob is kept matters.
    unsigned char blob[BLOB_SIZE] = {};
    Signature signature(Library::getTempAlloc());
    signature.push_back(Datatype::VOID_DATATYPE_ID);
    return registrar.internalRegister("f", VeskTest::invokeBinary<false>, VeskTest::invokeBinary<true>, nullptr, 0,
                                      blob, BLOB_SIZE, signature);
}

long blobsIn(CountingAllocator& counting) {
    // Counts the requests made so far, not the live blocks: freeing a blob does not lower the
    // number.
    return std::count(counting.mAllocSizes.begin(), counting.mAllocSizes.end(), BLOB_SIZE);
}

}  // namespace

TEST(FunctionRegistrar, BlobsLiveWhereTheyCameFromAsLongAsTheirFunction) {
    std::atomic<int> reflectionAllocatorDestroyed{0};
    CountingAllocator* counting = new CountingAllocator();
    SharedPtr<Memory::Allocator> allocator(counting);

    // Without a reflection layer the registrar's allocator holds the blobs.
    std::unique_ptr<TestRegistrar> alone(new TestRegistrar(allocator));
    registerOddBlob(*alone);
    EXPECT_EQ(1, blobsIn(*counting));
    alone.reset();
    EXPECT_EQ(0u, counting->liveBlocks());

    // With one, the layer's allocator; a registrar that outlives the layer frees them there.
    std::unique_ptr<TestRegistrar> outliving(new TestRegistrar(allocator));
    {
        CountingAllocator* reflectionCounting = new CountingAllocator(&reflectionAllocatorDestroyed);
        SharedPtr<Memory::Allocator> reflectionAllocator(reflectionCounting);
        SharedPtr<Datatype::DatatypeManager> manager(new (reflectionAllocator) Datatype::DatatypeManager());
        // The blob goes to the layer's allocator only between init and close, so the registration
        // has to happen in between.
        ReflectionInterface::init(manager);
        registerOddBlob(*outliving);
        EXPECT_EQ(1, blobsIn(*reflectionCounting));
        // Still the one request from the first registrar, freed long ago: the second blob did not
        // come from here.
        EXPECT_EQ(1, blobsIn(*counting));
        ReflectionInterface::close();
    }
    // The manager and the local pointers are gone, so the blob's entry is what still holds the
    // allocator. Without that reference the free in reset() would reach a destroyed allocator.
    EXPECT_EQ(0, reflectionAllocatorDestroyed.load());
    outliving.reset();
    EXPECT_EQ(1, reflectionAllocatorDestroyed.load());
    EXPECT_EQ(0u, counting->liveBlocks());
}

TEST(FunctionRegistrar, AnEmptyDeclarationManagerIsReplacedByAnOwnOne) {
    // The missing manager is reported, but the registrar is usable afterwards: it makes a manager
    // of its own, with the same name as one built without any.
    FunctionRegistrar registrar(SharedPtr<FunctionDeclarationManager>(), Library::getTempAlloc());
    EXPECT_EQ("!declarations.isNull()\nError Message: a function registrar needs a declaration manager",
              VeskTest::takeSingleAssertion());
    ASSERT_FALSE(registrar.getFunctionDeclarations().isNull());
    EXPECT_STREQ("default", registrar.getFunctionDeclarations()->getName().getCString());
}
