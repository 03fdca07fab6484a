/*
 * Copies bytes between two streams in either direction through a temporary buffer, and checks raw
 * buffer pointers for null. The counted copies start at the source's current position, compare the
 * request with what is left there, and hand over to one shared chunk loop. The copies without a
 * count rewind the source first and then ask for its whole length. The buffer comes from the
 * allocator of the stream the method is called on, whichever side that stream is on.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/common/io/stream.h>
#include <vesk/common/memory/checkednew.h>

namespace VESK {
namespace Common {
namespace IO {

namespace {

constexpr uint64_t STREAM_COPY_BUFFER = Stream::STREAM_COPY_BUFFER;

// The copy buffer, given back however the copy ends.
class CopyBuffer {
public:
    explicit CopyBuffer(SharedPtr<Memory::Allocator> allocator)
        : mAllocator(allocator),
          mBytes(static_cast<unsigned char*>(Memory::checkedAlloc(mAllocator, Stream::STREAM_COPY_BUFFER))) {}
    ~CopyBuffer() { mAllocator->free(mBytes); }
    // A copy would free the same block a second time in its destructor.
    CopyBuffer(CopyBuffer const&) = delete;
    CopyBuffer& operator=(CopyBuffer const&) = delete;
    unsigned char* get() const { return mBytes; }

private:
    // Declared before mBytes because members are initialised in declaration order and the
    // allocation uses this pointer. Holding the reference also keeps the allocator alive until the
    // block is freed.
    SharedPtr<Memory::Allocator> mAllocator;
    unsigned char* mBytes;
};

// Bytes from the position to the end; 0 for a stream whose position lies beyond its length
// (a buffered stream with written bytes still waiting in its buffer).
uint64_t bytesLeft(uint64_t length, uint64_t position) {
    // With length 10 and position 14 the plain unsigned difference would wrap to a huge number,
    // and the callers' check for enough bytes would pass.
    return position < length ? length - position : 0;
}

// Moves `numBytes` from `from` to `to` chunk by chunk. A short read writes what arrived and
// ends the copy: a failed source must not become garbage in the destination.
void copyChunks(Stream* from, Stream* to, uint64_t numBytes, SharedPtr<Memory::Allocator> const& bufferOwner,
                bool ownStreamIsSource) {
    CopyBuffer buffer(bufferOwner);
    uint64_t remaining = numBytes;
    // The comparison is strict, so the last chunk, even a full one, is left to the code after the
    // loop. Two buffers plus 5 bytes take two rounds and a final 5; exactly two buffers take one
    // round and a final full chunk. A count of 0 goes straight to an empty read and write.
    while (remaining > STREAM_COPY_BUFFER) {
        uint64_t bytesDone = from->read(buffer.get(), STREAM_COPY_BUFFER);
        // The flag only selects the assertion text; the copying is the same in both directions.
        if (ownStreamIsSource) {
            VESK_ASSERT(bytesDone == STREAM_COPY_BUFFER, "Error reading bytes from own stream");
        } else {
            VESK_ASSERT(bytesDone == STREAM_COPY_BUFFER, "Error reading bytes from source stream");
        }
        if (bytesDone != STREAM_COPY_BUFFER) {
            // The cap keeps the write inside the buffer even if the source reports more bytes than
            // it was asked for.
            to->write(buffer.get(), bytesDone < STREAM_COPY_BUFFER ? bytesDone : STREAM_COPY_BUFFER);
            return;
        }
        to->write(buffer.get(), STREAM_COPY_BUFFER);
        remaining -= STREAM_COPY_BUFFER;
    }
    uint64_t bytesDone = from->read(buffer.get(), remaining);
    if (ownStreamIsSource) {
        uint64_t bytesToRead = remaining;
        VESK_ASSERT(bytesDone == bytesToRead, "Error reading bytes from own stream");
    } else {
        uint64_t bytesToWrite = remaining;
        VESK_ASSERT(bytesDone == bytesToWrite, "Error reading bytes from source stream");
    }
    to->write(buffer.get(), bytesDone < remaining ? bytesDone : remaining);
}

}  // namespace

Stream::Stream() = default;
Stream::~Stream() = default;

SharedPtr<Memory::Allocator> Stream::getBufferAllocator() const { return getAllocatorOrTemp(); }

unsigned char* Stream::bytesToFill(void* buffer) {
    if (buffer == nullptr) {
        // The exception is thrown as a pointer, so a handler has to catch the pointer type.
        throw new Exceptions::ArgumentNullException("buffer", "Try to read into a null buffer");
    }
    return static_cast<unsigned char*>(buffer);
}

unsigned char const* Stream::bytesToTake(void const* buffer) {
    if (buffer == nullptr) {
        throw new Exceptions::ArgumentNullException("buffer", "Try to write from a null buffer");
    }
    return static_cast<unsigned char const*>(buffer);
}

void Stream::writeFromStream(Stream* source, uint64_t numBytes) {
    uint64_t length = source->getLength();
    uint64_t position = source->getPosition();
    uint64_t bytesAvailable = bytesLeft(length, position);
    // A shortage is only asserted here. If execution continues, the copy still runs and ends at
    // the first short read.
    VESK_ASSERT(bytesAvailable >= numBytes, "Tried to read more bytes (" << numBytes
                                                << ") out of source stream than left from pos (" << position
                                                << ") to end (" << length << ")");
    copyChunks(source, this, numBytes, getBufferAllocator(), false);
}

void Stream::writeFromStream(Stream* source) {
    // Rewinding makes the full length available to the counted overload. The source's earlier
    // position is not restored.
    source->seek(0, SORIGIN_BEGIN);
    writeFromStream(source, source->getLength());
}

void Stream::readToStream(Stream* destination, uint64_t numBytes) {
    uint64_t length = getLength();
    uint64_t position = getPosition();
    uint64_t bytesAvailable = bytesLeft(length, position);
    VESK_ASSERT(bytesAvailable >= numBytes, "Tried to write more bytes (" << numBytes
                                                << ") to destination stream than left from own pos (" << position
                                                << ") to own end (" << length << ")");
    copyChunks(this, destination, numBytes, getBufferAllocator(), true);
}

void Stream::readToStream(Stream* destination) {
    // This stream's own position is moved and not put back afterwards.
    seek(0, SORIGIN_BEGIN);
    readToStream(destination, getLength());
}

}  // namespace IO
}  // namespace Common
}  // namespace VESK
