#ifndef VESK_COMMON_IO_BUFFEREDSTREAM_H
#define VESK_COMMON_IO_BUFFEREDSTREAM_H

#include <vesk/common/api.h>
#include <vesk/common/io/stream.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/common/utility/basicstring.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace IO {

/// A buffer of fixed size in front of another stream, so that many small reads and writes
/// reach it as few large ones. The buffer holds either bytes read ahead (read mode, the
/// start) or written bytes not yet passed on (write mode); the stream switches between the
/// two on demand. Seeks that stay inside the buffered bytes do not touch the stream beneath.
///
///     IO::BufferedStream* buffered = new (allocator) IO::BufferedStream(file, 8192);
///     buffered->write(&value, 4);   // many small writes ...
///     buffered->releaseAndClose();  // ... reach `file` in 8192-byte blocks; it stays open
///
/// Ownership: the stream beneath is borrowed when given as a plain pointer (its owner keeps
/// it alive and deletes it) and shared when given as a SharedPtr. close() closes it in both
/// cases, and so does the destructor; releaseAndClose() leaves it open.
///
/// Written bytes in the buffer are not yet part of the stream beneath: getLength() does not
/// count them (so SORIGIN_END seeks count from the end beneath), and giving the buffer back
/// (flush, clearBuffer, close, releaseAndClose) puts the position at the end of the bytes
/// written, also where a seek inside the buffer had moved it lower. Reads and seeks out of
/// the buffer go on from the logical position.
///
/// Errors of the stream beneath pass through unchanged. After close() or releaseAndClose(),
/// read, write, seek, getLength and getPosition throw Exceptions::InvalidStateException,
/// canRead/canWrite/canSeek answer false, isClosed true and getName the empty name.
///
/// Used by one thread at a time; locks nothing.
class VESKCOMMON_API BufferedStream : public Stream {
public:
    typedef SharedPtr<Stream, SimpleReferenceCount, StandartObjectPolicy> StreamPtr;

    /// Borrows `stream`. bufferSize: bytes, greater than 0; 0 raises an assertion and then
    /// passes every read and write straight through.
    BufferedStream(Stream* stream, uint32_t bufferSize);
    /// Takes a share of `stream`, which is deleted when the last share goes.
    BufferedStream(StreamPtr const& stream, uint32_t bufferSize);
    /// Closes (see close) and frees the buffer. Written bytes that cannot be passed on are
    /// reported as an error record of the library's log reporter.
    ~BufferedStream() override;

    BufferedStream(BufferedStream const&) = delete;
    BufferedStream& operator=(BufferedStream const&) = delete;

    /// The stream beneath's answers.
    bool canRead() const override;
    bool canWrite() const override;
    bool canSeek() const override;
    bool isClosed() const override;
    uint64_t getLength() const override;
    BasicString<char> const& getName() const override;

    /// The logical position: the buffer's start in the stream beneath plus the index in it.
    uint64_t getPosition() const override;

    /// Delivers up to `numBytes`, refilling the buffer with whole buffers from beneath;
    /// written bytes still waiting are passed on first. Fewer bytes only at the end of data.
    uint64_t read(void* buffer, uint64_t numBytes) override;
    /// Collects the bytes in the buffer; a full buffer goes to the stream beneath at once.
    void write(void const* buffer, uint64_t numBytes) override;
    /// Moves to `offset` from `origin` (SORIGIN_END counts from getLength()) and answers the
    /// new position. A target before the start raises an assertion and is passed on to the
    /// stream beneath, which decides; so is an origin that is none of the three.
    uint64_t seek(int64_t offset, SeekOrigin origin) override;
    /// Gives the buffer back, then flushes the stream beneath.
    void flush() override;
    /// Gives the buffer back, closes the stream beneath and lets go of it.
    void close() override;

    /// Gives the buffer back without flushing the stream beneath: read-ahead bytes are
    /// dropped (the stream beneath moves back to the logical position), written ones passed on.
    void clearBuffer();
    /// As close, but the stream beneath stays open, positioned at the end of what was given
    /// back, and returns to its owner (a share is dropped).
    void releaseAndClose();

private:
    void giveBufferBack();
    Stream* openStream(char const* message) const;

    Stream* mStream;          ///< null once closed or released
    StreamPtr mSharedStream;  ///< empty when the stream is borrowed
    SharedPtr<Memory::Allocator> mBufferAllocator;
    unsigned char* mBuffer;
    uint32_t mBufferSize;
    uint32_t mBufferIndex;  ///< logical position inside the buffer
    uint32_t mBufferFill;   ///< read mode: bytes read ahead; write mode: highest index written
    bool mReadMode;
};

}  // namespace IO
}  // namespace Common
}  // namespace VESK

#endif
