#ifndef VESK_COMMON_IO_SECTIONEDSTREAM_H
#define VESK_COMMON_IO_SECTIONEDSTREAM_H

#include <vesk/common/api.h>
#include <vesk/common/io/stream.h>
#include <vesk/common/utility/basicstring.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace IO {

/// A read-only window on the bytes [start, end) of another stream (the full stream), seen
/// as a stream of its own: its position 0 is the full stream's `start`, its length
/// end - start. The packed stream dictionary hands out one per stored sub-stream.
///
/// The full stream is not owned and must outlive the window. Unless "skip seek on read" is
/// set, every read first moves the full stream to the window's position, so several windows
/// on one full stream may be read in turn; with it set, reads trust the full stream's
/// position (faster, for a window read alone).
///
/// Writing raises an assertion and writes nothing. A seek outside the window (both bounds
/// included) throws Exceptions::ArgumentOutOfRangeException and changes nothing. After
/// close(), reads and seeks raise the "Stream Closed" assertion and deliver nothing.
///
/// Used by one thread at a time; locks nothing.
class VESKCOMMON_API SectionedStream : public Stream {
public:
    /// name: returned by getName. start, end: absolute positions in `fullStream` of the
    /// window's first byte and of the byte just behind its last (end below start raises an
    /// assertion and gives an empty window at start).
    SectionedStream(BasicString<char> const& name, Stream* fullStream, uint64_t start, uint64_t end,
                    bool skipSeekOnRead);

    /// The full stream is present and answers true.
    bool canRead() const override;
    bool canSeek() const override;
    /// Always false.
    bool canWrite() const override;
    /// The full stream is absent (after close) or closed.
    bool isClosed() const override;

    uint64_t getLength() const override;
    uint64_t getPosition() const override;
    BasicString<char> const& getName() const override;

    /// Delivers up to `numBytes`, never past the window's end.
    uint64_t read(void* buffer, uint64_t numBytes) override;
    /// Not supported: raises an assertion.
    void write(void const* buffer, uint64_t numBytes) override;
    /// Moves to `offset` from `origin` (relative to the window) and answers the new position
    /// in the window; the full stream is moved along. An origin that is none of the three
    /// counts from the full stream's start.
    uint64_t seek(int64_t offset, SeekOrigin origin) override;
    /// Nothing to do.
    void flush() override;
    /// Lets go of the full stream, which stays open.
    void close() override;

private:
    BasicString<char> mName;
    Stream* mFullStream;  ///< not owned; null after close
    uint64_t mStart;
    uint64_t mEnd;
    uint64_t mCurrent;  ///< absolute position of the next byte, mStart to mEnd
    bool mSkipSeekOnRead;
};

}  // namespace IO
}  // namespace Common
}  // namespace VESK

#endif
