#ifndef VESK_COMMON_IO_FILESTREAM_H
#define VESK_COMMON_IO_FILESTREAM_H

#include <vesk/common/api.h>
#include <vesk/common/io/stream.h>
#include <vesk/common/utility/basicstring.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace IO {

class FileSystem;

/// A stream over a file of the local file system, read and written in binary. FileSystem
/// makes and opens file streams; a host may also make them directly.
///
/// Used by one thread at a time; holds no lock. Other programs may read and write the file
/// while it is open: nothing keeps them out.
///
/// Failures are exceptions (thrown as pointers): FileNotFoundException (also for a read-only
/// open of something that is not a regular file, such as a FIFO), FileExistException,
/// Exceptions::UnAuthorizedAccessException (a read-only file opened for writing, a directory
/// opened as a file, a file the process may not read), IOException, OutOfSpaceException,
/// and the misuse exceptions of every stream. The unexpected failures of open and write are assertions followed by a normal
/// return.
class VESKCOMMON_API FileStream : public Stream {
public:
    /// What the open file allows.
    enum FileAccess {
        FACCESS_READ = 1,       ///< read only
        FACCESS_READWRITE = 2,  ///< read and write
        FACCESS_WRITE = 3       ///< write only
    };

    /// How open treats an existing or a missing file.
    enum FileMode {
        FMODE_OPEN = 1,         ///< open an existing file
        FMODE_APPEND = 2,       ///< open an existing file; every write goes to its end
        FMODE_CREATE = 3,       ///< create the file, or empty an existing one (needs write access)
        FMODE_CREATENEW = 4,    ///< create the file; fail when it exists
        FMODE_OPENORCREATE = 5  ///< open the file, creating it when missing
    };

    /// A closed stream.
    FileStream();
    /// A stream opened as by open(fileName, access, mode); open's exceptions leave the
    /// constructor.
    FileStream(BasicString<char> const& fileName, FileAccess access, FileMode mode);
    /// Closes the file.
    ~FileStream() override;

    FileStream(FileStream const&) = delete;
    FileStream& operator=(FileStream const&) = delete;

    bool canRead() const override;
    bool canWrite() const override;
    bool canSeek() const override;
    bool isClosed() const override;
    uint64_t getLength() const override;
    uint64_t getPosition() const override;
    /// The name given to open, as given.
    BasicString<char> const& getName() const override;
    /// Reads up to `numBytes`; fewer only at the end of the file (0 there).
    uint64_t read(void* buffer, uint64_t numBytes) override;
    /// Writes all `numBytes`; OutOfSpaceException when the disk is full.
    void write(void const* buffer, uint64_t numBytes) override;
    /// Moves to `offset` from `origin`; answers the new position. A position past the end
    /// is allowed (a later write fills the gap with zeros); one before the start throws
    /// ArgumentOutOfRangeException "offset".
    uint64_t seek(int64_t offset, SeekOrigin origin) override;
    /// Commits the file's data to the disk; IOException when that fails.
    void flush() override;
    /// Closes the file; nothing on a closed stream. The mode of the last open stays.
    void close() override;

    /// Closes the stream, then opens `fileName` (relative to the working directory; '\' is
    /// a separator like '/'). A failed open leaves the stream closed. A directory, or a file
    /// the process may not open so, throws Exceptions::UnAuthorizedAccessException: with
    /// FACCESS_READ "FileStream: Given path is a directory, not a file" or "FileStream: File
    /// may not be read, access denied"; with write access "FileStream: Given path is a
    /// directory, or file is read-only, but an open-for-writing operation was attempted".
    virtual void open(BasicString<char> const& fileName, FileAccess access, FileMode mode);

private:
    friend class FileSystem;

    /// Takes over an open descriptor as if open had opened it.
    void adopt(int descriptor, BasicString<char> const& fileName, FileAccess access, FileMode mode);

    FileAccess mFileAccess;       ///< 0 while closed
    FileMode mFileMode;           ///< of the last open; kept after close
    int32_t mFileDescriptor;      ///< -1 while closed
    BasicString<char> mFileName;  ///< empty while closed
};

}  // namespace IO
}  // namespace Common
}  // namespace VESK

#endif
