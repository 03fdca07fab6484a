/*
 * Carries out a callback's file operations through the Platform functions and turns their outcomes
 * into FileIOCallback result codes. A handle is the platform's descriptor itself, and any negative
 * value means no open file. openFile and createFile get theirs from openWith; the methods that
 * take a handle refuse a negative one before they reach the platform. Operations that work on
 * paths alone mostly end in pathResult, which maps platform errors to codes. The methods keep no
 * state of their own between calls.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/io/stream.h>
#include <vesk/common/platform/file.h>
#include <vesk/map/callback/fileiocallbackwin32.h>

#include <climits>

namespace VESK {
namespace Common {
namespace Callback {

namespace {

// The sign alone decides, so 0 counts as open, and so does the number of a handle that has been
// closed since.
bool isOpenHandle(int32_t handle) { return handle >= 0; }

// The callback's result for a failure the platform reports.
int pathResult(Platform::FileError error) {
    // A path that names something other than a regular file counts as not found, except a
    // directory, which has its own code. FERROR_EXISTS has no case and would end as
    // RESULT_OTHER_ERROR, which is why openWith tests for it first.
    switch (error) {
        case Platform::FERROR_NONE:
            return 0;
        case Platform::FERROR_NOT_FOUND:
        case Platform::FERROR_NOT_REGULAR:
            return FileIOCallback::RESULT_FILE_NOT_FOUND;
        case Platform::FERROR_ACCESS_DENIED:
            return FileIOCallback::RESULT_ACCESS_DENIED;
        case Platform::FERROR_IS_DIRECTORY:
            return FileIOCallback::RESULT_IS_DIRECTORY;
        default:
            return FileIOCallback::RESULT_OTHER_ERROR;
    }
}

int openWith(int32_t& handle, BasicString<char> const& path, unsigned int flags) {
    Platform::FileError error = Platform::FERROR_NONE;
    int descriptor = Platform::openFile(path.getCString(), flags, error);
    if (descriptor >= 0) {
        handle = descriptor;
        return 0;
    }
    // On failure the caller's handle is overwritten too, so that a value left from an earlier open
    // cannot pass for the new file.
    handle = -1;
    return error == Platform::FERROR_EXISTS ? FileIOCallback::RESULT_FILE_EXISTS : pathResult(error);
}

}  // namespace

FileIOCallbackWin32::FileIOCallbackWin32() = default;
FileIOCallbackWin32::~FileIOCallbackWin32() = default;

bool FileIOCallbackWin32::isValidHandle(int32_t handle) { return isOpenHandle(handle); }

int32_t FileIOCallbackWin32::getInvalidHandle() { return -1; }

int FileIOCallbackWin32::openFile(int32_t& handle, BasicString<char> const& path, int mode) {
    unsigned int flags = 0;
    switch (mode) {
        case OPEN_READ:
            flags = Platform::FOPEN_READ;
            break;
        // Unlike OPEN_CREATE, this mode passes neither the create nor the truncate flag.
        case OPEN_READWRITE:
            flags = Platform::FOPEN_READWRITE;
            break;
        case OPEN_CREATE:
            flags = Platform::FOPEN_READWRITE | Platform::FOPEN_CREATE | Platform::FOPEN_TRUNCATE;
            break;
        default:
            VESK_ASSERT_COND(false, "false", "unknown file open mode " << mode);
            // Reached where the assertion lets execution go on: an unknown mode leaves the same
            // invalid handle as a failed open, and the platform is never called.
            handle = -1;
            return RESULT_ACCESS_DENIED;
    }
    return openWith(handle, path, flags);
}

int FileIOCallbackWin32::createFile(int32_t& handle, BasicString<char> const& path) {
    // FOPEN_EXCLUSIVE sets this apart from OPEN_CREATE: a file already at the path gives
    // RESULT_FILE_EXISTS instead of being emptied.
    return openWith(handle, path,
                    Platform::FOPEN_READWRITE | Platform::FOPEN_CREATE | Platform::FOPEN_EXCLUSIVE |
                        Platform::FOPEN_PRIVATE);
}

int FileIOCallbackWin32::closeFile(int32_t handle) {
    if (!isOpenHandle(handle)) {
        return -1;
    }
    // The handle came by value, so the caller's copy keeps its number and must not be used after
    // this.
    Platform::closeFile(handle);
    return 0;
}

int64_t FileIOCallbackWin32::getFileLength(int32_t handle) {
    if (!isOpenHandle(handle)) {
        return RESULT_INVALID_HANDLE;
    }
    return Platform::getFileLength(handle);
}

int FileIOCallbackWin32::readFile(void* buffer, uint32_t size, int32_t handle) {
    if (!isOpenHandle(handle)) {
        return RESULT_INVALID_HANDLE;
    }
    // The count is returned as an int, so a larger request is cut to INT_MAX bytes; the caller
    // sees a short read and has to ask again for the rest.
    uint32_t wanted = size > static_cast<uint32_t>(INT_MAX) ? static_cast<uint32_t>(INT_MAX) : size;
    Platform::FileError error = Platform::FERROR_NONE;
    int64_t done = Platform::readFile(handle, buffer, wanted, error);
    return done < 0 ? 0 : static_cast<int>(done);
}

int FileIOCallbackWin32::writeFile(void const* buffer, uint32_t size, int32_t handle) {
    if (!isOpenHandle(handle)) {
        return RESULT_INVALID_HANDLE;
    }
    // Refused whole, not cut as in readFile, because a write succeeds here only when its full size
    // was written.
    if (size > static_cast<uint32_t>(INT_MAX)) {
        return RESULT_OTHER_ERROR;
    }
    Platform::FileError error = Platform::FERROR_NONE;
    int64_t done = Platform::writeFile(handle, buffer, size, error);
    // A partial write is a failure: with 4096 bytes asked and 1000 written, the result is
    // RESULT_DISK_FULL or RESULT_OTHER_ERROR, and the 1000 is not reported.
    if (done == static_cast<int64_t>(size)) {
        return static_cast<int>(size);
    }
    return error == Platform::FERROR_NO_SPACE ? RESULT_DISK_FULL : RESULT_OTHER_ERROR;
}

int64_t FileIOCallbackWin32::tellFile(int32_t handle) {
    if (!isOpenHandle(handle)) {
        return RESULT_INVALID_HANDLE;
    }
    return Platform::tellFile(handle);
}

int64_t FileIOCallbackWin32::seekFile(int64_t offset, int origin, int32_t handle) {
    if (!isOpenHandle(handle)) {
        return RESULT_INVALID_HANDLE;
    }
    Platform::FileSeekOrigin from;
    // Stream origins are translated case by case, so the two enumerations need not share values;
    // an unknown origin returns before the file position is touched.
    switch (origin) {
        case IO::Stream::SORIGIN_CURRENT:
            from = Platform::FSEEK_CURRENT;
            break;
        case IO::Stream::SORIGIN_END:
            from = Platform::FSEEK_END;
            break;
        case IO::Stream::SORIGIN_BEGIN:
            from = Platform::FSEEK_BEGIN;
            break;
        default:
            return RESULT_OTHER_ERROR;
    }
    int64_t position = Platform::seekFile(handle, offset, from);
    return position < 0 ? static_cast<int64_t>(RESULT_OUT_OF_RANGE) : position;
}

BasicString<char> FileIOCallbackWin32::getFullPath(BasicString<char> const& path) {
    BasicString<char> fullPath;
    // The caller is not told of a failure: it gets its own path back unchanged, which may still be
    // relative.
    if (!Platform::getFullPath(path.getCString(), fullPath)) {
        return path;
    }
    return fullPath;
}

int FileIOCallbackWin32::syncFile(int32_t handle) {
    if (!isValidHandle(handle)) {
        return RESULT_INVALID_HANDLE;
    }
    return Platform::syncFile(handle) ? 0 : RESULT_OTHER_ERROR;
}

int FileIOCallbackWin32::renameFile(BasicString<char> const& from, BasicString<char> const& to) {
    return pathResult(Platform::renameFile(from.getCString(), to.getCString()));
}

int FileIOCallbackWin32::removeFile(BasicString<char> const& path) {
    return pathResult(Platform::removeFile(path.getCString()));
}

int FileIOCallbackWin32::resolveLinks(BasicString<char> const& path, BasicString<char>& target) {
    return pathResult(Platform::followLinks(path.getCString(), target));
}

int FileIOCallbackWin32::copyPermissions(BasicString<char> const& from, BasicString<char> const& to) {
    return pathResult(Platform::copyPermissions(from.getCString(), to.getCString()));
}

int FileIOCallbackWin32::applyNewFileMode(BasicString<char> const& path) {
    return pathResult(Platform::applyCreationMode(path.getCString()));
}

}  // namespace Callback
}  // namespace Common
}  // namespace VESK
