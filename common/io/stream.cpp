#include <vesk/common/debug/assert.h>
#include <vesk/common/exceptions/exception.h>
#include <vesk/common/io/stream.h>
#include <vesk/common/library.h>

namespace VESK {
namespace Common {
namespace IO {

namespace {

constexpr uint64_t STREAM_COPY_BUFFER = Stream::STREAM_COPY_BUFFER;

// The copy buffer: from the allocator that made the stream, or the temporary allocator for
// a stream that was not made by `new` (one on the stack).
class CopyBuffer {
public:
    explicit CopyBuffer(Memory::Allocator* owner)
        : mAllocator(owner != nullptr ? owner : Library::getTempAlloc().get()),
          mBytes(static_cast<unsigned char*>(mAllocator->alloc(Stream::STREAM_COPY_BUFFER))) {}
    ~CopyBuffer() { mAllocator->free(mBytes); }
    CopyBuffer(CopyBuffer const&) = delete;
    CopyBuffer& operator=(CopyBuffer const&) = delete;
    unsigned char* get() const { return mBytes; }

private:
    Memory::Allocator* mAllocator;
    unsigned char* mBytes;
};

// Moves `numBytes` from `from` to `to` chunk by chunk. A short read writes what arrived and
// ends the copy: a failed source must not become garbage in the destination.
void copyChunks(Stream* from, Stream* to, uint64_t numBytes, Memory::Allocator* bufferOwner, bool ownStreamIsSource) {
    CopyBuffer buffer(bufferOwner);
    if (buffer.get() == nullptr) {
        return;
    }
    uint64_t remaining = numBytes;
    while (remaining > Stream::STREAM_COPY_BUFFER) {
        uint64_t bytesDone = from->read(buffer.get(), Stream::STREAM_COPY_BUFFER);
        if (ownStreamIsSource) {
            VESK_ASSERT(bytesDone == STREAM_COPY_BUFFER, "Error reading bytes from own stream");
        } else {
            VESK_ASSERT(bytesDone == STREAM_COPY_BUFFER, "Error reading bytes from source stream");
        }
        to->write(buffer.get(), bytesDone);
        if (bytesDone != Stream::STREAM_COPY_BUFFER) {
            return;
        }
        remaining -= Stream::STREAM_COPY_BUFFER;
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

void Stream::writeFromStream(Stream* source, uint64_t numBytes) {
    uint64_t length = source->getLength();
    uint64_t position = source->getPosition();
    uint64_t bytesAvailable = length - position;
    VESK_ASSERT(bytesAvailable >= numBytes, "Tried to read more bytes (" << numBytes
                                                << ") out of source stream than left from pos (" << position
                                                << ") to end (" << length << ")");
    copyChunks(source, this, numBytes, getAllocator(), false);
}

void Stream::writeFromStream(Stream* source) {
    source->seek(0, SORIGIN_BEGIN);
    writeFromStream(source, source->getLength());
}

void Stream::readToStream(Stream* destination, uint64_t numBytes) {
    uint64_t length = getLength();
    uint64_t position = getPosition();
    uint64_t bytesAvailable = length - position;
    VESK_ASSERT(bytesAvailable >= numBytes, "Tried to write more bytes (" << numBytes
                                                << ") to destination stream than left from own pos (" << position
                                                << ") to own end (" << length << ")");
    copyChunks(this, destination, numBytes, getAllocator(), true);
}

void Stream::readToStream(Stream* destination) {
    seek(0, SORIGIN_BEGIN);
    readToStream(destination, getLength());
}

}  // namespace IO
}  // namespace Common
}  // namespace VESK
