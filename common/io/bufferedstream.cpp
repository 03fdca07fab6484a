/*
 * Puts one memory buffer in front of another stream and uses it either to read ahead or to collect
 * written bytes; mReadMode says which. While reading, the stream beneath stands at the end of the
 * buffered bytes; while writing, it stands where the buffer begins. Positions are worked out from
 * that difference, so code that moves the stream beneath must keep mBufferIndex and mBufferFill in
 * step. giveBufferBack ends either use of the buffer and has to run before the mode changes. A
 * null mStream is the closed state.
 */
#include "exceptions/closeindestructor.h"

#include <vesk/common/debug/assert.h>
#include <vesk/common/debug/logreporter.h>
#include <vesk/common/exceptions/stateexceptions.h>
#include <vesk/common/io/bufferedstream.h>
#include <vesk/common/library.h>
#include <vesk/common/memory/checkednew.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace VESK {
namespace Common {
namespace IO {

namespace {

BasicString<char> const& noName() {
    static BasicString<char> const name;
    return name;
}

}  // namespace

// Only the pointer is kept, so the caller must keep the stream alive until this object has let go
// of it. A null stream gives an object that is closed from the start.
BufferedStream::BufferedStream(Stream* stream, uint32_t bufferSize)
    : mStream(stream),
      mBufferAllocator(getBufferAllocator()),
      mBuffer(nullptr),
      mBufferSize(bufferSize),
      mBufferIndex(0),
      mBufferFill(0),
      mReadMode(true) {
    VESK_ASSERT(mBufferSize > 0, "Buffersize must be greater 0");
    // With size 0 mBuffer stays null, and read and write pass straight through to the stream
    // beneath.
    if (mBufferSize > 0) {
        mBuffer = static_cast<unsigned char*>(Memory::checkedAlloc(mBufferAllocator, mBufferSize));
    }
}

BufferedStream::BufferedStream(StreamPtr const& stream, uint32_t bufferSize) : BufferedStream(stream.get(), bufferSize) {
    mSharedStream = stream;
}

BufferedStream::~BufferedStream() {
    // Has to come before the free, because bytes still waiting to be written are taken from
    // mBuffer.
    Exceptions::closeInDestructor(*this, "Closing buffered stream failed: ");
    if (mBuffer != nullptr) {
        mBufferAllocator->free(mBuffer);
    }
}

bool BufferedStream::canRead() const { return mStream != nullptr && mStream->canRead(); }
bool BufferedStream::canWrite() const { return mStream != nullptr && mStream->canWrite(); }
bool BufferedStream::canSeek() const { return mStream != nullptr && mStream->canSeek(); }
bool BufferedStream::isClosed() const { return mStream == nullptr || mStream->isClosed(); }

uint64_t BufferedStream::getLength() const {
    return openStream("Try to get length of a closed BufferedStream")->getLength();
}

BasicString<char> const& BufferedStream::getName() const {
    return mStream != nullptr ? mStream->getName() : noName();
}

uint64_t BufferedStream::getPosition() const {
    uint64_t below = openStream("Try to get position of a closed BufferedStream")->getPosition();
    // Reading with the stream beneath at 100, 40 bytes buffered and 10 of them consumed gives 100
    // - 40 + 10 = 70. Writing with the stream beneath at 100 and index 10 gives 110.
    return mReadMode ? below - mBufferFill + mBufferIndex : below + mBufferIndex;
}

uint64_t BufferedStream::read(void* buffer, uint64_t numBytes) {
    Stream* stream = openStream("Try to read from a closed BufferedStream");
    if (!mReadMode) {
        // Written bytes first; then back to the logical position, which a seek inside the
        // buffer may have left below the end of the written bytes.
        uint32_t behind = mBufferFill - mBufferIndex;
        // Zeroes both counts, which is why the distance is taken first. With 10 bytes filled and
        // the index moved back to 4, the stream beneath ends up 6 bytes too far and is moved back
        // by 6.
        giveBufferBack();
        if (behind > 0) {
            stream->seek(-static_cast<int64_t>(behind), SORIGIN_CURRENT);
        }
        mReadMode = true;
    }
    if (mBufferSize == 0) {
        return stream->read(buffer, numBytes);
    }
    if (numBytes == 0) {
        return 0;
    }
    unsigned char* to = bytesToFill(buffer);
    uint64_t done = 0;
    while (done < numBytes) {
        // Refills only once the buffered bytes are used up. A short read beneath keeps the loop
        // going; only a read of 0 bytes ends it before numBytes is reached.
        if (mBufferIndex == mBufferFill) {
            mBufferIndex = 0;
            mBufferFill = static_cast<uint32_t>(std::min<uint64_t>(stream->read(mBuffer, mBufferSize), mBufferSize));
            if (mBufferFill == 0) {
                break;
            }
        }
        uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(numBytes - done, mBufferFill - mBufferIndex));
        std::memcpy(to + done, mBuffer + mBufferIndex, count);
        mBufferIndex += count;
        done += count;
    }
    return done;
}

void BufferedStream::write(void const* buffer, uint64_t numBytes) {
    Stream* stream = openStream("Try to write to a closed BufferedStream");
    if (mReadMode) {
        // Moves the stream beneath back over the bytes read ahead but not consumed, so that the
        // written bytes land at the logical position.
        giveBufferBack();
        mReadMode = false;
    }
    if (mBufferSize == 0) {
        stream->write(buffer, numBytes);
        return;
    }
    if (numBytes == 0) {
        return;
    }
    unsigned char const* from = bytesToTake(buffer);
    uint64_t done = 0;
    while (done < numBytes) {
        uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(numBytes - done, mBufferSize - mBufferIndex));
        std::memcpy(mBuffer + mBufferIndex, from + done, count);
        mBufferIndex += count;
        // After a seek back inside the buffer the index may be below the fill: with fill 10 and
        // index 2, writing 3 bytes gives index 5 and the fill stays 10, so the later bytes are
        // kept.
        mBufferFill = std::max(mBufferFill, mBufferIndex);
        done += count;
        // A full buffer goes down at once, so the next round has room for at least one byte.
        if (mBufferIndex == mBufferSize) {
            stream->write(mBuffer, mBufferSize);
            mBufferIndex = 0;
            mBufferFill = 0;
        }
    }
}

uint64_t BufferedStream::seek(int64_t offset, SeekOrigin origin) {
    Stream* stream = openStream("Try to seek in a closed BufferedStream");
    if (origin != SORIGIN_CURRENT && origin != SORIGIN_END && origin != SORIGIN_BEGIN) {
        giveBufferBack();
        stream->seek(offset, origin);  // the stream beneath reports the origin
        return getPosition();
    }
    uint64_t below = stream->getPosition();
    uint64_t bufferStart = mReadMode ? below - mBufferFill : below;
    uint64_t position = bufferStart + mBufferIndex;
    uint64_t base = origin == SORIGIN_CURRENT ? position : origin == SORIGIN_END ? stream->getLength() : 0;
    int64_t fullPos;
    if (__builtin_add_overflow(static_cast<int64_t>(base), offset, &fullPos)) {
        fullPos = INT64_MAX;
    }
    VESK_ASSERT(fullPos >= 0, "Seeked out of the range of the stream, invalid position " << fullPos);

    uint64_t target = static_cast<uint64_t>(fullPos);
    // A target inside the buffered bytes only moves the index. Reading with the stream beneath at
    // 100, 40 bytes filled and index 10, the buffer starts at 60 and the position is 70; a seek by
    // +20 gives target 90 and index 30.
    if (fullPos >= 0 && target >= bufferStart && target - bufferStart < mBufferFill) {
        mBufferIndex = static_cast<uint32_t>(target - bufferStart);
        return target;
    }
    if (mReadMode) {
        // The read-ahead bytes are dropped only once the stream beneath has moved, so that a
        // refused seek leaves everything as it was.
        stream->seek(fullPos, SORIGIN_BEGIN);
        mBufferIndex = 0;
        mBufferFill = 0;
        return getPosition();
    }
    // The written bytes belong at the old position, so they go down before the stream beneath
    // moves.
    giveBufferBack();
    try {
        stream->seek(fullPos, SORIGIN_BEGIN);
    } catch (Exceptions::Exception*) {
        // Refused: back to where the caller was before the written bytes went down.
        try {
            stream->seek(static_cast<int64_t>(position), SORIGIN_BEGIN);
        } catch (Exceptions::Exception* second) {
            // Exceptions are thrown as pointers, so the one not passed on is deleted here; the
            // rethrow below hands the caller the first one.
            delete second;
        }
        throw;
    }
    return getPosition();
}

void BufferedStream::flush() {
    if (mStream == nullptr) {
        return;
    }
    giveBufferBack();
    mStream->flush();
}

void BufferedStream::close() {
    if (mStream == nullptr) {
        return;
    }
    giveBufferBack();
    mStream->close();
    mStream = nullptr;
    mSharedStream.reset();
}

void BufferedStream::clearBuffer() {
    if (mStream != nullptr) {
        giveBufferBack();
    }
}

// Ends the use of the stream beneath without closing it, unlike close; the buffer is still settled
// first.
void BufferedStream::releaseAndClose() {
    if (mStream == nullptr) {
        return;
    }
    giveBufferBack();
    mStream = nullptr;
    mSharedStream.reset();
}

// Needs a non-null mStream. Unread bytes are undone by a relative seek (index 4, fill 10: -6),
// written bytes are passed down up to mBufferFill. If the stream beneath throws, the counts keep
// their values. mReadMode is left for the caller to change.
void BufferedStream::giveBufferBack() {
    if (mReadMode) {
        if (mBufferIndex != mBufferFill) {
            mStream->seek(static_cast<int64_t>(mBufferIndex) - static_cast<int64_t>(mBufferFill), SORIGIN_CURRENT);
        }
    } else if (mBufferFill > 0) {
        mStream->write(mBuffer, mBufferFill);
    }
    mBufferIndex = 0;
    mBufferFill = 0;
}

Stream* BufferedStream::openStream(char const* message) const {
    if (mStream == nullptr) {
        throw new Exceptions::InvalidStateException(message);
    }
    return mStream;
}

}  // namespace IO
}  // namespace Common
}  // namespace VESK
