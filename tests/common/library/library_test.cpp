/*
 * Tests the counted start and stop of the library, the allocators and log reporter it sets up, and
 * the lifetime helpers InitCounter, the assert callback and Singleton. The StoppedLibrary tests
 * first undo the test main's start, then pair initLibrary and closeLibrary themselves, and
 * TearDown leaves the library started again. Where a host memory callback is used, its map of live
 * blocks must be empty once the last user of the memory is gone.
 */
#include "support/testsupport.h"

#include <vesk/common/debug/logmanager.h>
#include <vesk/common/initcounter.h>
#include <vesk/common/interface.h>
#include <vesk/common/library.h>
#include <vesk/common/reflection/function/functionregistrar.h>
#include <vesk/common/reflection/function/registerfunction.h>
#include <vesk/common/reflection/reflectioninterface.h>
#include <vesk/common/reflection/registerstandarddatatypes.h>
#include <vesk/common/singleton.h>
#include <vesk/common/utility/basicstring.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>

using namespace VESK::Common;

namespace {

// The test main keeps the library started; these tests need it stopped and restart it
// when they are done.
struct StoppedLibrary : ::testing::Test {
    // One close is enough only while the test main holds a single start.
    void SetUp() override { Interface::closeLibrary(); }
    void TearDown() override {
        // A failed ASSERT leaves a test early with starts still open, so this closes until the
        // global allocator is gone. After a balanced test the loop must not run at all, because a
        // close at count 0 raises an assertion.
        while (Interface::getGlobalAllocator().isNull() == false) {
            Interface::closeLibrary();
        }
        Interface::initLibrary();
    }
};

// A host memory callback that counts its blocks.
class CountingMemoryCallback : public Callback::MemoryCallback {
public:
    void* allocate(unsigned int size) override {
        // malloc(0) may return null, which would look like a failed allocation, so an empty
        // request takes one byte; the recorded size stays 0.
        void* block = std::malloc(size == 0 ? 1 : size);
        sizes.push_back(size);
        live[block] = size;
        return block;
    }
    void free(void* block) override {
        if (block != nullptr) {
            live.erase(block);
            // The std:: prefix is needed: a plain free here would name this method and recurse.
            std::free(block);
        }
    }
    std::vector<unsigned int> sizes;
    std::map<void*, unsigned int> live;
};

}  // namespace

TEST_F(StoppedLibrary, StartWithoutCallbackUsesTheRuntimeHeap) {
    EXPECT_TRUE(Interface::getGlobalAllocator().isNull());
    EXPECT_EQ(nullptr, Interface::getLogReporter());
    Interface::initLibrary();
    ASSERT_FALSE(Interface::getGlobalAllocator().isNull());
    EXPECT_STREQ("Default", Interface::getGlobalAllocator()->getName());
    EXPECT_TRUE(Interface::getGlobalAllocator()->isThreadSafe());

    // The debug, exception, string and temp allocators are one and the same free list, which draws
    // its memory from the global allocator.
    Memory::Allocator* freeList = Library::getDebugAlloc().get();
    ASSERT_NE(nullptr, freeList);
    EXPECT_STREQ("FreeList", freeList->getName());
    EXPECT_EQ(freeList, Library::getExceptionAlloc().get());
    EXPECT_EQ(freeList, Library::getStringAlloc().get());
    EXPECT_EQ(freeList, Library::getTempAlloc().get());
    EXPECT_EQ(Interface::getGlobalAllocator().get(), freeList->getOwningAllocator());

    ASSERT_NE(nullptr, Interface::getLogReporter());
    EXPECT_EQ(Interface::getLogReporter(), Library::getLogReporter());
    EXPECT_TRUE(Interface::getLogReporter()->getName() == "Common");
    EXPECT_EQ(255u, Interface::getLogReporter()->getLogTypeMask());
    EXPECT_EQ(0u, Interface::getLogReporter()->getAssertTypeMask());
    Interface::closeLibrary();
}

// The count goes 1, 2, 1, 0. Only the step to 0 takes the allocators and the log reporter down;
// the inner close must leave the same global allocator in place.
TEST_F(StoppedLibrary, NestedStartsAreCounted) {
    Interface::initLibrary();
    // A raw pointer, used only to compare addresses, so the test holds no reference to the
    // allocator across the closes.
    Memory::Allocator* global = Interface::getGlobalAllocator().get();
    Interface::initLibrary();
    EXPECT_EQ(global, Interface::getGlobalAllocator().get());
    Interface::closeLibrary();
    EXPECT_EQ(global, Interface::getGlobalAllocator().get());
    EXPECT_NE(nullptr, Library::getStringAlloc().get());
    Interface::closeLibrary();
    EXPECT_TRUE(Interface::getGlobalAllocator().isNull());
    EXPECT_TRUE(Library::getDebugAlloc().isNull());
    EXPECT_TRUE(Library::getExceptionAlloc().isNull());
    EXPECT_TRUE(Library::getStringAlloc().isNull());
    EXPECT_TRUE(Library::getTempAlloc().isNull());
    EXPECT_EQ(nullptr, Interface::getLogReporter());
}

TEST_F(StoppedLibrary, HostMemoryCallbackSeesEveryBlockReturned) {
    // The raw pointer stays usable after the last close because callbackPtr keeps its own
    // reference; the final checks on the live map rely on that.
    CountingMemoryCallback* callback = new CountingMemoryCallback();
    SharedPtr<Callback::MemoryCallback> callbackPtr(callback);
    Interface::initLibrary(callbackPtr);
    ASSERT_FALSE(callback->sizes.empty());
    EXPECT_STREQ("Callback", Interface::getGlobalAllocator()->getName());
    {
        // The inner scope destroys the string before the library closes, so its blocks are back by
        // the time the live map is checked.
        BasicString<char> text("made from the host's memory");
        text += BasicString<char>(std::string(500, 'x').c_str());  // a large block too
        EXPECT_GT(callback->live.size(), 2u);
    }
    // A null callback on a first start would select the default heap. Here the count goes from 1
    // to 2, and the name checked after the first close shows that the host's callback is still in
    // use.
    Interface::initLibrary(SharedPtr<Callback::MemoryCallback>());  // nested: ignored
    Interface::closeLibrary();
    EXPECT_STREQ("Callback", Interface::getGlobalAllocator()->getName());
    Interface::closeLibrary();
    EXPECT_TRUE(callback->live.empty());
    EXPECT_EQ(1, callback->getReferenceCount());  // only our pointer holds it again
}

TEST_F(StoppedLibrary, ClosingTooOftenAssertsAndTheNextStartRecovers) {
    // SetUp has already brought the count to 0, so this close is one too many.
    Interface::closeLibrary();
    EXPECT_EQ("mInitCount > 0\nError Message: Deinit is called to often for: Common",
              VeskTest::takeSingleAssertion());
    // The count is -1 now: a start brings it to 0 and still does the whole start-up.
    Interface::initLibrary();
    EXPECT_FALSE(Interface::getGlobalAllocator().isNull());
    // Started with the count at 0: the next start (count 1) runs the start-up once more,
    // which finds the log manager in place; one close then brings everything down.
    Interface::initLibrary();
    EXPECT_EQ("\nError Message: there is already an instance of this singleton object",
              VeskTest::takeSingleAssertion());
    Interface::closeLibrary();
    EXPECT_TRUE(Interface::getGlobalAllocator().isNull());
}

namespace {

int add(int a, int b) { return a + b; }

}  // namespace

// A host keeps the reflection layer's objects past the last close and releases them in
// either order afterwards; the last release ends the library and gives back all its memory.
TEST_F(StoppedLibrary, ReflectionObjectsKeptPastTheLastCloseAreReleasedAfterIt) {
    using namespace Reflection;
    // Each pass runs a complete start, use, close and release with a new callback, so the second
    // order does not depend on what the first left behind.
    for (bool managerFirst : {true, false}) {
        SCOPED_TRACE(managerFirst ? "manager released first" : "registrar released first");
        CountingMemoryCallback* callback = new CountingMemoryCallback();
        SharedPtr<Callback::MemoryCallback> callbackPtr(callback);
        Interface::initLibrary(callbackPtr);
        // Allocated from the global allocator, so the manager's own block is in the callback's map
        // and shows up there if it is not released.
        SharedPtr<Datatype::DatatypeManager> manager(new (Interface::getGlobalAllocator()) Datatype::DatatypeManager());
        ReflectionInterface::init(manager);
        registerStandardDatatypes(ReflectionInterface::getDatatypeManager());
        std::unique_ptr<Function::FunctionRegistrar> registrar(
            new Function::FunctionRegistrar(Interface::getGlobalAllocator()));
        Function::FunctionID id = Function::registerFreeFunction(*registrar, "add", &add);
        // The reflection layer is closed before the library. From then on the objects live only
        // through the manager and registrar pointers held here.
        ReflectionInterface::close();
        Interface::closeLibrary();

        EXPECT_TRUE(Interface::getGlobalAllocator().isNull());  // closed for the host
        // The registered name is still readable after the close, so the string memory behind it
        // must have survived.
        EXPECT_TRUE(registrar->getFunctionName(id) == "add");
        if (managerFirst) {
            manager.reset();
        } else {
            registrar.reset();
        }
        // One of the two objects is still held, and that alone keeps the library's allocators and
        // the callback's blocks alive.
        EXPECT_FALSE(Library::getStringAlloc().isNull());
        EXPECT_FALSE(callback->live.empty());
        // Both pointers are reset whatever the order; for the one released above this changes
        // nothing, and the other reset is the last release.
        manager.reset();
        registrar.reset();
        EXPECT_TRUE(Library::getStringAlloc().isNull());
        EXPECT_EQ(nullptr, Interface::getLogReporter());
        EXPECT_TRUE(callback->live.empty());
        EXPECT_EQ(1, callback->getReferenceCount());
    }
}

// A start while objects of the last one are kept goes on with the memory they came from,
// whatever callback it is given; the objects may then go while it is started.
TEST_F(StoppedLibrary, StartWhileObjectsAreKeptCarriesOnWithTheirMemory) {
    CountingMemoryCallback* callback = new CountingMemoryCallback();
    SharedPtr<Callback::MemoryCallback> callbackPtr(callback);
    Interface::initLibrary(callbackPtr);
    Memory::Allocator* global = Interface::getGlobalAllocator().get();
    SharedPtr<Reflection::Function::FunctionDeclarationManager> declarations(
        new (Interface::getGlobalAllocator()) Reflection::Function::FunctionDeclarationManager("kept"));
    // The count reaches 0 here, but the declaration manager is still held and keeps the library's
    // memory in place.
    Interface::closeLibrary();

    // Started without a callback, yet the global allocator has the same address as before instead
    // of being a new default one.
    Interface::initLibrary();
    EXPECT_EQ(global, Interface::getGlobalAllocator().get());
    // With the library started again, releasing the last kept object must not shut it down; that
    // is left to the close below.
    declarations.reset();
    EXPECT_FALSE(Library::getStringAlloc().isNull());
    Interface::closeLibrary();
    EXPECT_TRUE(Library::getStringAlloc().isNull());
    EXPECT_TRUE(callback->live.empty());
}

TEST(InitCounter, NameIsCutAndOutstandingStartsAreReported) {
    InitCounter longName("abcdefghijklmnopqrstuvwxyz0123");
    // The name passed in has 30 characters, of which the first 27 are kept: the 26 letters and the
    // 0.
    EXPECT_STREQ("abcdefghijklmnopqrstuvwxyz0", longName.mName);
    {
        // The counter leaves its scope after two increments and no decrement, so its destructor
        // reports 2. longName was never incremented and has nothing to report.
        InitCounter counter("Layer");
        EXPECT_EQ(1, counter.increment());
        EXPECT_EQ(2, counter.increment());
    }
    EXPECT_EQ("mInitCount == 0\nError Message: Layer still has 2 initialisations left! ",
              VeskTest::takeSingleAssertion());
}

TEST(AssertCallback, DefaultCallbackIsInstalledOnDemandAndKept) {
    // Holds the installed callback so that it can be put back at the end; until then assertions
    // would go to the default one.
    SharedPtr<Callback::AssertCallback> recorder = Interface::getAssertCallback();
    Interface::setAssertCallback(SharedPtr<Callback::AssertCallback>());
    Callback::AssertCallback* first = Interface::getAssertCallback().get();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, Interface::getAssertCallback().get());
    // The pointers returned by getAssertCallback are temporaries and already gone, which leaves
    // the library's own reference.
    EXPECT_EQ(1, first->getReferenceCount());
    Interface::setAssertCallback(recorder);
    EXPECT_EQ(recorder.get(), Interface::getAssertCallback().get());
    // One reference is the local recorder, the other belongs to the library.
    EXPECT_EQ(2, recorder->getReferenceCount());
}

namespace {

// The constructor is private and the base is a friend, so instances can only come from
// createInstance.
class Lonely : public Singleton<Lonely> {
    friend class Singleton<Lonely>;
    Lonely() {}
};

}  // namespace

TEST(Singleton, SecondInstanceIsRefused) {
    Singleton<Lonely>::createInstance(Library::getDebugAlloc());
    Lonely* first = Lonely::getInstance();
    ASSERT_NE(nullptr, first);
    // The refused call raises an assertion and leaves the first instance in place, as the
    // unchanged pointer below shows.
    Singleton<Lonely>::createInstance(Library::getDebugAlloc());
    EXPECT_EQ("\nError Message: there is already an instance of this singleton object",
              VeskTest::takeSingleAssertion());
    EXPECT_EQ(first, Lonely::getInstance());
    Singleton<Lonely>::destroyInstance();
    EXPECT_EQ(nullptr, Lonely::getInstance());
}
