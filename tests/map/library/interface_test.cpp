/*
 * Checks how the map library starts and stops, and the resource interface that exists in between.
 * Starts and closes are counted: the first start takes over the common library's allocator and
 * sets up the resource interface with a file callback, nested ones only count, and the last close
 * takes everything down. Most tests begin with the library stopped and watch the allocator, the
 * singleton and the callback's reference count. The last one uses the running library to read and
 * write real files.
 */
#include "support/caughtexception.h"
#include "support/recordingfileio.h"
#include "support/tempdirectory.h"
#include "support/testsupport.h"

#include <vesk/common/interface.h>
#include <vesk/common/exceptions/stateexceptions.h>
#include <vesk/common/io/ioexception.h>
#include <vesk/map/callback/fileiocallbackwin32.h>
#include <vesk/map/interface.h>
#include <vesk/map/mapmemorypool.h>
#include <vesk/map/resourceinterface.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VESK::Common;
using MapInterface = VESK::Map::Interface;
using VESK::Map::MapMemoryPool;
using VESK::Map::ResourceInterface;

namespace {

// The test environment keeps the map library started; these tests need it stopped and
// restart it when they are done.
struct StoppedMapLibrary : ::testing::Test {
    void SetUp() override { MapInterface::closeLibrary(); }
    void TearDown() override {
        // A test may end with the library stopped or started more than once, so it is closed until
        // the allocator is gone. The single start after that restores the state the other tests
        // expect.
        while (!MapInterface::getGlobalAllocator().isNull()) {
            MapInterface::closeLibrary();
        }
        MapInterface::initLibrary();
    }
};

}  // namespace

TEST_F(StoppedMapLibrary, StartSharesTheGlobalAllocatorAndInstallsTheDefaultFileCallback) {
    EXPECT_TRUE(MapInterface::getGlobalAllocator().isNull());
    EXPECT_TRUE(MapMemoryPool::getLowAllocThreadSafeAllocator().isNull());
    EXPECT_EQ(nullptr, ResourceInterface::getInstance());

    MapInterface::initLibrary();
    Memory::Allocator* global = VESK::Common::Interface::getGlobalAllocator().get();
    EXPECT_EQ(global, MapInterface::getGlobalAllocator().get());
    // Compares the addresses of the two pointers: both accessors give out the same SharedPtr
    // object, not two that share an allocator.
    EXPECT_EQ(&MapInterface::getGlobalAllocator(), &MapMemoryPool::getLowAllocThreadSafeAllocator());
    ASSERT_NE(nullptr, ResourceInterface::getInstance());
    EXPECT_EQ(global, ResourceInterface::getInstance()->getAllocator());
    Callback::FileIOCallback* fileIO = ResourceInterface::getInstance()->getFileCallback().get();
    EXPECT_NE(nullptr, dynamic_cast<Callback::FileIOCallbackWin32*>(fileIO));
    EXPECT_EQ(1, fileIO->getReferenceCount());  // the resource interface holds it alone

    // Nested pairs only count.
    MapInterface::initLibrary();
    // The count goes from 2 back to 1, so allocator and callback must be the same objects as
    // before.
    MapInterface::closeLibrary();
    EXPECT_EQ(global, MapInterface::getGlobalAllocator().get());
    EXPECT_EQ(fileIO, ResourceInterface::getInstance()->getFileCallback().get());

    MapInterface::closeLibrary();
    EXPECT_TRUE(MapInterface::getGlobalAllocator().isNull());
    EXPECT_EQ(nullptr, ResourceInterface::getInstance());
}

TEST_F(StoppedMapLibrary, HostCallbackIsUsedAsGivenAndGetsItsReferenceBack) {
    VeskTest::RecordingFileIO* host = new VeskTest::RecordingFileIO();
    SharedPtr<Callback::FileIOCallback> hostPointer(host);
    MapInterface::initLibrary(hostPointer);
    // One reference is `hostPointer`, the other is held by the resource interface.
    EXPECT_EQ(2, host->getReferenceCount());
    EXPECT_EQ(host, ResourceInterface::getInstance()->getFileCallback().get());

    MapInterface::initLibrary(SharedPtr<Callback::FileIOCallback>());  // nested: its callback is ignored
    EXPECT_EQ(host, ResourceInterface::getInstance()->getFileCallback().get());
    MapInterface::closeLibrary();

    // Streams go through the host's callback: mode 1 to read, mode 3 to write.
    VeskTest::caughtException<Exceptions::UnAuthorizedAccessException>(
        [] { ResourceInterface::getInstance()->openReadStream("level.nav"); });
    VeskTest::caughtException<Exceptions::UnAuthorizedAccessException>(
        [] { ResourceInterface::getInstance()->openWriteStream("cache.nav"); });
    EXPECT_EQ((std::vector<std::string>{"level.nav 1", "cache.nav 3"}), host->opens);

    MapInterface::closeLibrary();
    // Only `hostPointer` is left, so the library kept no reference after its last close.
    EXPECT_EQ(1, host->getReferenceCount());
}

TEST_F(StoppedMapLibrary, ClosingTooOftenAssertsAndTheNextStartRecovers) {
    // The fixture has already closed the library, so this close is the one too many.
    MapInterface::closeLibrary();
    EXPECT_EQ("mInitCount > 0\nError Message: Deinit is called to often for: Map", VeskTest::takeSingleAssertion());
    // The count is -1 now: a start brings it to 0 and still does the whole start-up.
    MapInterface::initLibrary();
    EXPECT_FALSE(MapInterface::getGlobalAllocator().isNull());
    EXPECT_NE(nullptr, ResourceInterface::getInstance());
    // Started with the count at 0: the next start (count 1) runs the start-up once more and
    // finds the resource interface in place; one close brings everything down.
    MapInterface::initLibrary();
    EXPECT_EQ("\nError Message: there is already an instance of this singleton object",
              VeskTest::takeSingleAssertion());
    MapInterface::closeLibrary();
    EXPECT_TRUE(MapInterface::getGlobalAllocator().isNull());
    EXPECT_EQ(nullptr, ResourceInterface::getInstance());
}

TEST_F(StoppedMapLibrary, StartBeforeTheCommonLibraryAssertsAndStaysStopped) {
    VESK::Common::Interface::closeLibrary();
    MapInterface::initLibrary();
    // The text is kept and the common library started again before anything is checked, because
    // the map library can only start on top of it, both below and in TearDown.
    std::string text = VeskTest::takeSingleAssertion();
    VESK::Common::Interface::initLibrary();
    EXPECT_EQ("!global.isNull()\nError Message: Make a call to VESK::Common::Interface::initLibrary(...) first !",
              text);
    EXPECT_TRUE(MapInterface::getGlobalAllocator().isNull());
    EXPECT_EQ(nullptr, ResourceInterface::getInstance());
    // Nothing was counted: the next start is the first one.
    MapInterface::initLibrary();
    EXPECT_NE(nullptr, ResourceInterface::getInstance());
}

TEST(ResourceInterface, StreamsOverTheDefaultCallbackReadAndWriteLocalFiles) {
    VeskTest::TempDirectory directory;
    std::string path = directory / "mesh.nav";
    {
        // The block drops the only pointer held here to the write stream before the same file is
        // opened for reading.
        SharedPtr<IO::Stream> out = ResourceInterface::getInstance()->openWriteStream(path.c_str());
        EXPECT_TRUE(out->canWrite());
        out->write("navmesh", 7);
    }
    SharedPtr<IO::Stream> in = ResourceInterface::getInstance()->openReadStream(path.c_str());
    EXPECT_FALSE(in->canWrite());
    char bytes[8] = {};
    // Only 7 bytes exist although 8 are asked for; the eighth stays zero and ends the string.
    EXPECT_EQ(7u, in->read(bytes, sizeof(bytes)));
    EXPECT_STREQ("navmesh", bytes);

    auto missing = VeskTest::caughtException<IO::FileNotFoundException>(
        [&] { ResourceInterface::getInstance()->openReadStream((directory / "missing.nav").c_str()); });
    // A file that is not there must be reported by its own exception type, not by a null stream.
    EXPECT_NE(nullptr, missing);
}
