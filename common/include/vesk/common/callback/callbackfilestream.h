#ifndef VESK_COMMON_CALLBACK_CALLBACKFILESTREAM_H
#define VESK_COMMON_CALLBACK_CALLBACKFILESTREAM_H

#include <vesk/common/api.h>
#include <vesk/common/callback/fileiocallback.h>
#include <vesk/common/io/stream.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/common/utility/basicstring.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Callback {

/// A stream over a file of the host's FileIOCallback: the map, movement and behaviour-control
/// libraries read and write their files through it, with mode 1 to read and mode 3 to
/// write.
///
/// Holds one reference to the callback for its whole life. Used by one thread at a time;
/// the callback's operations run on that thread.
///
/// The callback's failures become exceptions (thrown as pointers): FileNotFoundException,
/// Exceptions::UnAuthorizedAccessException, IOException, OutOfSpaceException,
/// Exceptions::ArgumentOutOfRangeException, and the misuse exceptions of every stream.
/// Unnamed failures of writeFile and seekFile are assertions followed by a normal return;
/// the stream remembers them (and a full disk) until the next open, so that a writer that
/// went on never takes the file for complete: flush then throws IOException and sync
/// answers RESULT_OTHER_ERROR. Exceptions thrown by the callback itself pass through
/// unchanged.
class VESKCOMMON_API CallbackFileStream : public IO::Stream {
public:
    /// A closed stream over `fileIO`. A null callback raises an assertion; such a stream
    /// stays closed and refuses to open.
    explicit CallbackFileStream(SharedPtr<FileIOCallback> const& fileIO);
    /// Closes the file, then drops the reference to the callback.
    ~CallbackFileStream() override;

    CallbackFileStream(CallbackFileStream const&) = delete;
    CallbackFileStream& operator=(CallbackFileStream const&) = delete;

    /// Open and mode 1, 2 or 3.
    bool canRead() const override;
    /// Open and mode 2 or 3.
    bool canWrite() const override;
    bool canSeek() const override;
    /// True while the callback calls the handle invalid.
    bool isClosed() const override;
    uint64_t getLength() const override;
    uint64_t getPosition() const override;
    /// The name given to open.
    BasicString<char> const& getName() const override;
    /// Reads up to `numBytes`; fewer only at the end of the file (or when the callback
    /// delivers fewer). IOException when the callback reports a failure.
    uint64_t read(void* buffer, uint64_t numBytes) override;
    /// Writes all `numBytes`; OutOfSpaceException when the disk is full. Any other answer of
    /// writeFile but `numBytes` (fewer bytes, another code) raises "Internal error:
    /// Unhandeled error condition during write." and returns; the failure is remembered.
    void write(void const* buffer, uint64_t numBytes) override;
    /// Moves to `offset` from `origin` (passed to the callback unchanged); answers the new
    /// position, or 0 after the assertion for a failure the stream cannot name, which a
    /// stream open for writing remembers as a failed write.
    uint64_t seek(int64_t offset, SeekOrigin origin) override;
    /// Nothing to do, the callback writes through; but after a failed write since the last
    /// open (also once closed) it throws IOException "CallbackFileStream: A write to the
    /// file failed, its content is incomplete.".
    void flush() override;
    /// The callback's syncFile on the open file: its result (RESULT_NOT_SUPPORTED from a
    /// callback without it, RESULT_INVALID_HANDLE on a closed stream); RESULT_OTHER_ERROR
    /// without calling it after a failed write since the open.
    int sync();
    /// Closes the file; nothing on a closed stream.
    void close() override;
    /// True when a write (or a seek while writing) failed since the last open, also once the
    /// stream is closed again: the file does not hold what was written.
    bool hasWriteFailed() const { return mWriteFailed; }

    /// Closes the stream, then opens `fileName` through the callback in `mode`
    /// (FileIOCallback::OpenMode); a successful open forgets an earlier failed write. A
    /// failed open leaves the stream closed and throws, by the callback's answer:
    /// - RESULT_FILE_NOT_FOUND: FileNotFoundException naming `fileName` and the callback's
    ///   full path of it, "CallbackFileStream: File or path not found";
    /// - RESULT_IS_DIRECTORY in mode 1: Exceptions::UnAuthorizedAccessException
    ///   "CallbackFileStream: Given path is a directory, not a file";
    /// - RESULT_ACCESS_DENIED in mode 1: Exceptions::UnAuthorizedAccessException
    ///   "CallbackFileStream: Given path is a directory, or file may not be read";
    /// - either in another mode: Exceptions::UnAuthorizedAccessException "CallbackFileStream:
    ///   Given path is a directory, or file is read-only, but an open-for-writing operation
    ///   was attempted";
    /// - any other failure: IOException "CallbackFileStream: Unknown file open error".
    virtual void open(BasicString<char> const& fileName, int mode);
    /// Closes the stream, then creates the new file `fileName` through the callback's
    /// createFile (owner-only, never an existing name) and opens it as mode 3. Answers 0 when
    /// it is open; RESULT_FILE_EXISTS (the name is taken) or RESULT_NOT_SUPPORTED (the
    /// callback cannot create files this way) with the stream closed and nothing thrown; any
    /// other failure throws as open does.
    int create(BasicString<char> const& fileName);

private:
    /// Throws the exception of open for the callback's failure `result` on `fileName`
    /// opened in `mode`.
    [[noreturn]] void throwOpenFailure(BasicString<char> const& fileName, int mode, int result);

    SharedPtr<FileIOCallback> mFileIO;
    BasicString<char> mFileName;  ///< empty while closed
    int mFileMode;                ///< 1, 2 or 3; 0 while closed
    int32_t mFileHandle;          ///< the callback's invalid handle while closed
    bool mWriteFailed;            ///< a write (or a seek while writing) failed since the last open
};

}  // namespace Callback
}  // namespace Common
}  // namespace VESK

#endif
