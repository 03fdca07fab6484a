/*
 * Passes file, path and directory operations on to the Platform functions and turns their failures
 * into exceptions. Named files are opened through one common function that differs only in access
 * and mode, while a temporary file arrives as an already open descriptor that a new stream takes
 * over. The path queries split a string into drive, directory, base name and extension and join
 * the parts they need. Exceptions are thrown as pointers made with new, so a handler must catch
 * them by pointer and becomes responsible for deleting them.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/common/exceptions/stateexceptions.h>
#include <vesk/common/interface.h>
#include <vesk/common/io/filesystem.h>
#include <vesk/common/io/ioexception.h>
#include <vesk/common/memory/checkednew.h>
#include <vesk/common/platform/file.h>

namespace VESK {
namespace Common {
namespace IO {

namespace {

// The pieces are plain text that can be joined again without adding separators: the extension
// carries its leading dot and the directory its trailing separator. The functions below depend on
// both.
Platform::PathParts splitPath(BasicString<char> const& path) {
    Platform::PathParts parts;
    Platform::splitPath(path.getCString(), parts);
    return parts;
}

// A closed stream from `allocator` (the global allocator when that is null).
FileStream* newFileStream(Memory::Allocator* allocator) {
    SharedPtr<Memory::Allocator> owner(allocator, ADD_REFERENCE);
    if (owner.isNull()) {
        owner = Interface::getGlobalAllocator();
    }
    return Memory::checkedNew(new (owner) FileStream());
}

}  // namespace

FileSystem::FileSystem() = default;
FileSystem::~FileSystem() = default;

// A constant answer that probes nothing: a read-only location shows up only when a file is opened
// or a directory is made there.
bool FileSystem::canWrite() const {
    return true;
}

// The result of open is not looked at here, so a failure reaches the caller as the exception open
// throws, never as a null stream.
FileSystem::FileStreamPtr FileSystem::createFileStream(BasicString<char> const& name, FileStream::FileAccess access,
                                                       FileStream::FileMode mode) {
    // Held before open, so that a failing open deletes the stream on the way out.
    FileStreamPtr stream(newFileStream(getAllocator()));
    stream->open(name, access, mode);
    return stream;
}

FileSystem::FileStreamPtr FileSystem::openFile(BasicString<char> const& name) {
    return createFileStream(name, FileStream::FACCESS_READ, FileStream::FMODE_OPEN);
}

// Asks for reading as well as writing, so the caller can read back what it wrote through the same
// stream.
FileSystem::FileStreamPtr FileSystem::createNewFile(BasicString<char> const& name) {
    return createFileStream(name, FileStream::FACCESS_READWRITE, FileStream::FMODE_CREATENEW);
}

FileSystem::FileStreamPtr FileSystem::appendFile(BasicString<char> const& name) {
    return createFileStream(name, FileStream::FACCESS_READWRITE, FileStream::FMODE_APPEND);
}

// Until adopt is called this function alone owns the descriptor and the new file, so each way out
// before that has to deal with both. On success the file stays on disk; nothing here arranges for
// its removal.
FileSystem::FileStreamPtr FileSystem::createTemporaryFile() {
    // Made and opened in one step under a name nobody can know beforehand: a name that is
    // only reserved and opened later could be taken over by another program in between.
    BasicString<char> name;
    Platform::FileError error;
    int descriptor = Platform::createTemporaryFile(name, error);
    // 0 is a valid descriptor, so only negative values mean failure.
    if (descriptor < 0) {
        throw new IOException("FileSystem: Cannot create a temporary file");
    }
    FileStream* stream;
    try {
        stream = newFileStream(getAllocator());
    } catch (...) {
        // No stream exists yet that could close the descriptor, so it is closed and the file
        // removed by hand before the same exception travels on.
        Platform::closeFile(descriptor);
        Platform::removeFile(name.getCString());
        throw;
    }
    stream->adopt(descriptor, name, FileStream::FACCESS_READWRITE, FileStream::FMODE_CREATE);
    return FileStreamPtr(stream);
}

// Decides by opening the file for reading, so a file that is there but may not be read counts as
// missing. The answer holds only for the moment of the call.
bool FileSystem::existsFile(BasicString<char> const& name) {
    Platform::FileError error;
    int descriptor = Platform::openFile(name.getCString(), Platform::FOPEN_READ, error);
    if (descriptor < 0) {
        return false;
    }
    Platform::closeFile(descriptor);
    return true;
}

void FileSystem::deleteFile(BasicString<char> const& name) {
    Platform::removeFile(name.getCString());
}

// For "/a/b.txt" the base name "b" and the extension ".txt" join to "b.txt".
BasicString<char> FileSystem::getFileName(BasicString<char> const& path) const {
    Platform::PathParts parts = splitPath(path);
    return parts.baseName + parts.extension;
}

BasicString<char> FileSystem::getFileNameWithoutExtension(BasicString<char> const& path) const {
    return splitPath(path).baseName;
}

BasicString<char> FileSystem::getFileExtension(BasicString<char> const& path) const {
    Platform::PathParts parts = splitPath(path);
    // Starts at index 1 to drop the dot: ".txt" becomes "txt".
    return parts.extension.substr(1, parts.extension.getLength());
}

// The trailing separator stays, so a file name can be appended directly: "/a/b.txt" gives "/a/".
BasicString<char> FileSystem::getDirectoryName(BasicString<char> const& path) const {
    Platform::PathParts parts = splitPath(path);
    return parts.drive + parts.directory;
}

BasicString<char> FileSystem::getFullPath(BasicString<char> const& path) const {
    BasicString<char> fullPath;
    if (!Platform::getFullPath(path.getCString(), fullPath)) {
        throw new Exceptions::ArgumentException(
            "path",
            BasicString<char>("FileSystem: Cannot build full path for an invalid path argument '") + path + "'");
    }
    return fullPath;
}

// The working directory belongs to the whole process, so a change also affects how relative paths
// used by other threads resolve. An empty path leaves it as it is and is not an error.
void FileSystem::setCurrentWorkingDir(BasicString<char> const& path) {
    if (path.isEmpty()) {
        return;
    }
    // Every failure is reported as a directory not found, whatever the platform's code was.
    if (Platform::changeWorkingDirectory(path.getCString()) != Platform::FERROR_NONE) {
        throw new DirectoryNotFoundException(
            path, "FileSystem: Cannot set current working directory to invalid directory name");
    }
}

BasicString<char> FileSystem::getCurrentWorkingDir() const {
    BasicString<char> directory;
    if (!Platform::getWorkingDirectory(directory)) {
        throw new IOException("FileSystem: Cannot get current working directory - internal error ?");
    }
    return directory;
}

// Each platform code gets its own exception type, so callers can tell an existing directory from a
// refused or full one; codes not listed end in a plain IOException.
void FileSystem::createDirectory(BasicString<char> const& path) {
    switch (Platform::makeDirectory(path.getCString())) {
        case Platform::FERROR_NONE:
            return;
        case Platform::FERROR_NOT_FOUND:
        case Platform::FERROR_INVALID_ARGUMENT:
            throw new Exceptions::ArgumentException("dirName", "FileSystem: Directory name is malformed");
        case Platform::FERROR_EXISTS:
            throw new DirectoryExistsException(path, "FileSystem: Cannot create the directory, it already exists");
        case Platform::FERROR_ACCESS_DENIED:
            throw new Exceptions::UnAuthorizedAccessException("FileSystem: Cannot create the directory, access denied");
        case Platform::FERROR_NO_SPACE:
            throw new OutOfSpaceException("FileSystem: Cannot create the directory, disk full");
        default:
            throw new IOException("FileSystem: Cannot create the directory");
    }
}

// Contents are never deleted along with the directory: one that still holds entries is reported
// with DirectoryNotEmptyException, so callers have to empty it first.
void FileSystem::deleteDirectory(BasicString<char> const& path, bool) {
    switch (Platform::removeDirectory(path.getCString())) {
        case Platform::FERROR_NONE:
            return;
        case Platform::FERROR_NOT_FOUND:
        case Platform::FERROR_INVALID_ARGUMENT:
            throw new Exceptions::ArgumentException("dirName", "FileSystem: Directory name is malformed");
        case Platform::FERROR_ACCESS_DENIED:
            throw new Exceptions::UnAuthorizedAccessException(
                "FileSystem: Cannot delete directory because there is an opened file in the directory");
        case Platform::FERROR_NOT_EMPTY:
            throw new DirectoryNotEmptyException(path,
                                                 "FileSystem: Directory cannot be deleted because it is not empty");
        case Platform::FERROR_NOT_DIRECTORY:
            throw new DirectoryNotFoundException(path,
                                                 "FileSystem: Cannot delete directory, the path is not a directory");
        default:
            throw new IOException("FileSystem: Cannot delete the directory");
    }
}

bool FileSystem::existsDirectory(BasicString<char> const&) {
    VESK_ASSERT_ALWAYS("not implemented");
    return false;
}

}  // namespace IO
}  // namespace Common
}  // namespace VESK
