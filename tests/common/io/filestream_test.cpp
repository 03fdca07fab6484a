/*
 * Runs FileStream against real files, a FIFO and device files, and checks both the resulting file
 * content and the exact exception for each refusal. Opening, through the constructor or open,
 * decides what later calls may do: reads and writes are checked first for a closed stream, then
 * for the access mode, then for a null buffer. The tests use caughtException to get at the thrown
 * object and compare its message, argument name or file names. Most work on one file in a
 * temporary directory that belongs to the fixture.
 */
#include "support/caughtexception.h"
#include "support/tempdirectory.h"
#include "support/testsupport.h"

#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/common/exceptions/stateexceptions.h>
#include <vesk/common/io/filestream.h>
#include <vesk/common/io/filesystem.h>
#include <vesk/common/io/ioexception.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include <sys/stat.h>

using namespace VESK::Common;
using IO::FileStream;
using VeskTest::caughtException;
using VeskTest::readTextFile;
using VeskTest::writeTextFile;

namespace {

// GoogleTest builds a new fixture object for each test, so each starts with its own mDir and
// without a file at mFile until it writes one.
class FileStreamTest : public ::testing::Test {
protected:
    // Returns only the bytes delivered: the string is made count long as a destination and then
    // cut to the result of the read, so a short read shows up as a shorter string.
    std::string read(FileStream& stream, uint64_t count) {
        std::string bytes(count, '\0');
        bytes.resize(stream.read(&bytes[0], count));
        return bytes;
    }

    VeskTest::TempDirectory mDir;
    // Must stay below mDir, because members are initialised in the order of their declaration and
    // this path is built from it.
    std::string mFile = mDir / "data.bin";
};

TEST_F(FileStreamTest, ModesTreatExistingAndMissingFilesAsDocumented) {
    // Each row seeks to the start before it writes two bytes. Over "hello" that gives "XYllo" when
    // the content is kept and "XY" when the file is emptied, while append puts them at the end in
    // spite of the seek. The combinations missing here, open and append without a file and
    // create-new with one, are refusals and are covered by the next test.
    struct Case {
        FileStream::FileMode mode;
        bool existing;
        char const* contentAfterWritingXY;  // written at the start, or at the end for append
    } const cases[] = {
        {FileStream::FMODE_OPEN, true, "XYllo"},
        {FileStream::FMODE_APPEND, true, "helloXY"},
        {FileStream::FMODE_CREATE, true, "XY"},
        {FileStream::FMODE_CREATE, false, "XY"},
        {FileStream::FMODE_CREATENEW, false, "XY"},
        {FileStream::FMODE_OPENORCREATE, true, "XYllo"},
        {FileStream::FMODE_OPENORCREATE, false, "XY"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.existing ? " existing" : " missing"));
        // Rows share one path, so the file left by the row before has to go first. For a missing
        // file the call fails, which does not matter here.
        std::remove(mFile.c_str());
        if (c.existing) {
            writeTextFile(mFile, "hello");
        }
        {
            // The inner scope destroys the stream before the content is read back below.
            FileStream stream(mFile.c_str(), FileStream::FACCESS_READWRITE, c.mode);
            EXPECT_TRUE(stream.canRead());
            EXPECT_TRUE(stream.canWrite());
            EXPECT_EQ(mFile, stream.getName().getCString());
            stream.seek(0, IO::Stream::SORIGIN_BEGIN);
            stream.write("XY", 2);
        }
        EXPECT_EQ(c.contentAfterWritingXY, readTextFile(mFile));
    }
}

TEST_F(FileStreamTest, OpenFailuresNameTheFileAndLeaveTheStreamClosed) {
    writeTextFile(mFile, "hello");
    // Starts out open on purpose, so that the failing open below shows what becomes of the earlier
    // file.
    FileStream stream(mFile.c_str(), FileStream::FACCESS_READ, FileStream::FMODE_OPEN);

    // The detour through "sub" tells the two names in the exception apart: mFilename repeats the
    // path as given, mFullFilename has the ".." resolved. The test does not create "sub", so
    // resolving must not depend on it being there.
    std::string missing = mDir / "sub/../missing.bin";
    auto notFound = caughtException<IO::FileNotFoundException>(
        [&] { stream.open(missing.c_str(), FileStream::FACCESS_READ, FileStream::FMODE_OPEN); });
    ASSERT_TRUE(notFound);
    EXPECT_STREQ("FileStream: File or path not found", notFound->mMessage.getCString());
    EXPECT_EQ(missing, notFound->mFilename.getCString());
    EXPECT_EQ(mDir / "missing.bin", notFound->mFullFilename.getCString());
    EXPECT_TRUE(stream.isClosed());  // the earlier file was closed first

    // Append needs an existing file just as open does; it does not create one.
    auto appendMissing = caughtException<IO::FileNotFoundException>(
        [&] { stream.open(missing.c_str(), FileStream::FACCESS_READWRITE, FileStream::FMODE_APPEND); });
    EXPECT_TRUE(appendMissing);

    auto exists = caughtException<IO::FileExistException>(
        [&] { stream.open(mFile.c_str(), FileStream::FACCESS_READWRITE, FileStream::FMODE_CREATENEW); });
    ASSERT_TRUE(exists);
    EXPECT_STREQ("FileStream: File has been opened with FMODE_CREATENEW but the file exists already",
                 exists->mMessage.getCString());
    EXPECT_EQ(mFile, exists->mFullFilename.getCString());
    // The refused create-new must not have emptied or changed the file.
    EXPECT_EQ("hello", readTextFile(mFile));

    // A directory is told as a refused write only where something was to be written.
    std::string const writeRefused =
        "FileStream: Given path is a directory, or file is read-only, but an open-for-writing operation was attempted";
    struct Case {
        FileStream::FileAccess access;
        FileStream::FileMode mode;
        std::string message;
    };
    // The same exception type serves all rows and only the message differs. It depends on the
    // access asked for, not on the mode: plain open gives either text.
    Case const directoryCases[] = {
        {FileStream::FACCESS_READ, FileStream::FMODE_OPEN, "FileStream: Given path is a directory, not a file"},
        {FileStream::FACCESS_READWRITE, FileStream::FMODE_OPEN, writeRefused},
        {FileStream::FACCESS_WRITE, FileStream::FMODE_OPEN, writeRefused},
        {FileStream::FACCESS_READWRITE, FileStream::FMODE_CREATE, writeRefused},
    };
    for (Case const& c : directoryCases) {
        SCOPED_TRACE("access " + std::to_string(c.access) + ", mode " + std::to_string(c.mode));
        auto denied = caughtException<Exceptions::UnAuthorizedAccessException>(
            [&] { stream.open(mDir.path().c_str(), c.access, c.mode); });
        ASSERT_TRUE(denied);
        EXPECT_EQ(c.message, denied->mMessage.getCString());
        EXPECT_TRUE(stream.isClosed());
    }

    // The file exists and can be opened, so the refusal can only come from the argument, whose
    // name the exception carries. The value is outside the enumeration, as is the mode in the next
    // call.
    auto badAccess = caughtException<Exceptions::ArgumentOutOfRangeException>(
        [&] { stream.open(mFile.c_str(), static_cast<FileStream::FileAccess>(0), FileStream::FMODE_OPEN); });
    ASSERT_TRUE(badAccess);
    EXPECT_STREQ("fAccess", badAccess->mArgumentName.getCString());
    EXPECT_STREQ("FileStream: Unknown access mode", badAccess->mMessage.getCString());
    auto badMode = caughtException<Exceptions::ArgumentOutOfRangeException>(
        [&] { stream.open(mFile.c_str(), FileStream::FACCESS_READ, static_cast<FileStream::FileMode>(6)); });
    ASSERT_TRUE(badMode);
    EXPECT_STREQ("fMode", badMode->mArgumentName.getCString());
    EXPECT_STREQ("FileStream: Unknown file open mode", badMode->mMessage.getCString());
    EXPECT_TRUE(stream.isClosed());
}

TEST_F(FileStreamTest, ReadOnlyOpensTakeRegularFilesOnlyAndNeverWaitOnAFifo) {
    // Without a writer, opening a FIFO for reading used to block for ever.
    std::string fifo = mDir / "fifo";
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    // Neither of these is missing, yet both are refused with the exception for files not found;
    // only the message tells the reason. The FIFO has no writer, so an open that waited for one
    // would hang the test here.
    for (std::string const& name : {fifo, std::string("/dev/null")}) {
        FileStream stream;
        auto refused = caughtException<IO::FileNotFoundException>(
            [&] { stream.open(name.c_str(), FileStream::FACCESS_READ, FileStream::FMODE_OPEN); });
        ASSERT_TRUE(refused) << name;
        EXPECT_STREQ("FileStream: Not a regular file", refused->mMessage.getCString());
        EXPECT_EQ(name, refused->mFilename.getCString());
        EXPECT_TRUE(stream.isClosed());
    }
    // The file system query agrees with open: a FIFO does not count as a file, although the path
    // exists.
    EXPECT_FALSE(IO::FileSystem().existsFile(fifo.c_str()));

    // A regular file opened for reading reads as before, in blocking mode.
    writeTextFile(mFile, "hello");
    FileStream stream(mFile.c_str(), FileStream::FACCESS_READ, FileStream::FMODE_OPEN);
    EXPECT_EQ("hello", read(stream, 10));
}

TEST_F(FileStreamTest, ReadOnlyCreateIsRefusedWithoutEmptyingTheFile) {
    writeTextFile(mFile, "keep me");
    // Creating would empty an existing file, which makes no sense without write access. The
    // constructor reports this as an assertion and leaves a closed stream instead of throwing, so
    // callers have to check isClosed. The content check shows that the refusal comes before the
    // file is touched.
    FileStream stream(mFile.c_str(), FileStream::FACCESS_READ, FileStream::FMODE_CREATE);
    EXPECT_EQ("\nError Message: Internal error: The combination of the flags for open() is wrong",
              VeskTest::takeSingleAssertion());
    EXPECT_TRUE(stream.isClosed());
    EXPECT_EQ("keep me", readTextFile(mFile));
}

TEST_F(FileStreamTest, ReadsStopAtTheEndAndSeeksCountFromEachOrigin) {
    writeTextFile(mFile, "0123456789");
    FileStream stream(mFile.c_str(), FileStream::FACCESS_READ, FileStream::FMODE_OPEN);
    EXPECT_EQ(10u, stream.getLength());

    // Four bytes before the end of ten is 6, so the read of 10 returns only "6789". A further read
    // at the end returns nothing and leaves the position at 10, with no exception.
    EXPECT_EQ(6u, stream.seek(-4, IO::Stream::SORIGIN_END));
    EXPECT_EQ("6789", read(stream, 10));
    EXPECT_EQ("", read(stream, 10));
    EXPECT_EQ(10u, stream.getPosition());

    EXPECT_EQ(4u, stream.seek(4, IO::Stream::SORIGIN_BEGIN));
    // Relative to the 4 just set, -2 gives 2; reading "23" then brings the position back to 4,
    // which the last check of this test relies on.
    EXPECT_EQ(2u, stream.seek(-2, IO::Stream::SORIGIN_CURRENT));
    EXPECT_EQ("23", read(stream, 2));

    auto beforeStart =
        caughtException<Exceptions::ArgumentOutOfRangeException>([&] { stream.seek(-1, IO::Stream::SORIGIN_BEGIN); });
    ASSERT_TRUE(beforeStart);
    EXPECT_STREQ("offset", beforeStart->mArgumentName.getCString());
    EXPECT_STREQ("FileStream: Offset seeks out of file range.", beforeStart->mMessage.getCString());

    auto badOrigin = caughtException<Exceptions::ArgumentOutOfRangeException>(
        [&] { stream.seek(0, static_cast<IO::Stream::SeekOrigin>(0)); });
    ASSERT_TRUE(badOrigin);
    EXPECT_STREQ("origin", badOrigin->mArgumentName.getCString());
    EXPECT_STREQ("FileStream: Unknown origin '0' specified.", badOrigin->mMessage.getCString());
    // Covers both refused seeks above: neither may move the position from 4.
    EXPECT_EQ(4u, stream.getPosition());
}

TEST_F(FileStreamTest, AccessIsCheckedBeforeTheBuffer) {
    writeTextFile(mFile, "abc");
    char buffer[4];
    FileStream reader(mFile.c_str(), FileStream::FACCESS_READ, FileStream::FMODE_OPEN);
    EXPECT_FALSE(reader.canWrite());
    // The null buffer is wrong as well, but the missing write access must be the one reported. The
    // null read that follows has the right access and therefore gets as far as the buffer check.
    auto noWrite = caughtException<Exceptions::NotSupportedException>([&] { reader.write(nullptr, 1); });
    ASSERT_TRUE(noWrite);
    EXPECT_STREQ("FileStream: Cannot write to the file. Not opened for writing.", noWrite->mMessage.getCString());
    auto nullDestination = caughtException<Exceptions::ArgumentNullException>([&] { reader.read(nullptr, 1); });
    ASSERT_TRUE(nullDestination);
    EXPECT_STREQ("dstBuffer", nullDestination->mArgumentName.getCString());

    FileStream writer(mFile.c_str(), FileStream::FACCESS_WRITE, FileStream::FMODE_OPEN);
    EXPECT_FALSE(writer.canRead());
    auto noRead = caughtException<Exceptions::NotSupportedException>([&] { writer.read(buffer, 1); });
    ASSERT_TRUE(noRead);
    EXPECT_STREQ("FileStream: Cannot read from the file. Not opened for reading.", noRead->mMessage.getCString());
    auto nullSource = caughtException<Exceptions::ArgumentNullException>([&] { writer.write(nullptr, 1); });
    ASSERT_TRUE(nullSource);
    EXPECT_STREQ("srcBuffer", nullSource->mArgumentName.getCString());
    EXPECT_STREQ("FileStream: The source buffer in a write cannot be NULL.", nullSource->mMessage.getCString());
    writer.write("xyz", 3);
    // The writer is still open when the file is read back, so the bytes must be visible in the
    // file after the flush, without a close.
    writer.flush();
    EXPECT_EQ("xyz", readTextFile(mFile));
}

TEST_F(FileStreamTest, ClosedStreamRefusesEverythingButClose) {
    writeTextFile(mFile, "abc");
    FileStream stream(mFile.c_str(), FileStream::FACCESS_READWRITE, FileStream::FMODE_OPEN);
    stream.close();
    // Closing twice must do nothing the second time.
    stream.close();
    EXPECT_TRUE(stream.isClosed());
    EXPECT_FALSE(stream.canRead());
    EXPECT_FALSE(stream.canWrite());
    EXPECT_FALSE(stream.canSeek());

    using Exceptions::InvalidStateException;
    char byte;
    // Unlike a closed BufferedStream, a closed FileStream also refuses getName and flush. The read
    // passes a null buffer to show that the closed state is reported before the buffer is looked
    // at. The actions capture the stream by reference and run while it is still in scope.
    struct Case {
        std::function<void()> action;
        char const* message;
    } const cases[] = {
        {[&] { stream.getName(); }, "FileStream: Try to get filename from a closed stream"},
        {[&] { stream.getLength(); }, "FileStream: Try to get length of closed stream"},
        {[&] { stream.getPosition(); }, "FileStream: Try to get position of closed stream."},
        {[&] { stream.read(nullptr, 1); }, "FileStream: Cannot read on closed streams."},
        {[&] { stream.write(&byte, 1); }, "FileStream: Cannot write on closed streams."},
        {[&] { stream.seek(0, IO::Stream::SORIGIN_BEGIN); }, "FileStream: Cannot seek on closed streams."},
        {[&] { stream.flush(); }, "FileStream: Cannot flush on closed streams."},
    };
    for (Case const& c : cases) {
        auto e = caughtException<InvalidStateException>(c.action);
        ASSERT_TRUE(e);
        EXPECT_STREQ(c.message, e->mMessage.getCString());
    }
}

TEST_F(FileStreamTest, FullDiskThrowsOutOfSpace) {
    struct stat info;
    // On Linux this device answers each write with "no space left". Where it does not exist, the
    // test is skipped rather than failed.
    if (::stat("/dev/full", &info) != 0) {
        GTEST_SKIP() << "no /dev/full";
    }
    // A device can be opened here because the access is write-only; the demand for a regular file
    // was shown for read-only opens.
    FileStream stream("/dev/full", FileStream::FACCESS_WRITE, FileStream::FMODE_OPEN);
    // Even a single byte must fail in write itself, not later in a flush or close, where the
    // caller could miss it.
    auto full = caughtException<IO::OutOfSpaceException>([&] { stream.write("x", 1); });
    ASSERT_TRUE(full);
    EXPECT_STREQ("FileStream: Cannot write to file, disk full.", full->mMessage.getCString());
}

}  // namespace
