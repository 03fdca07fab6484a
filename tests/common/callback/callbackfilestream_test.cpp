/*
 * Drives a file stream that hands its operations to a callback object, with a scripted fake
 * standing in for a real file system. A test sets the fake's result fields, calls the stream and
 * then checks the returned value, the exception type and text, or the calls and sizes the fake
 * recorded. Failures arrive in two ways: as thrown exceptions, caught by caughtException, and as
 * recorded assertions, which takeSingleAssertion or takeAssertions removes. The order of steps
 * inside a test matters, because the scripted results and the log persist until the test changes
 * them.
 */
#include "support/caughtexception.h"
#include "support/testsupport.h"

#include <vesk/common/callback/callbackfilestream.h>
#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/common/exceptions/stateexceptions.h>
#include <vesk/common/interface.h>
#include <vesk/common/io/ioexception.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace VESK::Common;
using Callback::CallbackFileStream;
using Callback::FileIOCallback;
using VeskTest::caughtException;

namespace {

// Answers what the test scripts and records every call. Its invalid handle is 99 and the
// only valid one 5, so a stream that assumes -1 for "closed" shows.
class FakeFileIO : public FileIOCallback {
public:
    static constexpr int32_t INVALID = 99;
    static constexpr int32_t HANDLE = 5;

    FakeFileIO() = default;
    // `lastCalls` receives the calls when the fake is deleted.
    explicit FakeFileIO(std::vector<std::string>* lastCalls) : mLastCalls(lastCalls) {}
    // The log is copied out here because the stream's closing call can be the last thing before
    // the fake dies, and its own list cannot be read afterwards.
    ~FakeFileIO() override {
        if (mLastCalls != nullptr) {
            *mLastCalls = calls;
        }
    }

    bool isValidHandle(int32_t handle) override { return handle == HANDLE; }
    int32_t getInvalidHandle() override { return INVALID; }
    // Logs the incoming handle before overwriting it, so the text shows what the stream held when
    // it called. A result of 0 or more yields handle 5, a negative one leaves handleAfterFailure.
    int openFile(int32_t& handle, BasicString<char> const& path, int mode) override {
        log("open " + std::string(path.getCString()) + " " + std::to_string(mode) + " from " + std::to_string(handle));
        handle = openResult >= 0 ? HANDLE : handleAfterFailure;
        return openResult;
    }
    int closeFile(int32_t handle) override {
        log("close " + std::to_string(handle));
        return 0;
    }
    int64_t getFileLength(int32_t) override { return 1234; }
    // The size is recorded before the scripted answer is computed, so failing requests count too.
    // Without a script the whole request is reported as done, and the buffer is left untouched.
    int readFile(void*, uint32_t size, int32_t) override {
        sizes.push_back(size);
        return readResult ? readResult(size) : static_cast<int>(size);
    }
    int writeFile(void const*, uint32_t size, int32_t) override {
        sizes.push_back(size);
        return writeResult ? writeResult(size) : static_cast<int>(size);
    }
    int64_t tellFile(int32_t) override { return 77; }
    // The offset and origin are logged exactly as received, and the answer is seekResult whatever
    // they were.
    int64_t seekFile(int64_t offset, int origin, int32_t) override {
        log("seek " + std::to_string(offset) + " " + std::to_string(origin));
        return seekResult;
    }
    // The prefix makes the full path differ from the given one, so a test can tell which of the
    // two an exception carries.
    BasicString<char> getFullPath(BasicString<char> const& path) override { return BasicString<char>("/host/") + path; }

    void log(std::string const& call) { calls.push_back(call); }

    int openResult = 0;
    // What a failed open leaves in the caller's handle. Setting it to HANDLE imitates a callback
    // that fails but still writes a valid-looking value.
    int32_t handleAfterFailure = INVALID;
    // An empty function means full success. Assigning nullptr restores that after a scripted
    // failure.
    std::function<int(uint32_t)> readResult;
    std::function<int(uint32_t)> writeResult;
    int64_t seekResult = 0;
    std::vector<std::string> calls;
    std::vector<uint32_t> sizes;

private:
    std::vector<std::string>* mLastCalls = nullptr;
};

// The declaration order matters: the raw pointer is set first, the shared pointer takes ownership
// of it, and the stream is built from that. Destruction runs in reverse, so the stream goes while
// the callback still exists. mFake must not be deleted by a test.
class CallbackFileStreamTest : public ::testing::Test {
protected:
    FakeFileIO* mFake = new FakeFileIO();
    SharedPtr<FileIOCallback> mCallback{mFake};
    CallbackFileStream mStream{mCallback};
};

TEST_F(CallbackFileStreamTest, StartsClosedWithTheCallbacksInvalidHandle) {
    EXPECT_TRUE(mStream.isClosed());
    EXPECT_FALSE(mStream.canRead());
    auto e = caughtException<Exceptions::InvalidStateException>([&] { mStream.getName(); });
    ASSERT_TRUE(e);
    EXPECT_STREQ("CallbackFileStream: Try to get filename from a closed stream", e->mMessage.getCString());

    // The logged "from 99" proves that the stream took its initial handle from getInvalidHandle
    // and did not start from a fixed value such as -1 or 0.
    mStream.open("a", FileIOCallback::OPEN_CREATE);
    EXPECT_EQ("open a 3 from 99", mFake->calls.at(0));
}

// Walks through the negative open results and checks which exception and message each one becomes,
// and that after a refusal or an unknown error the stream is still closed.
TEST_F(CallbackFileStreamTest, OpenResultsBecomeTheirExceptions) {
    mFake->openResult = FileIOCallback::RESULT_FILE_NOT_FOUND;
    auto notFound = caughtException<IO::FileNotFoundException>([&] { mStream.open("maps/a.nav", 1); });
    ASSERT_TRUE(notFound);
    EXPECT_STREQ("maps/a.nav", notFound->mFilename.getCString());
    EXPECT_STREQ("/host/maps/a.nav", notFound->mFullFilename.getCString());
    EXPECT_STREQ("CallbackFileStream: File or path not found", notFound->mMessage.getCString());

    // A refusal is told as a refused write only where something was to be written.
    std::string const writeRefused =
        "CallbackFileStream: Given path is a directory, or file is read-only, but an open-for-writing operation was "
        "attempted";
    struct Case {
        int result;
        int mode;
        std::string message;
    };
    // The mode selects the message as well as the result. With mode 1 a directory and a denied
    // access have separate texts, with modes 2 and 3 both end in writeRefused.
    Case const refusals[] = {
        {FileIOCallback::RESULT_IS_DIRECTORY, 1, "CallbackFileStream: Given path is a directory, not a file"},
        {FileIOCallback::RESULT_ACCESS_DENIED, 1,
         "CallbackFileStream: Given path is a directory, or file may not be read"},
        {FileIOCallback::RESULT_IS_DIRECTORY, 2, writeRefused},
        {FileIOCallback::RESULT_IS_DIRECTORY, 3, writeRefused},
        {FileIOCallback::RESULT_ACCESS_DENIED, 2, writeRefused},
        {FileIOCallback::RESULT_ACCESS_DENIED, 3, writeRefused},
    };
    for (Case const& c : refusals) {
        SCOPED_TRACE("result " + std::to_string(c.result) + ", mode " + std::to_string(c.mode));
        mFake->openResult = c.result;
        auto denied = caughtException<Exceptions::UnAuthorizedAccessException>([&] { mStream.open("a", c.mode); });
        ASSERT_TRUE(denied);
        // The left side is a std::string, so this compares the characters and not two pointers.
        EXPECT_EQ(c.message, denied->mMessage.getCString());
        EXPECT_TRUE(mStream.isClosed());
    }

    // Codes without a message of their own fall through to one general IOException.
    for (int other : {-3, -6, -100}) {
        mFake->openResult = other;
        // Even a callback that leaves a valid-looking handle behind does not open the stream.
        mFake->handleAfterFailure = FakeFileIO::HANDLE;
        auto failed = caughtException<IO::IOException>([&] { mStream.open("a", 1); });
        ASSERT_TRUE(failed) << other;
        EXPECT_STREQ("CallbackFileStream: Unknown file open error", failed->mMessage.getCString());
        EXPECT_TRUE(mStream.isClosed());
    }
}

TEST_F(CallbackFileStreamTest, ModeDecidesAccessAndReopenClosesFirst) {
    mStream.open("level.nav", FileIOCallback::OPEN_CREATE);
    EXPECT_STREQ("level.nav", mStream.getName().getCString());
    EXPECT_TRUE(mStream.canRead());
    EXPECT_TRUE(mStream.canWrite());
    EXPECT_EQ(1234u, mStream.getLength());
    EXPECT_EQ(77u, mStream.getPosition());

    mStream.open("other.nav", FileIOCallback::OPEN_READ);
    EXPECT_TRUE(mStream.canRead());
    EXPECT_FALSE(mStream.canWrite());
    // The second open again starts from 99, so the close in between also reset the stored handle
    // and did not merely pass 5 to the callback.
    std::vector<std::string> const expected = {"open level.nav 3 from 99", "close 5", "open other.nav 1 from 99"};
    EXPECT_EQ(expected, mFake->calls);

    mStream.close();
    // The second close must not reach the callback, since the handle is no longer valid. The log
    // stays at four calls: open, close, open, close.
    mStream.close();
    EXPECT_EQ(4u, mFake->calls.size());
    EXPECT_TRUE(caughtException<Exceptions::InvalidStateException>([&] { mStream.getName(); }));
}

// Most calls here break several rules at once, and the exception that arrives shows which check
// runs first. A null buffer on a closed stream is reported as closed, and on a stream without the
// needed access as unsupported. Only when both of those hold is the buffer itself named.
TEST_F(CallbackFileStreamTest, ChecksClosedThenAccessThenBuffer) {
    char byte = 0;
    auto closed = caughtException<Exceptions::InvalidStateException>([&] { mStream.read(nullptr, 1); });
    ASSERT_TRUE(closed);
    EXPECT_STREQ("CallbackFileStream: Cannot read on closed streams.", closed->mMessage.getCString());
    auto closedWrite = caughtException<Exceptions::InvalidStateException>([&] { mStream.write(nullptr, 1); });
    ASSERT_TRUE(closedWrite);
    EXPECT_STREQ("CallbackFileStream: Cannot write on closed streams.", closedWrite->mMessage.getCString());

    mStream.open("a", FileIOCallback::OPEN_READ);
    auto readOnly = caughtException<Exceptions::NotSupportedException>([&] { mStream.write(nullptr, 1); });
    ASSERT_TRUE(readOnly);
    EXPECT_STREQ("CallbackFileStream: Cannot write to the file. Not opened for writing.",
                 readOnly->mMessage.getCString());
    auto nullDestination = caughtException<Exceptions::ArgumentNullException>([&] { mStream.read(nullptr, 1); });
    ASSERT_TRUE(nullDestination);
    EXPECT_STREQ("dstBuffer", nullDestination->mArgumentName.getCString());

    // A lenient callback that accepts an unknown mode leaves a stream that neither reads
    // nor writes.
    mStream.open("a", 7);
    auto unreadable = caughtException<Exceptions::NotSupportedException>([&] { mStream.read(&byte, 1); });
    ASSERT_TRUE(unreadable);
    EXPECT_STREQ("CallbackFileStream: Cannot read from the file. Not opened for reading.",
                 unreadable->mMessage.getCString());

    mStream.open("a", FileIOCallback::OPEN_READWRITE);
    auto nullSource = caughtException<Exceptions::ArgumentNullException>([&] { mStream.write(nullptr, 1); });
    ASSERT_TRUE(nullSource);
    EXPECT_STREQ("srcBuffer", nullSource->mArgumentName.getCString());
    EXPECT_STREQ("CallbackFileStream: The source buffer in a write cannot be NULL.", nullSource->mMessage.getCString());
    // The fake records a size for each read or write it receives, so an empty list proves that the
    // rejected calls were stopped inside the stream.
    EXPECT_TRUE(mFake->sizes.empty());
}

// The callback answers with a signed int while the stream returns an unsigned count. Converted to
// 64 bits unchecked, -1 would become 18446744073709551615, and a caller would take it for data
// read.
TEST_F(CallbackFileStreamTest, ReadFailuresNeverBecomeHugeCounts) {
    mStream.open("a", FileIOCallback::OPEN_READ);
    char buffer[16];
    // A short read is a normal answer: 4 of 16 bytes come back as the count 4, without an
    // exception.
    mFake->readResult = [](uint32_t) { return 4; };
    EXPECT_EQ(4u, mStream.read(buffer, 16));

    // Negative results and a count above the request are treated alike. 17 is one more than the 16
    // bytes the buffer can hold.
    for (int bad : {-1, -3, 17}) {
        mFake->readResult = [bad](uint32_t) { return bad; };
        auto failed = caughtException<IO::IOException>([&] { mStream.read(buffer, 16); });
        ASSERT_TRUE(failed) << bad;
        EXPECT_STREQ("CallbackFileStream: The file callback failed to read from the file",
                     failed->mMessage.getCString());
    }
}

// The callback takes a 32-bit size and answers with an int, so 5 GiB fits neither. Requests of 1
// GiB, 1073741824 bytes, stay below the largest int, 2147483647, and the partial counts add up to
// the full 64-bit total.
TEST_F(CallbackFileStreamTest, CountsBeyondWhatTheCallbackCanAnswerGoInChunks) {
    mStream.open("a", FileIOCallback::OPEN_CREATE);
    char byte = 0;  // the fake never touches the buffer
    uint64_t const fiveGiB = uint64_t(5) << 30;
    EXPECT_EQ(fiveGiB, mStream.read(&byte, fiveGiB));
    std::vector<uint32_t> const chunks(5, 1u << 30);
    EXPECT_EQ(chunks, mFake->sizes);

    mFake->sizes.clear();
    // The three extra bytes do not fill a chunk, so they must follow as a sixth request of size 3.
    mStream.write(&byte, fiveGiB + 3);
    std::vector<uint32_t> withRest = chunks;
    withRest.push_back(3);
    EXPECT_EQ(withRest, mFake->sizes);
}

TEST_F(CallbackFileStreamTest, WriteResults) {
    mStream.open("a", FileIOCallback::OPEN_CREATE);
    char bytes[8] = {};
    // Neither an empty write nor a complete one may throw.
    mStream.write(bytes, 0);
    mStream.write(bytes, 8);

    mFake->writeResult = [](uint32_t) { return FileIOCallback::RESULT_DISK_FULL; };
    auto full = caughtException<IO::OutOfSpaceException>([&] { mStream.write(bytes, 8); });
    ASSERT_TRUE(full);
    EXPECT_STREQ("CallbackFileStream: Cannot write to file, disk full.", full->mMessage.getCString());

    // A short count, 3 of 8 bytes, is handled like an error code: the write raises an assertion
    // and does not throw. The cast gives both list elements the type int, which the braced loop
    // range needs.
    for (int other : {static_cast<int>(FileIOCallback::RESULT_OTHER_ERROR), 3}) {
        mFake->writeResult = [other](uint32_t) { return other; };
        mStream.write(bytes, 8);
        EXPECT_EQ("\nError Message: Internal error: Unhandeled error condition during write.",
                  VeskTest::takeSingleAssertion());
    }
}

TEST_F(CallbackFileStreamTest, AFailedWriteOrSeekFailsEveryLaterFlushAndSyncUntilTheNextOpen) {
    struct Case {
        char const* name;
        int writeResult;
    };
    // The writes below ask for 8 bytes, so 7, 0 and 9 are each a wrong count. Every result other
    // than the exact size must mark the file as incomplete.
    Case const cases[] = {{"disk full", FileIOCallback::RESULT_DISK_FULL},
                          {"another error", FileIOCallback::RESULT_OTHER_ERROR},
                          {"invalid handle", FileIOCallback::RESULT_INVALID_HANDLE},
                          {"one byte short", 7},
                          {"nothing written", 0},
                          {"more than asked", 9}};
    char bytes[8] = {};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Opening at the top of each round clears the failure mark of the round before, which its
        // close left in place. The flush after the first write confirms this.
        mStream.open("a", FileIOCallback::OPEN_CREATE);
        mStream.write(bytes, 8);
        mStream.flush();
        int const result = c.writeResult;
        mFake->writeResult = [result](uint32_t) { return result; };
        // Some of these writes throw and others only assert, and either is accepted here. The
        // exception arrives as a pointer, so the catcher has to delete it.
        try {
            mStream.write(bytes, 8);
        } catch (Exceptions::Exception* failure) {
            delete failure;
        }
        VeskTest::takeAssertions();  // what the write itself reports is its own test's
        mFake->writeResult = nullptr;
        mStream.write(bytes, 8);  // a later write that works does not make the file whole

        auto incomplete = caughtException<IO::IOException>([&] { mStream.flush(); });
        ASSERT_TRUE(incomplete);
        EXPECT_STREQ("CallbackFileStream: A write to the file failed, its content is incomplete.",
                     incomplete->mMessage.getCString());
        // Where flush throws, sync reports the same lasting failure through its return value.
        EXPECT_EQ(FileIOCallback::RESULT_OTHER_ERROR, mStream.sync());
        mStream.close();
        // Closing does not clear the mark, so a caller that closes first and flushes later still
        // learns of the loss.
        EXPECT_TRUE(caughtException<IO::IOException>([&] { mStream.flush(); }));
    }

    // The writes after a seek the callback could not make land elsewhere than asked.
    mStream.open("a", FileIOCallback::OPEN_CREATE);
    mFake->seekResult = FileIOCallback::RESULT_OTHER_ERROR;
    mStream.seek(0, IO::Stream::SORIGIN_BEGIN);
    EXPECT_EQ("\nError Message: Unhandled error condition from seekFile callback.", VeskTest::takeSingleAssertion());
    EXPECT_TRUE(caughtException<IO::IOException>([&] { mStream.flush(); }));

    // A new open starts clean, and a failed seek of a stream that only reads spoils no content.
    mStream.open("a", FileIOCallback::OPEN_READ);
    // seekResult still holds the error from the step above, so this seek fails too and its
    // assertion has to be taken. The flush that follows must pass, because a read-only stream has
    // no written content to spoil.
    mStream.seek(0, IO::Stream::SORIGIN_BEGIN);
    VeskTest::takeSingleAssertion();
    mStream.flush();
    mStream.open("a", FileIOCallback::OPEN_CREATE);
    mStream.flush();
    // RESULT_NOT_SUPPORTED is the answer without a failure mark, distinct from the
    // RESULT_OTHER_ERROR that follows a failed write.
    EXPECT_EQ(FileIOCallback::RESULT_NOT_SUPPORTED, mStream.sync());
}

TEST_F(CallbackFileStreamTest, SeekPassesTheOriginAndMapsResults) {
    mStream.open("a", FileIOCallback::OPEN_READ);
    // The stream returns the callback's answer as the new position. 40 has no relation to the
    // offset -2, so a position computed by the stream itself would show.
    mFake->seekResult = 40;
    EXPECT_EQ(40u, mStream.seek(-2, IO::Stream::SORIGIN_END));
    EXPECT_EQ("seek -2 2", mFake->calls.back());

    mFake->seekResult = FileIOCallback::RESULT_OUT_OF_RANGE;
    auto outside =
        caughtException<Exceptions::ArgumentOutOfRangeException>([&] { mStream.seek(-1, IO::Stream::SORIGIN_BEGIN); });
    ASSERT_TRUE(outside);
    EXPECT_STREQ("offset", outside->mArgumentName.getCString());
    EXPECT_STREQ("FileStream: Offset seeks out of file range.", outside->mMessage.getCString());

    mFake->seekResult = FileIOCallback::RESULT_OTHER_ERROR;
    // The origin is passed on without being checked: 4 reaches the callback as 4. A failed seek
    // yields position 0 together with an assertion, so 0 alone does not prove success.
    EXPECT_EQ(0u, mStream.seek(0, static_cast<IO::Stream::SeekOrigin>(4)));
    EXPECT_EQ("seek 0 4", mFake->calls.back());
    EXPECT_EQ("\nError Message: Unhandled error condition from seekFile callback.", VeskTest::takeSingleAssertion());

    mStream.close();
    auto closed =
        caughtException<Exceptions::InvalidStateException>([&] { mStream.seek(0, IO::Stream::SORIGIN_BEGIN); });
    ASSERT_TRUE(closed);
    EXPECT_STREQ("CallbackFileStream: Cannot seek on closed streams.", closed->mMessage.getCString());
}

// Checks shared ownership by reference counts: 2 while the test and the stream both hold the
// callback, 1 after the test lets go. The raw pointer may be read until the stream is deleted.
TEST(CallbackFileStream, HoldsTheCallbackAndClosesOnDestruction) {
    std::vector<std::string> lastCalls;
    FakeFileIO* fake = new FakeFileIO(&lastCalls);
    SharedPtr<FileIOCallback> callback(fake);
    CallbackFileStream* stream = new (Interface::getGlobalAllocator()) CallbackFileStream(callback);
    EXPECT_EQ(2, fake->getReferenceCount());
    stream->open("a", FileIOCallback::OPEN_READ);
    callback.reset();
    EXPECT_EQ(1, fake->getReferenceCount());
    // Deleting the stream closes the file and drops the last reference, which destroys the fake
    // and fills lastCalls. The log therefore has to be compared through that vector.
    delete stream;
    std::vector<std::string> const expected = {"open a 1 from 99", "close 5"};
    EXPECT_EQ(expected, lastCalls);
}

// Construction with a null callback raises an assertion but still yields an object. It must answer
// isClosed without a callback to ask, and refuse open with an exception.
TEST(CallbackFileStream, NullCallbackAssertsAndNeverOpens) {
    CallbackFileStream stream{SharedPtr<FileIOCallback>()};
    EXPECT_EQ("mFileIO != NULL\nError Message: File callback cannot be a NULL pointer",
              VeskTest::takeSingleAssertion());
    EXPECT_TRUE(stream.isClosed());
    EXPECT_TRUE(caughtException<Exceptions::InvalidStateException>([&] { stream.open("a", 1); }));
}

}  // namespace
