/*
 * Checks how the control library starts and stops: which objects exist after initLibrary, who
 * holds the callbacks, and how starts are counted. initLibrary needs the common library running;
 * it passes the callbacks to SystemInterface, makes the one FSMManager and adds a start to the
 * reflection layer, and closeLibrary takes these back. All of this is static state shared by the
 * whole process, so each test has to balance its own starts.
 */
#include "support/caughtexception.h"
#include "support/recordingfileio.h"
#include "support/testsupport.h"
#include "systeminterface.h"

#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/common/interface.h>
#include <vesk/common/exceptions/stateexceptions.h>
#include <vesk/common/reflection/reflectioninterface.h>
#include <vesk/control/fsmmanager.h>
#include <vesk/control/interface.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VESK::Common;
using ControlInterface = VESK::Control::Interface;
using VESK::Control::FSMManager;
using VESK::Control::SystemInterface;
using VESK::Control::Callback::DebugCallback;
using Reflection::ReflectionInterface;

namespace {

// A default-made pointer of these types is null; the tests pass it for a callback or manager that
// is not supplied.
typedef SharedPtr<Callback::FileIOCallback> FileIOPtr;
typedef SharedPtr<Callback::MathCallback> MathPtr;
typedef SharedPtr<DebugCallback> DebugPtr;
typedef SharedPtr<Reflection::Datatype::DatatypeManager> ManagerPtr;

// Answers with a known number, so a test can tell which math callback the library is asking.
class FixedMath : public Callback::MathCallback {
public:
    explicit FixedMath(uint32_t number) : mNumber(number) {}
    uint32_t getRandomNumber() override { return mNumber; }

private:
    uint32_t mNumber;
};

// Sets the flag when the last reference goes, which shows when the library lets the callback go.
// The flag has to outlive the callback.
class NotedDebugCallback : public DebugCallback {
public:
    explicit NotedDebugCallback(bool* destroyed) : mDestroyed(destroyed) {}
    ~NotedDebugCallback() override { *mDestroyed = true; }

private:
    bool* mDestroyed;
};

// Each test starts and stops the library itself and must leave it, and the reflection
// layer, stopped.
struct ControlStartUp : ::testing::Test {
    // A start left uncounted for would keep the reflection layer's manager alive, so it fails here
    // in its own test and not in a later one.
    void TearDown() override {
        EXPECT_EQ(nullptr, ControlInterface::getFSMManager());
        EXPECT_TRUE(ReflectionInterface::getDatatypeManager().isNull());
    }
};

}  // namespace

TEST_F(ControlStartUp, StartMakesTheManagerAndCloseReleasesEverything) {
    EXPECT_EQ(nullptr, ControlInterface::getFSMManager());
    EXPECT_TRUE(ControlInterface::getMemoryAllocator().isNull());

    bool debugDestroyed = false;
    NotedDebugCallback* debug = new NotedDebugCallback(&debugDestroyed);
    FixedMath* math = new FixedMath(17);
    // This pointer keeps the object alive past closeLibrary, so its count can still be read there:
    // 2 while the library holds it as well, 1 after.
    MathPtr mathPointer(math);
    // The null manager makes the reflection layer set up one of its own, as the check further down
    // shows.
    ControlInterface::initLibrary(FileIOPtr(), mathPointer, DebugPtr(debug), ManagerPtr());

    FSMManager* manager = ControlInterface::getFSMManager();
    ASSERT_NE(nullptr, manager);
    EXPECT_EQ(manager, debug->mFSMManager);
    EXPECT_EQ(Interface::getGlobalAllocator().get(), ControlInterface::getMemoryAllocator().get());
    EXPECT_EQ(2, math->getReferenceCount());
    EXPECT_EQ(17u, SystemInterface::getRandomNumber());
    // The library's own registration reaches the shared datatype objects.
    ASSERT_FALSE(ReflectionInterface::getDatatypeManager().isNull());
    EXPECT_EQ(Reflection::Datatype::DatatypeID(7),
              ReflectionInterface::getDatatypeManager()->getDatatypeID("UnsignedInteger32"));

    ControlInterface::closeLibrary();
    // The test kept only a raw pointer, so the library held the last reference; from here on
    // `debug` must not be used.
    EXPECT_TRUE(debugDestroyed);
    EXPECT_EQ(1, math->getReferenceCount());
    EXPECT_TRUE(ControlInterface::getMemoryAllocator().isNull());
    EXPECT_TRUE(SystemInterface::mFileIOCallback.isNull() && SystemInterface::mMathCallback.isNull() &&
                SystemInterface::mDebugCallback.isNull());
}

TEST_F(ControlStartUp, AStartedReflectionLayerKeepsItsManager) {
    ManagerPtr own(new (Interface::getGlobalAllocator()) Reflection::Datatype::DatatypeManager());
    // This is start one of the reflection layer and initLibrary adds a second. closeLibrary goes
    // back to one, so the manager stays until the close at the end.
    ReflectionInterface::init(own);
    ControlInterface::initLibrary(FileIOPtr(), MathPtr(), DebugPtr(), ManagerPtr());
    EXPECT_EQ(own.get(), ReflectionInterface::getDatatypeManager().get());
    ControlInterface::closeLibrary();
    // The library's stop balanced only its own start.
    EXPECT_EQ(own.get(), ReflectionInterface::getDatatypeManager().get());
    ReflectionInterface::close();
}

TEST_F(ControlStartUp, ASecondStartKeepsTheManagerReplacesTheCallbacksAndCountsAgain) {
    ControlInterface::initLibrary(FileIOPtr(), MathPtr(new FixedMath(1)), DebugPtr(), ManagerPtr());
    FSMManager* first = ControlInterface::getFSMManager();
    bool debugDestroyed = false;
    DebugCallback* debug = new NotedDebugCallback(&debugDestroyed);
    ControlInterface::initLibrary(FileIOPtr(), MathPtr(new FixedMath(2)), DebugPtr(debug), ManagerPtr());
    // Only the making of a second manager is refused. The rest of the start still happens: the new
    // callbacks replace the old ones, the debug callback is tied to the first manager, and the
    // start is counted.
    EXPECT_EQ("\nError Message: there is already an instance of this singleton object",
              VeskTest::takeSingleAssertion());
    EXPECT_EQ(first, ControlInterface::getFSMManager());
    EXPECT_EQ(first, debug->mFSMManager);
    EXPECT_EQ(2u, SystemInterface::getRandomNumber());

    // The first close already drops the manager's callbacks, while the reflection layer goes from
    // two starts to one. The second close brings it to none, and the third finds nothing to
    // balance and asserts.
    ControlInterface::closeLibrary();
    EXPECT_TRUE(debugDestroyed);
    EXPECT_FALSE(ReflectionInterface::getDatatypeManager().isNull());  // one start still counted
    ControlInterface::closeLibrary();
    EXPECT_TRUE(ReflectionInterface::getDatatypeManager().isNull());
    ControlInterface::closeLibrary();
    EXPECT_EQ("mInitCount > 0\nError Message: Deinit is called to often for: ReflectionInterface",
              VeskTest::takeSingleAssertion());
}

TEST_F(ControlStartUp, StartBeforeTheCommonLibraryAssertsAndStartsNothing) {
    Interface::closeLibrary();
    ControlInterface::initLibrary(FileIOPtr(), MathPtr(), DebugPtr(), ManagerPtr());
    std::vector<std::string> assertions = VeskTest::takeAssertions();
    // The other tests expect a running common library when they begin, so it is started again
    // before anything is checked.
    Interface::initLibrary();
    EXPECT_EQ((std::vector<std::string>{"allocator != NULL\nError Message: Make a call to "
                                        "VESK::Common::Interface::initLibrary(...) first !"}),
              assertions);
    EXPECT_EQ(nullptr, ControlInterface::getFSMManager());
    // Nothing was counted: a close now finds no start of the reflection layer.
    ControlInterface::closeLibrary();
    EXPECT_EQ("mInitCount > 0\nError Message: Deinit is called to often for: ReflectionInterface",
              VeskTest::takeSingleAssertion());
}

TEST_F(ControlStartUp, StreamsOpenThroughTheFileCallbackWithTheirModes) {
    VeskTest::RecordingFileIO* files = new VeskTest::RecordingFileIO();
    FileIOPtr filesPointer(files);
    ControlInterface::initLibrary(filesPointer, MathPtr(), DebugPtr(), ManagerPtr());
    // One reference is the test's own pointer, the other the library's.
    EXPECT_EQ(2, files->getReferenceCount());
    // The same object again is left alone.
    SystemInterface::setCallbacks(SystemInterface::mAllocator, filesPointer, MathPtr(), DebugPtr());
    EXPECT_EQ(2, files->getReferenceCount());

    // The recording callback notes path and mode and then refuses the open with an exception, so
    // the modes can be checked without any real file.
    VeskTest::caughtException<Exceptions::UnAuthorizedAccessException>(
        [] { SystemInterface::openReadStream("soldiers.xml"); });
    VeskTest::caughtException<Exceptions::UnAuthorizedAccessException>(
        [] { SystemInterface::openWriteStream("state.sav"); });
    // The number after the path is the mode handed to the callback: 1 for reading, 3 for writing.
    EXPECT_EQ((std::vector<std::string>{"soldiers.xml 1", "state.sav 3"}), files->opens);
    ControlInterface::closeLibrary();
    EXPECT_EQ(1, files->getReferenceCount());
}

TEST_F(ControlStartUp, MissingCallbacksAssertAndFailSafely) {
    ControlInterface::initLibrary(FileIOPtr(), MathPtr(), DebugPtr(), ManagerPtr());
    for (bool write : {false, true}) {
        SCOPED_TRACE(write ? "write" : "read");
        // Without a file callback there is no stream to return, so the assertion is followed by an
        // exception that names the missing member. Reading and writing behave alike.
        std::unique_ptr<Exceptions::ArgumentNullException> thrown =
            VeskTest::caughtException<Exceptions::ArgumentNullException>([write] {
                write ? SystemInterface::openWriteStream("a") : SystemInterface::openReadStream("a");
            });
        ASSERT_NE(nullptr, thrown);
        EXPECT_STREQ("mFileIOCallback", thrown->mArgumentName.getCString());
        EXPECT_EQ("mFileIOCallback != NULL\nError Message: no FileIOCallback available. did you initalize the "
                  "interface correctly",
                  VeskTest::takeSingleAssertion());
    }
    // A missing math callback does not throw: the draw asserts and answers 0, so the caller can go
    // on.
    EXPECT_EQ(0u, SystemInterface::getRandomNumber());
    EXPECT_EQ("mMathCallback != NULL\nError Message: mathcallback is not initialized correctly: "
              "VESK::Control::Interface::initLibrary got no MathCallback, and choosing among the transitions of a "
              "collection (two or more, or a probability below 1) needs a random number; pass "
              "SharedPtr<MathCallback>(new MathCallback()) for the kit's generator. This draw answers 0",
              VeskTest::takeSingleAssertion());
    ControlInterface::closeLibrary();
}
