/*
 * Turns a set of file functions supplied through FileIOCallback into a stream, translating their
 * result codes into exceptions, return codes or assertions. The stream counts as open while the
 * callback accepts its handle; a successful open or create also sets the name and mode that later
 * calls check before touching the file. A failed write, or an unexpected seek failure on a
 * writable stream, is remembered in mWriteFailed, which sync and flush report and only a
 * successful open or create clears.
 */
#include <vesk/common/callback/callbackfilestream.h>
#include <vesk/common/debug/assert.h>
#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/common/exceptions/stateexceptions.h>
#include <vesk/common/io/ioexception.h>

namespace VESK {
namespace Common {
namespace Callback {

namespace {

// The most one readFile or writeFile call is asked to move: the callback answers its count
// as an int, so a larger request could not be answered truthfully.
constexpr uint64_t MAX_CALLBACK_CHUNK = uint64_t(1) << 30;

// For example, 2.5 GiB is moved as chunks of 1 GiB, 1 GiB and 0.5 GiB.
uint32_t chunkOf(uint64_t remaining) {
    return static_cast<uint32_t>(remaining < MAX_CALLBACK_CHUNK ? remaining : MAX_CALLBACK_CHUNK);
}

}  // namespace

FileIOCallback::~FileIOCallback() = default;

// CallbackFileStream::sync passes this answer on unchanged, so its callers have to tell an
// unsupported sync from a failed one.
int FileIOCallback::syncFile(int32_t) {
    return RESULT_NOT_SUPPORTED;
}

int FileIOCallback::renameFile(BasicString<char> const&, BasicString<char> const&) {
    return RESULT_NOT_SUPPORTED;
}

int FileIOCallback::removeFile(BasicString<char> const&) {
    return RESULT_NOT_SUPPORTED;
}

int FileIOCallback::resolveLinks(BasicString<char> const&, BasicString<char>&) {
    return RESULT_NOT_SUPPORTED;
}

int FileIOCallback::copyPermissions(BasicString<char> const&, BasicString<char> const&) {
    return RESULT_NOT_SUPPORTED;
}

// The handle is set even though nothing was opened, so the caller is not left with an undefined
// value.
int FileIOCallback::createFile(int32_t& handle, BasicString<char> const&) {
    handle = getInvalidHandle();
    return RESULT_NOT_SUPPORTED;
}

int FileIOCallback::applyNewFileMode(BasicString<char> const&) {
    return RESULT_NOT_SUPPORTED;
}

// With a null callback, if the assertion lets execution go on, the stream stays closed for good:
// isClosed answers true, and open and create throw.
CallbackFileStream::CallbackFileStream(SharedPtr<FileIOCallback> const& fileIO)
    : mFileIO(fileIO), mFileMode(0), mFileHandle(-1), mWriteFailed(false) {
    VESK_ASSERT_COND(!mFileIO.isNull(), "mFileIO != NULL", "File callback cannot be a NULL pointer");
    if (!mFileIO.isNull()) {
        mFileHandle = mFileIO->getInvalidHandle();
    }
}

// A failed write is not reported from here; call flush or sync first to learn of one.
CallbackFileStream::~CallbackFileStream() {
    close();
}

// The previous file is closed before the new one is tried, so a failed open does not leave the old
// file in use. Name and mode are stored only after success.
void CallbackFileStream::open(BasicString<char> const& fileName, int mode) {
    close();
    if (mFileIO.isNull()) {
        throw new Exceptions::InvalidStateException("CallbackFileStream: Cannot open a file without a file callback");
    }
    int result = mFileIO->openFile(mFileHandle, fileName, mode);
    if (result >= 0) {
        mFileName = fileName;
        mFileMode = mode;
        mWriteFailed = false;
        return;
    }
    // Whatever the callback left in the handle, a failed open leaves the stream closed.
    mFileHandle = mFileIO->getInvalidHandle();
    throwOpenFailure(fileName, mode, result);
}

// Returns 0 on success. An existing file or a callback without this operation comes back as a
// result code, so that the caller can choose another way; other failures throw. Unlike open, the
// callback gets no mode, and the stream records OPEN_CREATE, which makes it both readable and
// writable.
int CallbackFileStream::create(BasicString<char> const& fileName) {
    close();
    if (mFileIO.isNull()) {
        throw new Exceptions::InvalidStateException("CallbackFileStream: Cannot open a file without a file callback");
    }
    int result = mFileIO->createFile(mFileHandle, fileName);
    if (result >= 0) {
        mFileName = fileName;
        mFileMode = FileIOCallback::OPEN_CREATE;
        mWriteFailed = false;
        return 0;
    }
    mFileHandle = mFileIO->getInvalidHandle();
    if (result == FileIOCallback::RESULT_FILE_EXISTS || result == FileIOCallback::RESULT_NOT_SUPPORTED) {
        return result;
    }
    throwOpenFailure(fileName, FileIOCallback::OPEN_CREATE, result);
}

// Throws on every path, which create relies on, having no return after the call. The same refusal
// gets a different message for reading than for the writing modes.
void CallbackFileStream::throwOpenFailure(BasicString<char> const& fileName, int mode, int result) {
    bool const refused =
        result == FileIOCallback::RESULT_ACCESS_DENIED || result == FileIOCallback::RESULT_IS_DIRECTORY;
    if (refused && mode == FileIOCallback::OPEN_READ) {
        // Nothing was to be written. A callback that cannot tell a directory answers
        // RESULT_ACCESS_DENIED for one too.
        throw new Exceptions::UnAuthorizedAccessException(
            result == FileIOCallback::RESULT_IS_DIRECTORY
                ? "CallbackFileStream: Given path is a directory, not a file"
                : "CallbackFileStream: Given path is a directory, or file may not be read");
    }
    if (refused) {
        throw new Exceptions::UnAuthorizedAccessException(
            "CallbackFileStream: Given path is a directory, or file is read-only, but an open-for-writing operation "
            "was attempted");
    }
    if (result == FileIOCallback::RESULT_FILE_NOT_FOUND) {
        throw new IO::FileNotFoundException(fileName, mFileIO->getFullPath(fileName),
                                            "CallbackFileStream: File or path not found");
    }
    throw new IO::IOException("CallbackFileStream: Unknown file open error");
}

// The null test must come first, since the handle can only be judged by the callback.
bool CallbackFileStream::isClosed() const {
    return mFileIO.isNull() || !mFileIO->isValidHandle(mFileHandle);
}

// This is a numeric range, so the value given to a new mode constant decides whether that mode
// counts as readable.
bool CallbackFileStream::canRead() const {
    return !isClosed() && mFileMode >= FileIOCallback::OPEN_READ && mFileMode <= FileIOCallback::OPEN_CREATE;
}

bool CallbackFileStream::canWrite() const {
    return !isClosed() && (mFileMode == FileIOCallback::OPEN_READWRITE || mFileMode == FileIOCallback::OPEN_CREATE);
}

bool CallbackFileStream::canSeek() const {
    return !isClosed();
}

BasicString<char> const& CallbackFileStream::getName() const {
    if (isClosed()) {
        throw new Exceptions::InvalidStateException("CallbackFileStream: Try to get filename from a closed stream");
    }
    return mFileName;
}

uint64_t CallbackFileStream::getLength() const {
    if (isClosed()) {
        throw new Exceptions::InvalidStateException("CallbackFileStream: Try to get length of closed stream");
    }
    // A negative answer becomes 0 here instead of wrapping to a huge unsigned length.
    int64_t length = mFileIO->getFileLength(mFileHandle);
    return length > 0 ? static_cast<uint64_t>(length) : 0;
}

uint64_t CallbackFileStream::getPosition() const {
    if (isClosed()) {
        throw new Exceptions::InvalidStateException("CallbackFileStream: Try to get position of closed stream.");
    }
    int64_t position = mFileIO->tellFile(mFileHandle);
    return position > 0 ? static_cast<uint64_t>(position) : 0;
}

// Reads until numBytes are delivered or the callback returns a short count, which is taken as the
// end of the data. If 1 GiB + 100 bytes are requested and the second call answers 40, the result
// is 1 GiB + 40. A null buffer is refused even when numBytes is 0.
uint64_t CallbackFileStream::read(void* buffer, uint64_t numBytes) {
    if (isClosed()) {
        throw new Exceptions::InvalidStateException("CallbackFileStream: Cannot read on closed streams.");
    }
    if (!canRead()) {
        throw new Exceptions::NotSupportedException(
            "CallbackFileStream: Cannot read from the file. Not opened for reading.");
    }
    if (buffer == nullptr) {
        throw new Exceptions::ArgumentNullException(
            "dstBuffer", "CallbackFileStream: The destination buffer in a read cannot be NULL.");
    }
    char* bytes = static_cast<char*>(buffer);
    uint64_t done = 0;
    while (done < numBytes) {
        uint32_t chunk = chunkOf(numBytes - done);
        int result = mFileIO->readFile(bytes + done, chunk, mFileHandle);
        // A negative count, or more than was asked for, must never reach the caller.
        if (result < 0 || static_cast<uint32_t>(result) > chunk) {
            throw new IO::IOException("CallbackFileStream: The file callback failed to read from the file");
        }
        done += static_cast<uint32_t>(result);
        if (static_cast<uint32_t>(result) < chunk) {
            break;
        }
    }
    return done;
}

// Unlike in read, a short count is a failure here: either the whole request is written or
// mWriteFailed is set. Bytes of earlier chunks stay in the file.
void CallbackFileStream::write(void const* buffer, uint64_t numBytes) {
    if (isClosed()) {
        throw new Exceptions::InvalidStateException("CallbackFileStream: Cannot write on closed streams.");
    }
    if (!canWrite()) {
        throw new Exceptions::NotSupportedException(
            "CallbackFileStream: Cannot write to the file. Not opened for writing.");
    }
    if (buffer == nullptr) {
        throw new Exceptions::ArgumentNullException("srcBuffer",
                                                    "CallbackFileStream: The source buffer in a write cannot be NULL.");
    }
    char const* bytes = static_cast<char const*>(buffer);
    uint64_t done = 0;
    while (done < numBytes) {
        uint32_t chunk = chunkOf(numBytes - done);
        int result = mFileIO->writeFile(bytes + done, chunk, mFileHandle);
        if (result >= 0 && static_cast<uint32_t>(result) == chunk) {
            done += chunk;
            continue;
        }
        // Set before the throw, so flush and sync still report the failure after the caller has
        // caught the exception.
        mWriteFailed = true;
        if (result == FileIOCallback::RESULT_DISK_FULL) {
            throw new IO::OutOfSpaceException("CallbackFileStream: Cannot write to file, disk full.");
        }
        // Without an exception here, a caller continuing past the assertion learns of the loss
        // only through flush or sync.
        VESK_ASSERT_ALWAYS("Internal error: Unhandeled error condition during write.");
        return;
    }
}

// Returns the position answered by the callback. The origin is passed on as its integer value, so
// the SeekOrigin values have to match what the callback expects.
uint64_t CallbackFileStream::seek(int64_t offset, SeekOrigin origin) {
    if (isClosed()) {
        throw new Exceptions::InvalidStateException("CallbackFileStream: Cannot seek on closed streams.");
    }
    if (!canSeek()) {
        throw new Exceptions::NotSupportedException(
            "CallbackFileStream: Cannot seek on the file. No random access to the file.");
    }
    int64_t result = mFileIO->seekFile(offset, static_cast<int>(origin), mFileHandle);
    if (result >= 0) {
        return static_cast<uint64_t>(result);
    }
    // This case throws before mWriteFailed is touched, so a refused offset alone does not make a
    // later flush fail.
    if (result == FileIOCallback::RESULT_OUT_OF_RANGE) {
        throw new Exceptions::ArgumentOutOfRangeException("offset", "FileStream: Offset seeks out of file range.");
    }
    // The writes that follow would land where the callback left its position.
    mWriteFailed = mWriteFailed || canWrite();
    VESK_ASSERT_ALWAYS("Unhandled error condition from seekFile callback.");
    return 0;
}

// The checks run from the stream's own state outwards: a closed stream and an earlier write
// failure are answered without calling the callback, since syncing incomplete content must not
// look like success.
int CallbackFileStream::sync() {
    if (isClosed()) {
        return FileIOCallback::RESULT_INVALID_HANDLE;
    }
    if (mWriteFailed) {
        return FileIOCallback::RESULT_OTHER_ERROR;
    }
    return mFileIO->syncFile(mFileHandle);
}

// The stream keeps no buffer of its own, so there is nothing to push out; the call only reports an
// earlier failure. It does not test for a closed stream and therefore still throws after close.
void CallbackFileStream::flush() {
    if (mWriteFailed) {
        throw new IO::IOException("CallbackFileStream: A write to the file failed, its content is incomplete.");
    }
}

// Does nothing on a closed stream, so open, create and the destructor can call it unconditionally.
// mWriteFailed is left as it is.
void CallbackFileStream::close() {
    if (isClosed()) {
        return;
    }
    mFileIO->closeFile(mFileHandle);
    // Without this the callback might still accept the old handle, and a second close would reach
    // closeFile again.
    mFileHandle = mFileIO->getInvalidHandle();
    mFileName = BasicString<char>();
    mFileMode = 0;
}

}  // namespace Callback
}  // namespace Common
}  // namespace VESK
