#ifndef VESK_COMMON_MEMORY_MEMORYSTREAM_H
#define VESK_COMMON_MEMORY_MEMORYSTREAM_H

#include <vesk/common/api.h>
#include <vesk/common/container/vector.h>
#include <vesk/common/io/stream.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/common/utility/basicstring.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Memory {

/// A growable stream in memory. The bytes live in blocks of one fixed size, taken from the
/// allocator that made the stream (the library's temporary allocator for a stream not made
/// by `new`) one at a time as writes pass the end; growing never moves bytes already
/// written. The stream owns its blocks and gives them back on close, open and destruction.
///
///     Memory::MemoryStream* stream = new (allocator) Memory::MemoryStream("sector", 65535);
///     stream->write(data, size);
///     stream->seek(0, IO::Stream::SORIGIN_BEGIN);
///
/// Reading, writing and seeking are allowed at any time the stream is open; writing past the
/// end extends it. While closed, read, write, seek, getLength and getPosition throw
/// Exceptions::InvalidStateException; a seek outside 0 to the length throws
/// Exceptions::ArgumentOutOfRangeException and leaves the position where it was. When the
/// allocator has no block left, Memory::OutOfMemoryException is thrown and the bytes written
/// so far stay.
///
/// Used by one thread at a time; locks nothing.
class VESKCOMMON_API MemoryStream : public IO::Stream {
public:
    /// name: returned by getName. blockSize: bytes per block, greater than 0 (0 raises an
    /// assertion and gives blocks of DEFAULT_BLOCK_SIZE). The new stream is open and empty.
    MemoryStream(BasicString<char> const& name, uint32_t blockSize);
    /// Closes the stream.
    ~MemoryStream() override;

    MemoryStream(MemoryStream const&) = delete;
    MemoryStream& operator=(MemoryStream const&) = delete;

    /// Block size taken when the constructor is given 0.
    static constexpr uint32_t DEFAULT_BLOCK_SIZE = 4096;

    /// Discards the content (or reopens a closed stream): the stream is open, empty, at 0.
    void open();
    /// Gives every block back; the name stays. Closing a closed stream does nothing.
    void close() override;
    bool isClosed() const override;

    /// Always true, also while closed.
    bool canRead() const override;
    bool canWrite() const override;
    bool canSeek() const override;

    uint64_t getLength() const override;
    uint64_t getPosition() const override;
    BasicString<char> const& getName() const override;

    /// Copies up to `numBytes` from the position into `buffer`; fewer only at the end of the
    /// data. A null buffer with a count above 0 throws Exceptions::ArgumentNullException.
    uint64_t read(void* buffer, uint64_t numBytes) override;
    /// Writes `numBytes` at the position, overwriting the bytes there and extending the
    /// stream past its end. A null buffer with a count above 0 throws
    /// Exceptions::ArgumentNullException.
    void write(void const* buffer, uint64_t numBytes) override;
    /// Moves to `offset` bytes from `origin` and answers the new position. A target outside
    /// 0 to the length throws; an origin that is none of the three raises an assertion and
    /// answers 0 without moving.
    uint64_t seek(int64_t offset, SeekOrigin origin) override;
    /// Nothing to do: the bytes are already in memory.
    void flush() override;

private:
    void appendBlock();
    void throwIfClosed(char const* message) const;
    uint32_t lastBlock() const { return static_cast<uint32_t>(mBlocks.size() - 1); }

    SharedPtr<Allocator> mBlockAllocator;
    Container::Vector<unsigned char*> mBlocks;
    uint32_t mBlockSize;
    uint32_t mCurrentBlock;   ///< the block that holds the position
    uint32_t mBlockOffset;    ///< position inside the current block, 0 to mBlockSize
    uint32_t mLastBlockUsed;  ///< bytes in use in the last block, 0 to mBlockSize
    BasicString<char> mName;
};

}  // namespace Memory
}  // namespace Common
}  // namespace VESK

#endif
