/*
 * Presents the part of another stream from start up to, but not including, end as a read-only
 * stream of its own. The position is kept as an absolute offset in the full stream and reported
 * relative to the window's start. Reads are cut off at the window's end, while seeks beyond it
 * throw. Closing only forgets the pointer and leaves the full stream open.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/common/io/sectionedstream.h>

#include <algorithm>

namespace VESK {
namespace Common {
namespace IO {

SectionedStream::SectionedStream(BasicString<char> const& name, Stream* fullStream, uint64_t start, uint64_t end,
                                 bool skipSeekOnRead)
    : mName(name), mFullStream(fullStream), mStart(start), mEnd(end), mCurrent(start), mSkipSeekOnRead(skipSeekOnRead) {
    VESK_ASSERT(start <= end, "Section ends (" << end << ") before it starts (" << start << ")");
    // An inverted section becomes an empty one, so that the unsigned mEnd - mStart cannot wrap
    // around.
    if (mEnd < mStart) {
        mEnd = mStart;
    }
}

bool SectionedStream::canRead() const { return mFullStream != nullptr && mFullStream->canRead(); }
bool SectionedStream::canSeek() const { return mFullStream != nullptr && mFullStream->canSeek(); }
bool SectionedStream::canWrite() const { return false; }
bool SectionedStream::isClosed() const { return mFullStream == nullptr || mFullStream->isClosed(); }

uint64_t SectionedStream::getLength() const { return mEnd - mStart; }
uint64_t SectionedStream::getPosition() const { return mCurrent - mStart; }
BasicString<char> const& SectionedStream::getName() const { return mName; }

uint64_t SectionedStream::read(void* buffer, uint64_t numBytes) {
    VESK_ASSERT(mFullStream, "Stream Closed");
    if (mFullStream == nullptr) {
        return 0;
    }
    // When this seek is skipped, the full stream must already stand at mCurrent; the constructor
    // does not move it there.
    if (!mSkipSeekOnRead) {
        mFullStream->seek(static_cast<int64_t>(mCurrent), SORIGIN_BEGIN);
    }
    uint64_t wanted = std::min(numBytes, mEnd - mCurrent);
    // Capping the reported count keeps mCurrent from passing mEnd. With a window of 100 to 150 and
    // mCurrent at 140, a request for 20 bytes yields at most 10.
    uint64_t done = std::min(mFullStream->read(buffer, wanted), wanted);
    mCurrent += done;
    return done;
}

void SectionedStream::write(void const*, uint64_t) { VESK_ASSERT_ALWAYS("Write not supported in SectionedStream"); }

uint64_t SectionedStream::seek(int64_t offset, SeekOrigin origin) {
    uint64_t base = origin == SORIGIN_CURRENT ? mCurrent
                    : origin == SORIGIN_END   ? mEnd
                    : origin == SORIGIN_BEGIN ? mStart
                                              : 0;
    // base + offset with the offset's sign, kept within the window without overflowing.
    uint64_t magnitude = offset < 0 ? 0 - static_cast<uint64_t>(offset) : static_cast<uint64_t>(offset);
    // With a window of 100 to 150 and mCurrent at 120, -30 from the current position would reach
    // 90 and is refused; -50 from the end reaches 100, reported as 0.
    bool inWindow = offset < 0 ? magnitude <= base && base - magnitude >= mStart
                               : base <= mEnd && magnitude <= mEnd - base && base + magnitude >= mStart;
    if (!inWindow) {
        throw new Exceptions::ArgumentOutOfRangeException("offset", "Seeks out of the range of the stream");
    }
    VESK_ASSERT(mFullStream, "Stream Closed");
    if (mFullStream == nullptr) {
        return getPosition();
    }
    uint64_t target = offset < 0 ? base - magnitude : base + magnitude;
    // mCurrent follows only after this call, so an exception here leaves the position unchanged.
    mFullStream->seek(static_cast<int64_t>(target), SORIGIN_BEGIN);
    mCurrent = target;
    return target - mStart;
}

void SectionedStream::flush() {}

void SectionedStream::close() { mFullStream = nullptr; }

}  // namespace IO
}  // namespace Common
}  // namespace VESK
