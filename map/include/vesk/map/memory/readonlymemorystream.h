#ifndef VESK_MAP_MEMORY_READONLYMEMORYSTREAM_H
#define VESK_MAP_MEMORY_READONLYMEMORYSTREAM_H

#include <vesk/common/io/stream.h>
#include <vesk/common/utility/basicstring.h>
#include <vesk/map/api.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Memory {

/// A stream over a memory block that the caller owns, so that data held in memory (a
/// navigation mesh, say) is read exactly as from a file. Nothing is copied and the block is
/// never freed: it must outlive the stream and everything that reads through it.
///
///     ReadOnlyMemoryStream* stream = new (allocator) ReadOnlyMemoryStream(data, size, "mesh");
///
/// Reads stop at the end of the block; seeks outside it are clamped to its ends, never
/// refused. Writing is a programming error: it raises the assertion "Read only stream" and
/// writes nothing. After close the stream is empty and reads give 0 bytes.
///
/// Used by one thread at a time; locks nothing.
class VESKMAP_API ReadOnlyMemoryStream : public IO::Stream {
public:
    /// data: the block (may be null only with size 0); size: its length in bytes; name: what
    /// getName answers. The stream starts at position 0.
    ReadOnlyMemoryStream(void const* data, uint32_t size, BasicString<char> const& name);
    ~ReadOnlyMemoryStream() override;

    ReadOnlyMemoryStream(ReadOnlyMemoryStream const&) = delete;
    ReadOnlyMemoryStream& operator=(ReadOnlyMemoryStream const&) = delete;

    /// True.
    bool canRead() const override;
    /// False.
    bool canWrite() const override;
    /// True.
    bool canSeek() const override;
    /// True when there is no block (after close, or made over null).
    bool isClosed() const override;
    /// The block's size; 0 after close.
    uint64_t getLength() const override;
    uint64_t getPosition() const override;
    BasicString<char> const& getName() const override;
    /// Copies min(numBytes, length - position) bytes into `buffer` and moves on by as many.
    /// A null buffer with a count above 0 throws Exceptions::ArgumentNullException.
    uint64_t read(void* buffer, uint64_t numBytes) override;
    /// Raises the assertion "Read only stream"; nothing is written.
    void write(void const* buffer, uint64_t numBytes) override;
    /// Moves to `offset` from `origin`, clamped to 0 .. length, and answers the new position.
    /// Another origin leaves the position where it is (and answers it).
    uint64_t seek(int64_t offset, SeekOrigin origin) override;
    /// Nothing to do.
    void flush() override;
    /// Forgets the block (which stays untouched): length and position 0.
    void close() override;

private:
    unsigned char const* mData;
    uint32_t mSize;
    uint32_t mPosition;
    BasicString<char> mName;
};

}  // namespace Memory
}  // namespace Common
}  // namespace VESK

#endif
