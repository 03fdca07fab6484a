/*
 * Checks starting and stopping the movement library, which sets up two singletons: one for
 * resources, with allocator and file access, and one holding the host's callback. Reference counts
 * and a destroyed flag show who owns the callbacks while the library runs and after it closes. The
 * remaining tests cover starts that are refused: a second start, one without a callback, and one
 * before the common library is running. A refused start raises an assertion and returns normally,
 * so the tests look at the singletons afterwards to see what state was left.
 */
#include "support/caughtexception.h"
#include "support/recordingfileio.h"
#include "support/tempdirectory.h"
#include "support/testsupport.h"
#include "veskmove2/support/movementtest.h"

#include <vesk/common/exceptions/stateexceptions.h>
#include <vesk/common/interface.h>
#include <vesk/common/io/ioexception.h>
#include <vesk/map/callback/fileiocallbackwin32.h>
#include <vesk/map/interface.h>
#include <vesk/veskmove2/gameinterface.h>
#include <vesk/veskmove2/interface.h>
#include <vesk/veskmove2/resourceinterface.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VESK::Common;
using MoveInterface = VESK::VeskMove2::Interface;
using VESK::VeskMove2::GameInterface;
using VESK::VeskMove2::ResourceInterface;
using VeskTest::ScriptedCallback;

namespace {

typedef SharedPtr<VESK::VeskMove2::Callback> CallbackPtr;

// Each test starts and stops the library itself; whatever it leaves started is stopped.
struct MovementStartUp : ::testing::Test {
    // Runs even when an ASSERT ends a test early. Tests that closed the library themselves are
    // unaffected, since closing a stopped library does nothing.
    void TearDown() override { MoveInterface::closeLibrary(); }
};

}  // namespace

TEST_F(MovementStartUp, StartHoldsTheCallbackAndReadsLocalFilesByDefault) {
    bool destroyed = false;
    // The raw pointer serves only for comparison. Ownership passes to the temporary shared pointer
    // in the next call, so the test itself holds no reference.
    ScriptedCallback* host = new ScriptedCallback(&destroyed);
    MoveInterface::initLibrary(CallbackPtr(host));

    ResourceInterface* resources = ResourceInterface::getInstance();
    ASSERT_NE(nullptr, resources);
    EXPECT_EQ(VESK::Common::Interface::getGlobalAllocator().get(), resources->getResourceAllocator().get());
    EXPECT_EQ(VESK::Common::Interface::getGlobalAllocator().get(), resources->getAllocator());
    // Taken as a raw pointer so that the test adds no reference of its own; the count of 1 below
    // is then the library's.
    Callback::FileIOCallback* fileIO = resources->getFileCallback().get();
    EXPECT_NE(nullptr, dynamic_cast<Callback::FileIOCallbackWin32*>(fileIO));
    EXPECT_EQ(1, fileIO->getReferenceCount());
    ASSERT_NE(nullptr, GameInterface::getInstance());
    EXPECT_EQ(host, GameInterface::getInstance()->getCallback().get());

    VeskTest::TempDirectory directory;
    VeskTest::writeTextFile(directory / "movement.xml", "<vesk_movement/>");
    SharedPtr<IO::Stream> in = resources->openReadStream((directory / "movement.xml").c_str());
    EXPECT_FALSE(in->canWrite());
    // Zero-filled and larger than the 16 characters of the file, so the text is terminated when it
    // is turned into a string.
    char bytes[32] = {};
    EXPECT_EQ(16u, in->read(bytes, sizeof(bytes)));
    EXPECT_EQ("<vesk_movement/>", std::string(bytes));
    // Releases the stream while the library is still running, ahead of the close below.
    in.reset();
    // A missing file is reported by an exception, not by an empty stream pointer.
    VeskTest::caughtException<IO::FileNotFoundException>(
        [&] { resources->openReadStream((directory / "missing.xml").c_str()); });

    // The library held the only reference to the host's callback.
    MoveInterface::closeLibrary();
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(nullptr, ResourceInterface::getInstance());
    EXPECT_EQ(nullptr, GameInterface::getInstance());
    MoveInterface::closeLibrary();  // stopped already: nothing happens
}

TEST_F(MovementStartUp, FilesGoThroughTheHostsFileCallback) {
    VeskTest::RecordingFileIO* files = new VeskTest::RecordingFileIO();
    SharedPtr<Callback::FileIOCallback> filesPointer(files);
    MoveInterface::initLibrary(CallbackPtr(new ScriptedCallback()), filesPointer);
    EXPECT_EQ(files, ResourceInterface::getInstance()->getFileCallback().get());
    // One reference is filesPointer, the other belongs to the library.
    EXPECT_EQ(2, files->getReferenceCount());

    VeskTest::caughtException<Exceptions::UnAuthorizedAccessException>(
        [] { ResourceInterface::getInstance()->openReadStream("movement.xml"); });
    // Exactly one open reached the host's object, with the path unchanged.
    EXPECT_EQ((std::vector<std::string>{"movement.xml 1"}), files->opens);

    MoveInterface::closeLibrary();
    // Closing gives back the library's reference, and filesPointer keeps the object alive so that
    // it can still be examined.
    EXPECT_EQ(1, files->getReferenceCount());
}

TEST_F(MovementStartUp, SecondStartAssertsAndKeepsTheFirstCallbacks) {
    ScriptedCallback* first = new ScriptedCallback();
    MoveInterface::initLibrary(CallbackPtr(first));
    // Remembered from the first start, to be compared after the second.
    ResourceInterface* resources = ResourceInterface::getInstance();
    Callback::FileIOCallback* fileIO = resources->getFileCallback().get();

    bool secondDestroyed = false;
    SharedPtr<Callback::FileIOCallback> otherFiles(new VeskTest::RecordingFileIO());
    MoveInterface::initLibrary(CallbackPtr(new ScriptedCallback(&secondDestroyed)), otherFiles);
    // This assertion has no condition text, so the message begins with the line break.
    EXPECT_EQ("\nError Message: there is already an instance of this singleton object",
              VeskTest::takeSingleAssertion());
    EXPECT_TRUE(secondDestroyed);  // nothing kept a reference to the second callback
    // Only otherFiles still refers to it: the refused start kept neither of its two arguments.
    EXPECT_EQ(1, otherFiles->getReferenceCount());
    EXPECT_EQ(resources, ResourceInterface::getInstance());
    EXPECT_EQ(fileIO, ResourceInterface::getInstance()->getFileCallback().get());
    EXPECT_EQ(first, GameInterface::getInstance()->getCallback().get());

    // Not counted: one close stops the library.
    MoveInterface::closeLibrary();
    EXPECT_EQ(nullptr, ResourceInterface::getInstance());
    EXPECT_EQ(nullptr, GameInterface::getInstance());
}

TEST_F(MovementStartUp, StartWithoutACallbackAssertsAndStaysStopped) {
    // An empty callback pointer is refused before either singleton exists.
    MoveInterface::initLibrary(CallbackPtr());
    EXPECT_EQ("!callback.isNull()\nError Message: The movement library needs a host callback",
              VeskTest::takeSingleAssertion());
    EXPECT_EQ(nullptr, ResourceInterface::getInstance());
    EXPECT_EQ(nullptr, GameInterface::getInstance());
}

TEST_F(MovementStartUp, StartBeforeTheCommonLibraryAssertsAndStaysStopped) {
    // The map library holds the common allocator: stop it too, and start both again after.
    VESK::Map::Interface::closeLibrary();
    // Stopped after the map library, which still uses its allocator; the restart below goes the
    // other way round.
    VESK::Common::Interface::closeLibrary();
    // The callback is empty as well, yet only the allocator assertion is expected, so the
    // allocator is checked first and the start ends there.
    MoveInterface::initLibrary(CallbackPtr());
    // Collected before the restart, so that the list holds only what the refused start raised.
    // Both libraries are then running again before any check is made, whatever the checks find.
    std::vector<std::string> assertions = VeskTest::takeAssertions();
    VESK::Common::Interface::initLibrary();
    VESK::Map::Interface::initLibrary();

    // Comparing whole lists checks the number of assertions as well as the text.
    EXPECT_EQ((std::vector<std::string>{"allocator != NULL\nError Message: Make a call to "
                                        "VESK::Common::Interface::initLibrary(...) first !"}),
              assertions);
    EXPECT_EQ(nullptr, ResourceInterface::getInstance());
    EXPECT_EQ(nullptr, GameInterface::getInstance());
}
