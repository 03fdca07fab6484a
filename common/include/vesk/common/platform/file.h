#ifndef VESK_COMMON_PLATFORM_FILE_H
#define VESK_COMMON_PLATFORM_FILE_H

#include <vesk/common/api.h>
#include <vesk/common/utility/basicstring.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Platform {

/// The kit's small layer over the POSIX file functions. Everything the kit does with local
/// files and directories goes through here, so that the streams and the file system see
/// failures in the kit's own terms instead of errno values.
///
/// Paths: '\' counts as a separator like '/', so names written on Windows ("data\level.xml")
/// reach the same file here. A name that holds a backslash of its own cannot be reached.
///
/// Descriptors are opened with close-on-exec; calls interrupted by a signal are repeated.
/// Every function may be called from any thread; a descriptor is used by one thread at a time.
/// Functions that take or give a BasicString need the common library to be started.

/// Why a file or directory operation failed.
enum FileError {
    FERROR_NONE = 0,
    FERROR_NOT_FOUND,            ///< the file, or a directory on its path, is missing
    FERROR_ACCESS_DENIED,        ///< permissions, a read-only file system
    FERROR_EXISTS,               ///< an exclusive create met an existing file or directory
    FERROR_NOT_EMPTY,            ///< a directory to remove still holds entries
    FERROR_NOT_DIRECTORY,        ///< a directory operation met something else
    FERROR_INVALID_ARGUMENT,     ///< a combination of flags or a name the system refuses
    FERROR_TOO_MANY_OPEN_FILES,  ///< no descriptor left for the process or the system
    FERROR_NO_SPACE,             ///< the disk or the quota is full
    FERROR_OTHER,                ///< anything else (an input/output error, for one)
    FERROR_NOT_REGULAR,          ///< a read-only open met a FIFO, a device or a socket
    FERROR_IS_DIRECTORY          ///< openFile met a directory, which is never opened as a file
};

/// Flags of openFile: exactly one access, plus any of the others.
enum FileOpenFlags {
    FOPEN_READ = 0x1,
    FOPEN_WRITE = 0x2,
    FOPEN_READWRITE = FOPEN_READ | FOPEN_WRITE,
    FOPEN_APPEND = 0x4,     ///< every write goes to the end of the file
    FOPEN_CREATE = 0x8,     ///< create the file when it is missing (mode 0666 less the umask)
    FOPEN_TRUNCATE = 0x10,  ///< empty an existing file; needs write access
    FOPEN_EXCLUSIVE = 0x20,  ///< with FOPEN_CREATE: fail with FERROR_EXISTS when the name exists
    FOPEN_PRIVATE = 0x40     ///< with FOPEN_CREATE: a file created is readable and writable by its owner only (0600)
};

/// Where a seek offset counts from.
enum FileSeekOrigin { FSEEK_BEGIN, FSEEK_CURRENT, FSEEK_END };

/// Opens a file. Answers the descriptor (>= 0), or -1 with the reason in `error`.
/// A directory is never opened as a file: FERROR_IS_DIRECTORY, whatever the access (an
/// exclusive create meets an existing name: FERROR_EXISTS). Read-only access with
/// FOPEN_TRUNCATE, or no access at all, is refused with FERROR_INVALID_ARGUMENT before the
/// file is touched. Read-only access takes regular files only: anything else (a FIFO, a
/// device, a socket) is refused with FERROR_NOT_REGULAR without waiting for a writer and
/// before a byte is read.
VESKCOMMON_API int openFile(char const* path, unsigned int flags, FileError& error);

/// Creates a new file of a unique, unguessable name in the temporary directory ($TMPDIR, else
/// /tmp), exclusively and readable and writable by the owner only (0600), open for reading
/// and writing. Answers the descriptor and the absolute name, or -1 with the reason in
/// `error`. The file stays on disk until someone removes it.
VESKCOMMON_API int createTemporaryFile(BasicString<char>& name, FileError& error);

/// Reads up to `numBytes`; fewer only at the end of the file. Answers the bytes read, or -1
/// with the reason in `error`.
VESKCOMMON_API int64_t readFile(int descriptor, void* buffer, uint64_t numBytes, FileError& error);

/// Writes all `numBytes`, however many calls the system needs. Answers `numBytes`, or -1
/// with the reason in `error` (the bytes before the failure may have reached the file).
VESKCOMMON_API int64_t writeFile(int descriptor, void const* buffer, uint64_t numBytes, FileError& error);

/// Moves the position; answers the new position, or -1 when the target is before the start
/// or the descriptor cannot seek. A position past the end is allowed.
VESKCOMMON_API int64_t seekFile(int descriptor, int64_t offset, FileSeekOrigin origin);
/// The position, or -1.
VESKCOMMON_API int64_t tellFile(int descriptor);
/// The length in bytes, or -1.
VESKCOMMON_API int64_t getFileLength(int descriptor);
/// Commits the file's data to the disk; false when that failed.
VESKCOMMON_API bool syncFile(int descriptor);
/// Closes the descriptor (never repeated: the descriptor is gone whatever the result).
VESKCOMMON_API void closeFile(int descriptor);

/// Removes a file (not a directory).
VESKCOMMON_API FileError removeFile(char const* path);
/// Gives the file `from` the name `to` in one step, replacing a file `to` (both in one file
/// system): a reader sees the old file or the new one, never a mixture.
VESKCOMMON_API FileError renameFile(char const* from, char const* to);
/// The most symbolic links followLinks follows in a row: the system's own limit for one
/// path, beyond which it calls the chain a loop.
constexpr unsigned int MAX_FOLLOWED_LINKS = 40;
/// The name of the file that `path` reaches when its last component is a symbolic link:
/// each link of the chain is followed in turn (a relative link counts from the link's own
/// directory) up to a name that is no link, or that cannot be looked at (it does not exist
/// yet, or its path leads nowhere: what uses the name reports that). `target` is `path`
/// itself when that is no link. FERROR_NOT_FOUND for a chain of more than
/// MAX_FOLLOWED_LINKS links (a loop); the failure of a link that cannot be read; `target`
/// is then unchanged.
VESKCOMMON_API FileError followLinks(char const* path, BasicString<char>& target);
/// Gives the file `to` the read, write and execute bits (owner, group, others) of the file
/// `from`, following links; the other bits of `to` stay. FERROR_NOT_FOUND when `from` does
/// not exist.
VESKCOMMON_API FileError copyPermissions(char const* from, char const* to);
/// Gives the file `path` the read and write bits FOPEN_CREATE gives a file it creates: 0666
/// less the process's umask, the other bits cleared. The umask is read from
/// /proc/self/status, since the system call that reads it also changes it for every thread
/// at once; FERROR_OTHER when it cannot be read there, the file then left as it is.
VESKCOMMON_API FileError applyCreationMode(char const* path);
/// Makes one directory (mode 0777 less the umask); its parent must exist.
VESKCOMMON_API FileError makeDirectory(char const* path);
/// Removes one empty directory.
VESKCOMMON_API FileError removeDirectory(char const* path);
/// Changes the process's working directory (for every thread).
VESKCOMMON_API FileError changeWorkingDirectory(char const* path);
/// The process's working directory, of any length; false when it cannot be read.
VESKCOMMON_API bool getWorkingDirectory(BasicString<char>& directory);

/// The absolute form of `path`, made lexically: the working directory is put in front of a
/// relative path, "." and ".." are folded ("/.." stays "/"), repeated separators become one
/// and every separator becomes '/'. The file need not exist; symbolic links are not
/// followed. False for an empty path or when the working directory cannot be read.
VESKCOMMON_API bool getFullPath(char const* path, BasicString<char>& fullPath);

/// The four parts of a path. Glued together in order they give the path back.
struct VESKCOMMON_API PathParts {
    BasicString<char> drive;      ///< "X:" when the path starts with a letter and ':', else empty
    BasicString<char> directory;  ///< up to and including the last separator ('/' or '\')
    BasicString<char> baseName;   ///< the last component without its extension
    BasicString<char> extension;  ///< from the last '.' of the last component, dot included
};

/// Splits `path` into drive, directory, base name and extension. Never fails.
VESKCOMMON_API void splitPath(char const* path, PathParts& parts);

}  // namespace Platform
}  // namespace Common
}  // namespace VESK

#endif
