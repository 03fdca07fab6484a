/*
 * Reads and writes a file through the Platform functions and turns their error codes into the
 * library's exceptions. open translates access and mode into platform flags, and on success adopt
 * stores the descriptor together with the name and access that the other methods depend on. A
 * negative mFileDescriptor is the closed state: methods that need the file test it first and
 * throw, while close simply returns. No file data is held here, so each read and write goes
 * directly to the platform layer.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/common/exceptions/stateexceptions.h>
#include <vesk/common/io/filestream.h>
#include <vesk/common/io/filesystem.h>
#include <vesk/common/io/ioexception.h>
#include <vesk/common/platform/file.h>

namespace VESK {
namespace Common {
namespace IO {

namespace {

// Used for the exceptions of open, which carry the full path beside the name as the caller gave
// it.
BasicString<char> fullPathOf(BasicString<char> const& fileName) {
    FileSystem fileSystem;
    return fileSystem.getFullPath(fileName);
}

}  // namespace

// The descriptor must be -1 before open runs, because open begins with close, which would
// otherwise act on an unset number.
FileStream::FileStream()
    : mFileAccess(static_cast<FileAccess>(0)), mFileMode(static_cast<FileMode>(0)), mFileDescriptor(-1) {}

// Delegating first means the object counts as constructed when open throws: the destructor then
// runs and finds the stream closed.
FileStream::FileStream(BasicString<char> const& fileName, FileAccess access, FileMode mode) : FileStream() {
    open(fileName, access, mode);
}

FileStream::~FileStream() {
    close();
}

void FileStream::open(BasicString<char> const& fileName, FileAccess access, FileMode mode) {
    // The previous file is given up before the arguments are checked, so after a failed open the
    // stream is closed and no longer refers to the old file.
    close();

    unsigned int flags;
    switch (access) {
        case FACCESS_READ:
            flags = Platform::FOPEN_READ;
            break;
        case FACCESS_READWRITE:
            flags = Platform::FOPEN_READWRITE;
            break;
        case FACCESS_WRITE:
            flags = Platform::FOPEN_WRITE;
            break;
        default:
            throw new Exceptions::ArgumentOutOfRangeException("fAccess", "FileStream: Unknown access mode");
    }
    // The mode only adds flags to those of the access. FMODE_CREATE empties a file that exists,
    // FMODE_CREATENEW refuses one, and FMODE_OPENORCREATE keeps its content. FMODE_OPEN and
    // FMODE_APPEND do not ask for a missing file to be created.
    switch (mode) {
        case FMODE_OPEN:
            break;
        case FMODE_APPEND:
            flags |= Platform::FOPEN_APPEND;
            break;
        case FMODE_CREATE:
            flags |= Platform::FOPEN_CREATE | Platform::FOPEN_TRUNCATE;
            break;
        case FMODE_CREATENEW:
            flags |= Platform::FOPEN_CREATE | Platform::FOPEN_EXCLUSIVE;
            break;
        case FMODE_OPENORCREATE:
            flags |= Platform::FOPEN_CREATE;
            break;
        default:
            throw new Exceptions::ArgumentOutOfRangeException("fMode", "FileStream: Unknown file open mode");
    }

    Platform::FileError error;
    int descriptor = Platform::openFile(fileName.getCString(), flags, error);
    // adopt is reached only for FERROR_NONE; in the other cases the descriptor stays -1. Failures
    // a caller can expect become exceptions, while the codes that point to an internal error raise
    // an assertion.
    switch (error) {
        case Platform::FERROR_NONE:
            adopt(descriptor, fileName, access, mode);
            return;
        case Platform::FERROR_NOT_FOUND:
            throw new FileNotFoundException(fileName, fullPathOf(fileName), "FileStream: File or path not found");
        case Platform::FERROR_NOT_REGULAR:
            throw new FileNotFoundException(fileName, fullPathOf(fileName), "FileStream: Not a regular file");
        case Platform::FERROR_IS_DIRECTORY:
        case Platform::FERROR_ACCESS_DENIED:
            // When reading, the two causes get separate messages; for access that includes
            // writing, one message covers both.
            if (access == FACCESS_READ) {
                throw new Exceptions::UnAuthorizedAccessException(
                    error == Platform::FERROR_IS_DIRECTORY ? "FileStream: Given path is a directory, not a file"
                                                           : "FileStream: File may not be read, access denied");
            }
            throw new Exceptions::UnAuthorizedAccessException(
                "FileStream: Given path is a directory, or file is read-only, but an open-for-writing operation "
                "was attempted");
        case Platform::FERROR_EXISTS:
            throw new FileExistException(
                fileName, fullPathOf(fileName),
                "FileStream: File has been opened with FMODE_CREATENEW but the file exists already");
        case Platform::FERROR_INVALID_ARGUMENT:
            VESK_ASSERT_ALWAYS("Internal error: The combination of the flags for open() is wrong");
            return;
        case Platform::FERROR_TOO_MANY_OPEN_FILES:
            throw new IOException("FileStream: No more file descriptors available");
        default:
            VESK_ASSERT_COND(false, "retVal == 0", "Internal error: Unhandled error code from open()");
            return;
    }
}

// Expects a closed stream, since a descriptor already held would be overwritten without being
// closed.
void FileStream::adopt(int descriptor, BasicString<char> const& fileName, FileAccess access, FileMode mode) {
    mFileDescriptor = descriptor;
    mFileName = fileName;
    mFileAccess = access;
    mFileMode = mode;
}

bool FileStream::isClosed() const {
    return mFileDescriptor < 0;
}

// Depends on the access asked for in open, not on the file's permissions; FACCESS_WRITE alone
// gives false here.
bool FileStream::canRead() const {
    return !isClosed() && (mFileAccess == FACCESS_READ || mFileAccess == FACCESS_READWRITE);
}

bool FileStream::canWrite() const {
    return !isClosed() && (mFileAccess == FACCESS_READWRITE || mFileAccess == FACCESS_WRITE);
}

bool FileStream::canSeek() const {
    return !isClosed();
}

// The reference is to the member that close empties, so a caller that needs the name afterwards
// must copy it.
BasicString<char> const& FileStream::getName() const {
    if (isClosed()) {
        throw new Exceptions::InvalidStateException("FileStream: Try to get filename from a closed stream");
    }
    return mFileName;
}

uint64_t FileStream::getLength() const {
    if (isClosed()) {
        throw new Exceptions::InvalidStateException("FileStream: Try to get length of closed stream");
    }
    int64_t length = Platform::getFileLength(mFileDescriptor);
    // A negative result from the platform call becomes 0; cast directly, -1 would turn into
    // 18446744073709551615.
    return length > 0 ? static_cast<uint64_t>(length) : 0;
}

uint64_t FileStream::getPosition() const {
    if (isClosed()) {
        throw new Exceptions::InvalidStateException("FileStream: Try to get position of closed stream.");
    }
    int64_t position = Platform::tellFile(mFileDescriptor);
    return position > 0 ? static_cast<uint64_t>(position) : 0;
}

uint64_t FileStream::read(void* buffer, uint64_t numBytes) {
    if (isClosed()) {
        throw new Exceptions::InvalidStateException("FileStream: Cannot read on closed streams.");
    }
    if (!canRead()) {
        throw new Exceptions::NotSupportedException("FileStream: Cannot read from the file. Not opened for reading.");
    }
    // Null is refused even when numBytes is 0, because the count is not looked at first.
    if (buffer == nullptr) {
        throw new Exceptions::ArgumentNullException("dstBuffer",
                                                    "FileStream: The destination buffer in a read cannot be NULL.");
    }
    Platform::FileError error;
    int64_t readBytes = Platform::readFile(mFileDescriptor, buffer, numBytes, error);
    VESK_ASSERT(readBytes >= 0,
                "Internal error: read should not return negative values, since all error conditions are checked.");
    // A failed read must never look like a huge count of bytes.
    return readBytes > 0 ? static_cast<uint64_t>(readBytes) : 0;
}

void FileStream::write(void const* buffer, uint64_t numBytes) {
    if (isClosed()) {
        throw new Exceptions::InvalidStateException("FileStream: Cannot write on closed streams.");
    }
    if (!canWrite()) {
        throw new Exceptions::NotSupportedException("FileStream: Cannot write to the file. Not opened for writing.");
    }
    if (buffer == nullptr) {
        throw new Exceptions::ArgumentNullException("srcBuffer",
                                                    "FileStream: The source buffer in a write cannot be NULL.");
    }
    Platform::FileError error;
    int64_t written = Platform::writeFile(mFileDescriptor, buffer, numBytes, error);
    // Only a complete write succeeds. If 60 of 100 bytes are written, the method goes on to the
    // error code, and a full disk becomes OutOfSpaceException. The sign is tested before the cast
    // so that a negative result is not compared as a huge count.
    if (written >= 0 && static_cast<uint64_t>(written) == numBytes) {
        return;
    }
    if (error == Platform::FERROR_NO_SPACE) {
        throw new OutOfSpaceException("FileStream: Cannot write to file, disk full.");
    }
    VESK_ASSERT_ALWAYS("Internal error: Unhandeled error condition during write.");
}

// Returns the new position counted from the beginning of the file, whichever origin was used.
uint64_t FileStream::seek(int64_t offset, SeekOrigin origin) {
    if (isClosed()) {
        throw new Exceptions::InvalidStateException("FileStream: Cannot seek on closed streams.");
    }
    if (!canSeek()) {
        throw new Exceptions::NotSupportedException(
            "FileStream: Cannot seek on the file. No random access to the file.");
    }
    Platform::FileSeekOrigin from;
    switch (origin) {
        case SORIGIN_CURRENT:
            from = Platform::FSEEK_CURRENT;
            break;
        case SORIGIN_END:
            from = Platform::FSEEK_END;
            break;
        case SORIGIN_BEGIN:
            from = Platform::FSEEK_BEGIN;
            break;
        default:
            // The origin is cast to int so that the message shows its number: a value of 7 reads
            // "Unknown origin '7' specified."
            throw new Exceptions::ArgumentOutOfRangeException(
                "origin", BasicString<char>("FileStream: Unknown origin '") +
                              BasicString<char>(static_cast<int>(origin)) + "' specified.");
    }
    int64_t position = Platform::seekFile(mFileDescriptor, offset, from);
    // The platform call reports a refused seek as a negative position. BufferedStream::seek relies
    // on a refusal arriving as an exception, since that is how it knows to restore the old
    // position.
    if (position < 0) {
        throw new Exceptions::ArgumentOutOfRangeException("offset", "FileStream: Offset seeks out of file range.");
    }
    return static_cast<uint64_t>(position);
}

// Throws on a closed stream, whereas BufferedStream::flush returns quietly; there is no buffer to
// empty here, only the platform sync to request.
void FileStream::flush() {
    if (isClosed()) {
        throw new Exceptions::InvalidStateException("FileStream: Cannot flush on closed streams.");
    }
    if (!Platform::syncFile(mFileDescriptor)) {
        throw new IOException("FileStream: Unknown error on flush");
    }
}

// May be called repeatedly, which open and the destructor rely on.
void FileStream::close() {
    if (isClosed()) {
        return;
    }
    Platform::closeFile(mFileDescriptor);
    // Forgetting the number matters because the system may hand it out again for another file,
    // which a second close would then hit.
    mFileDescriptor = -1;
    mFileAccess = static_cast<FileAccess>(0);
    mFileName = BasicString<char>();
}

}  // namespace IO
}  // namespace Common
}  // namespace VESK
