/*
 * Serves reads and seeks over bytes it only points at: nothing here copies or frees the block, so
 * it must outlive the reading. The position stays between 0 and the size, which read() needs for
 * its unsigned subtraction. seek() clamps to keep it so, and close() clears pointer, size and
 * position together, after which reads return 0.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/map/memory/readonlymemorystream.h>

#include <cstring>

namespace VESK {
namespace Common {
namespace Memory {

// Null `data` forces the size to 0, so such a stream starts out closed and empty whatever `size`
// says.
ReadOnlyMemoryStream::ReadOnlyMemoryStream(void const* data, uint32_t size, BasicString<char> const& name)
    : mData(static_cast<unsigned char const*>(data)), mSize(data != nullptr ? size : 0), mPosition(0), mName(name) {}

ReadOnlyMemoryStream::~ReadOnlyMemoryStream() = default;

bool ReadOnlyMemoryStream::canRead() const { return true; }
bool ReadOnlyMemoryStream::canWrite() const { return false; }
bool ReadOnlyMemoryStream::canSeek() const { return true; }
bool ReadOnlyMemoryStream::isClosed() const { return mData == nullptr; }
uint64_t ReadOnlyMemoryStream::getLength() const { return mSize; }
uint64_t ReadOnlyMemoryStream::getPosition() const { return mPosition; }
BasicString<char> const& ReadOnlyMemoryStream::getName() const { return mName; }

uint64_t ReadOnlyMemoryStream::read(void* buffer, uint64_t numBytes) {
    if (buffer == nullptr && numBytes > 0) {
        throw new Exceptions::ArgumentNullException("dstBuffer",
                                                    "ReadOnlyMemoryStream: The destination buffer in a read cannot be NULL.");
    }
    uint32_t left = mSize - mPosition;
    // Gives a short count near the end: with size 10 and position 8, a request for 5 copies 2, and
    // the next one returns 0.
    uint32_t count = numBytes < left ? static_cast<uint32_t>(numBytes) : left;
    if (count > 0) {
        std::memcpy(buffer, mData + mPosition, count);
        mPosition += count;
    }
    return count;
}

void ReadOnlyMemoryStream::write(void const*, uint64_t) {
    VESK_ASSERT_ALWAYS("Read only stream");
}

uint64_t ReadOnlyMemoryStream::seek(int64_t offset, SeekOrigin origin) {
    int64_t base;
    switch (origin) {
        case SORIGIN_CURRENT:
            base = mPosition;
            break;
        case SORIGIN_END:
            base = mSize;
            break;
        case SORIGIN_BEGIN:
            base = 0;
            break;
        default:
            // An unknown origin leaves the position as it was.
            return mPosition;
    }
    // Compared before adding, so that no offset can overflow.
    if (offset <= -base) {
        mPosition = 0;
    } else if (offset >= static_cast<int64_t>(mSize) - base) {
        mPosition = mSize;
    } else {
        // With size 100 and base 90, offset 20 stops at 100 and -95 at 0; only -89 to 9 get here,
        // so the sum fits 32 bits.
        mPosition = static_cast<uint32_t>(base + offset);
    }
    return mPosition;
}

void ReadOnlyMemoryStream::flush() {}

void ReadOnlyMemoryStream::close() {
    mData = nullptr;
    mSize = 0;
    mPosition = 0;
}

}  // namespace Memory
}  // namespace Common
}  // namespace VESK
