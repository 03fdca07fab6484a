#ifndef VESK_COMMON_CALLBACK_FILEIOCALLBACK_H
#define VESK_COMMON_CALLBACK_FILEIOCALLBACK_H

#include <vesk/common/api.h>
#include <vesk/common/memory/allocatorcaptured.h>
#include <vesk/common/memory/referencecounted.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/common/utility/basicstring.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Callback {

/// The host's files: a host that wants the map, movement and behaviour-control libraries to
/// read and write files its own way (an archive, a virtual file system) implements this
/// class and hands it to their entry calls. The kit reaches it through CallbackFileStream.
///
/// A handle is a signed 32-bit number whose meaning belongs to the callback. Paths are
/// passed as the kit got them. The operations run on the thread that uses the stream.
///
/// Counted in the object (SharedPtr<FileIOCallback> uses MemberReferenceCount, an atomic
/// count: the kit copies and releases its pointers on every thread that saves or loads at
/// the same time as the host's own); freed through its AllocatorCaptured free function when
/// the last reference goes. Several threads may use one callback at once, each on files of
/// its own, so its operations must be callable from any thread.
///
/// What an operation may call: any of the kit's calls, loads and saves of other files
/// included (a host that logs or checkpoints from its file layer), except a save of the file
/// the operation works for (IO::ReplacingFileWrite refuses it at once with an
/// IO::FileException: "ReplacingFileWrite: this thread is already saving the file ...").
/// Two threads whose callbacks, inside saves of their own, save each other's files get that
/// refusal too ("... the file is being saved by a thread that waits for a save of this
/// thread ...") rather than waiting for each other.
class VESKCOMMON_API FileIOCallback : public Memory::AllocatorCaptured, public ReferenceCounted {
public:
    /// Modes of openFile.
    enum OpenMode {
        OPEN_READ = 1,       ///< read an existing file
        OPEN_READWRITE = 2,  ///< read and write an existing file
        OPEN_CREATE = 3      ///< read and write; create a missing file, empty an existing one
    };

    /// Failure results of the operations.
    enum Result {
        RESULT_FILE_NOT_FOUND = -1,  ///< openFile: the file or its path is missing
        RESULT_ACCESS_DENIED = -2,   ///< openFile: refused, or a mode other than 1, 2 and 3
        RESULT_INVALID_HANDLE = -3,  ///< the handle stands for no open file
        RESULT_OUT_OF_RANGE = -4,    ///< seekFile: the target lies outside the file
        RESULT_DISK_FULL = -5,       ///< writeFile: no space left
        RESULT_OTHER_ERROR = -6,     ///< any other failure (seekFile: an unknown origin)
        RESULT_NOT_SUPPORTED = -7,   ///< the optional operations below: not offered
        RESULT_FILE_EXISTS = -8,     ///< createFile: the name is taken
        RESULT_IS_DIRECTORY = -9     ///< openFile: the path names a directory (RESULT_ACCESS_DENIED says so too)
    };

    ~FileIOCallback() override;

    /// True for a handle of an open file.
    virtual bool isValidHandle(int32_t handle) = 0;
    /// The value that stands for no open file.
    virtual int32_t getInvalidHandle() = 0;
    /// Opens `path` in `mode` (OpenMode). Answers >= 0 and stores the handle on success;
    /// on failure a negative Result (any negative value other than -1, -2 and -9 counts as
    /// another failure) and the invalid handle in `handle`. A directory is no file: it is
    /// refused with RESULT_IS_DIRECTORY, or RESULT_ACCESS_DENIED by a callback that cannot
    /// tell, whatever the mode.
    virtual int openFile(int32_t& handle, BasicString<char> const& path, int mode) = 0;
    /// Closes the file; the kit does not look at the result.
    virtual int closeFile(int32_t handle) = 0;
    /// The length in bytes, or RESULT_INVALID_HANDLE.
    virtual int64_t getFileLength(int32_t handle) = 0;
    /// Reads up to `size` bytes into `buffer`: the bytes read (fewer only at the end of the
    /// file), 0 at the end or on a read error, RESULT_INVALID_HANDLE.
    virtual int readFile(void* buffer, uint32_t size, int32_t handle) = 0;
    /// Writes `size` bytes from `buffer`: `size` when all were written, RESULT_DISK_FULL,
    /// RESULT_INVALID_HANDLE or RESULT_OTHER_ERROR. The kit takes any other answer (fewer
    /// bytes, another code) as a failed write too.
    virtual int writeFile(void const* buffer, uint32_t size, int32_t handle) = 0;
    /// The position, or RESULT_INVALID_HANDLE.
    virtual int64_t tellFile(int32_t handle) = 0;
    /// Moves to `offset` from `origin` (IO::Stream::SeekOrigin: 1 current, 2 end, 3 begin):
    /// the new position, RESULT_OUT_OF_RANGE, RESULT_INVALID_HANDLE, or RESULT_OTHER_ERROR
    /// for another origin.
    virtual int64_t seekFile(int64_t offset, int origin, int32_t handle) = 0;
    /// The absolute form of `path`; `path` unchanged when it cannot be resolved.
    virtual BasicString<char> getFullPath(BasicString<char> const& path) = 0;

    // The operations below let the kit replace a file it saves by name only once the new
    // content is complete and on the disk (IO::ReplacingFileWrite). A callback that does
    // not offer syncFile, renameFile and removeFile keeps the base versions; the kit then
    // still builds the whole content before it empties the old file, and the saves of one
    // file in a process write theirs out in turn, but a save of another process at the
    // same time can leave a mixture, a reader meanwhile finds a part, and a failure while
    // writing that content out leaves the file incomplete. createFile gives each save a
    // temporary file that no one else can have opened (without it the kit opens the
    // temporary file in mode 3 under a name no other save uses, and gives it the old
    // file's bits at once). resolveLinks, copyPermissions and applyNewFileMode let the
    // replacement keep what the old file was: without them a symbolic link is replaced by
    // the new file, and the new file has the mode the temporary file was made with.

    /// Commits the written bytes of the open file to the disk: >= 0, RESULT_INVALID_HANDLE,
    /// RESULT_OTHER_ERROR. Base: RESULT_NOT_SUPPORTED.
    virtual int syncFile(int32_t handle);
    /// Gives the closed file `from` the name `to` in one step, replacing a file `to`: >= 0,
    /// RESULT_FILE_NOT_FOUND, RESULT_ACCESS_DENIED, RESULT_OTHER_ERROR. Base:
    /// RESULT_NOT_SUPPORTED.
    virtual int renameFile(BasicString<char> const& from, BasicString<char> const& to);
    /// Removes the closed file `path`: >= 0, RESULT_FILE_NOT_FOUND, RESULT_ACCESS_DENIED,
    /// RESULT_OTHER_ERROR. Base: RESULT_NOT_SUPPORTED.
    virtual int removeFile(BasicString<char> const& path);
    /// The name of the file a save to `path` replaces: when `path` is a symbolic link, the
    /// file its chain of links leads to (which need not exist yet), else `path` itself.
    /// >= 0 with that name in `target`; RESULT_FILE_NOT_FOUND (a loop of links),
    /// RESULT_ACCESS_DENIED, RESULT_OTHER_ERROR, `target` then unchanged. Base:
    /// RESULT_NOT_SUPPORTED.
    virtual int resolveLinks(BasicString<char> const& path, BasicString<char>& target);
    /// Gives the file `to` (which may be open) the permission bits of the file `from`: >= 0,
    /// RESULT_FILE_NOT_FOUND when `from` does not exist, RESULT_ACCESS_DENIED,
    /// RESULT_OTHER_ERROR. Base: RESULT_NOT_SUPPORTED.
    virtual int copyPermissions(BasicString<char> const& from, BasicString<char> const& to);
    /// Creates the file `path`, which must not exist (no file, link or anything else of that
    /// name: the name is never followed), readable and writable by its owner only, and opens
    /// it as mode 3 does. >= 0 with the handle in `handle`; RESULT_FILE_EXISTS when the name
    /// is taken, nothing touched; otherwise the failures of openFile. The invalid handle in
    /// `handle` on every failure. Base: RESULT_NOT_SUPPORTED. A callback that offers it offers
    /// renameFile and removeFile too.
    virtual int createFile(int32_t& handle, BasicString<char> const& path);
    /// Gives the file `path` (which may be open) the permission bits openFile gives a file
    /// that mode 3 creates: what a save that makes a new file leaves it with. >= 0,
    /// RESULT_FILE_NOT_FOUND, RESULT_ACCESS_DENIED, RESULT_OTHER_ERROR (the file then keeps
    /// its bits). Base: RESULT_NOT_SUPPORTED.
    virtual int applyNewFileMode(BasicString<char> const& path);
};

}  // namespace Callback
}  // namespace Common
}  // namespace VESK

#endif
