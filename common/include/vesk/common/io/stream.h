#ifndef VESK_COMMON_IO_STREAM_H
#define VESK_COMMON_IO_STREAM_H

#include <vesk/common/api.h>
#include <vesk/common/library.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/common/utility/basicstring.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace IO {

/// The byte stream under every file, buffer and transfer of the kit. A stream remembers the
/// allocator it was made from and is deleted through its virtual destructor, which may come
/// after the library's last close (a stream holds veskcommon: CommonLibraryHold); it is used
/// by one thread at a time and locks nothing.
///
/// Misuse (reading a closed stream, seeking out of range) throws kit exceptions as pointers:
/// InvalidStateException, NotSupportedException, ArgumentOutOfRangeException, ...
class VESKCOMMON_API Stream : public Memory::MemoryManaged {
public:
    /// Where a seek offset counts from. The values are part of every stream's contract and
    /// of the host's file callback: they are not the C library's SEEK_* values.
    enum SeekOrigin { SORIGIN_CURRENT = 1, SORIGIN_END = 2, SORIGIN_BEGIN = 3 };

    /// Chunk size of the copy helpers (65535, not 65536).
    static constexpr unsigned int STREAM_COPY_BUFFER = 0xFFFF;

    ~Stream() override;

    virtual bool canRead() const = 0;
    virtual bool canWrite() const = 0;
    virtual bool canSeek() const = 0;
    virtual bool isClosed() const = 0;
    /// Length in bytes.
    virtual uint64_t getLength() const = 0;
    /// Position in bytes from the start.
    virtual uint64_t getPosition() const = 0;
    /// The stream's name (a file name for files).
    virtual BasicString<char> const& getName() const = 0;
    /// Reads up to `numBytes` into `buffer`; answers the bytes delivered (fewer only at the
    /// end of the data).
    virtual uint64_t read(void* buffer, uint64_t numBytes) = 0;
    /// Writes `numBytes` from `buffer`.
    virtual void write(void const* buffer, uint64_t numBytes) = 0;
    /// Moves to `offset` from `origin`; answers the new position.
    virtual uint64_t seek(int64_t offset, SeekOrigin origin) = 0;
    virtual void flush() = 0;
    virtual void close() = 0;

    /// Copies `numBytes` from the source's current position to this stream's current
    /// position, in chunks of STREAM_COPY_BUFFER bytes through a buffer from this stream's
    /// allocator (Memory::OutOfMemoryException when it has none left). Too few bytes in the
    /// source, or a short read, raise an assertion; only the bytes really read are written,
    /// and the copy stops at the first short read. A kit exception thrown by either stream
    /// passes through after the buffer went back.
    void writeFromStream(Stream* source, uint64_t numBytes);
    /// Copies the whole source (seeked to its start) to this stream's current position.
    void writeFromStream(Stream* source);
    /// The mirror of writeFromStream: from this stream's position into `destination`.
    void readToStream(Stream* destination, uint64_t numBytes);
    /// Seeks this stream to its start and copies all of it into `destination`.
    void readToStream(Stream* destination);

protected:
    Stream();

    /// Where the stream's own buffers come from: the allocator that made the stream, or the
    /// library's temporary allocator for a stream that was not made by `new` (one on the
    /// stack or inside another object).
    SharedPtr<Memory::Allocator> getBufferAllocator() const;

    /// For implementations of read and write with a count above 0: the caller's buffer as
    /// bytes; null throws Exceptions::ArgumentNullException for the argument "buffer".
    static unsigned char* bytesToFill(void* buffer);
    static unsigned char const* bytesToTake(void const* buffer);

private:
    /// Released after every member of the derived stream: their buffers and names may need
    /// the library, also when the stream goes after its last close.
    CommonLibraryHold mLibraryHold;
};

}  // namespace IO
}  // namespace Common
}  // namespace VESK

#endif
