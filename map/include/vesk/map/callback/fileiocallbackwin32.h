#ifndef VESK_MAP_CALLBACK_FILEIOCALLBACKWIN32_H
#define VESK_MAP_CALLBACK_FILEIOCALLBACKWIN32_H

#include <vesk/common/callback/fileiocallback.h>
#include <vesk/map/api.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Callback {

/// The default file callback of the map and movement libraries: local files through the
/// kit's platform file layer. Map::Interface::initLibrary installs one when the host gives
/// no callback of its own. (The name is kept for hosts that name it; nothing here is tied
/// to one system.)
///
/// A handle is the file descriptor; -1 is the invalid handle, and every operation given a
/// negative handle answers RESULT_INVALID_HANDLE (-3) without touching anything, except
/// closeFile. Files are opened in binary with close-on-exec; a file that mode 3 creates gets
/// read and write permission (0666 less the umask). Other processes are not kept from
/// writing an open file: the system offers no such sharing mode.
///
/// Any thread may call it; one handle is used by one thread at a time.
class VESKMAP_API FileIOCallbackWin32 : public FileIOCallback {
public:
    FileIOCallbackWin32();
    ~FileIOCallbackWin32() override;

    /// handle >= 0.
    bool isValidHandle(int32_t handle) override;
    /// -1.
    int32_t getInvalidHandle() override;
    /// Mode 1 reads an existing file, 2 reads and writes an existing file, 3 reads and writes
    /// a file created when missing and emptied when present. Answers 0 and the descriptor, or
    /// a failure with handle -1: RESULT_FILE_NOT_FOUND when the file or a directory of its
    /// path is missing, or when mode 1 names something other than a regular file (a FIFO, a
    /// device; refused without waiting on it), RESULT_IS_DIRECTORY when `path` is a
    /// directory, RESULT_ACCESS_DENIED when refused (permissions), RESULT_OTHER_ERROR
    /// otherwise. Another mode raises the assertion "false" and answers
    /// RESULT_ACCESS_DENIED without opening.
    int openFile(int32_t& handle, BasicString<char> const& path, int mode) override;
    /// Closes the descriptor and answers 0; -1 for a negative handle.
    int closeFile(int32_t handle) override;
    /// The length in bytes; -1 when it cannot be read.
    int64_t getFileLength(int32_t handle) override;
    /// The bytes read, fewer than `size` only at the end of the file; 0 on a read error.
    /// At most 2^31 - 1 bytes per call, so that the count fits the answer.
    int readFile(void* buffer, uint32_t size, int32_t handle) override;
    /// `size` when every byte was written; RESULT_DISK_FULL when the disk or the quota is
    /// full, RESULT_OTHER_ERROR for any other failure (also a `size` above 2^31 - 1, which
    /// the answer could not hold).
    int writeFile(void const* buffer, uint32_t size, int32_t handle) override;
    /// The position; -1 when it cannot be read.
    int64_t tellFile(int32_t handle) override;
    /// Origins 1 (current), 2 (end) and 3 (begin) as IO::Stream::SeekOrigin; the new
    /// position, RESULT_OUT_OF_RANGE when the target lies before the start or the seek
    /// fails, RESULT_OTHER_ERROR for any other origin (the position stays).
    int64_t seekFile(int64_t offset, int origin, int32_t handle) override;
    /// The absolute form of `path` (made lexically from the working directory); `path`
    /// unchanged when that is impossible.
    BasicString<char> getFullPath(BasicString<char> const& path) override;
    /// fsync of the descriptor.
    int syncFile(int32_t handle) override;
    /// rename(2): replaces `to` in one step.
    int renameFile(BasicString<char> const& from, BasicString<char> const& to) override;
    /// unlink(2).
    int removeFile(BasicString<char> const& path) override;
    /// Follows the symbolic links of `path`'s last component (Platform::followLinks);
    /// RESULT_FILE_NOT_FOUND for a loop of links.
    int resolveLinks(BasicString<char> const& path, BasicString<char>& target) override;
    /// chmod(2) of `to` with the read, write and execute bits of `from`.
    int copyPermissions(BasicString<char> const& from, BasicString<char> const& to) override;
    /// open(2) with O_CREAT | O_EXCL and mode 0600: RESULT_FILE_EXISTS when anything has the
    /// name (a dangling link too); otherwise the answers of mode 3.
    int createFile(int32_t& handle, BasicString<char> const& path) override;
    /// chmod(2) of `path` to 0666 less the umask (Platform::applyCreationMode);
    /// RESULT_OTHER_ERROR when the umask cannot be read.
    int applyNewFileMode(BasicString<char> const& path) override;
};

}  // namespace Callback
}  // namespace Common
}  // namespace VESK

#endif
