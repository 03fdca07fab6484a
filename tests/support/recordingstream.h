#ifndef VESK_TESTS_SUPPORT_RECORDINGSTREAM_H
#define VESK_TESTS_SUPPORT_RECORDINGSTREAM_H

#include <vesk/common/memory/memorystream.h>

#include <cstdint>
#include <string>
#include <vector>

namespace VeskTest {

/// A memory stream that records the counts asked of read and write and the seeks made on
/// it, and can be told to deliver no more than a given number of bytes in total.
class RecordingStream : public VESK::Common::Memory::MemoryStream {
public:
    /// Starts with `size` bytes of a known pattern (patternByte), at position 0.
    explicit RecordingStream(uint64_t size = 0) : MemoryStream("recording", 4096) {
        std::vector<unsigned char> bytes(size);
        for (uint64_t i = 0; i < size; ++i) {
            bytes[i] = patternByte(i);
        }
        MemoryStream::write(bytes.data(), size);
        MemoryStream::seek(0, SORIGIN_BEGIN);
    }

    static unsigned char patternByte(uint64_t i) { return static_cast<unsigned char>(i * 7 + i / 251); }

    uint64_t read(void* buffer, uint64_t numBytes) override {
        reads.push_back(numBytes);
        uint64_t allowed = numBytes < readLimit ? numBytes : readLimit;
        uint64_t done = MemoryStream::read(buffer, allowed);
        readLimit -= done;
        return done;
    }
    void write(void const* buffer, uint64_t numBytes) override {
        writes.push_back(numBytes);
        MemoryStream::write(buffer, numBytes);
    }
    uint64_t seek(int64_t offset, SeekOrigin origin) override {
        seeks.push_back(offset);
        return MemoryStream::seek(offset, origin);
    }

    /// All bytes, read without recording; the position moves to the end.
    std::string content() {
        std::string bytes(getLength(), '\0');
        MemoryStream::seek(0, SORIGIN_BEGIN);
        bytes.resize(MemoryStream::read(&bytes[0], bytes.size()));
        return bytes;
    }

    std::vector<uint64_t> reads;
    std::vector<uint64_t> writes;
    std::vector<int64_t> seeks;
    uint64_t readLimit = UINT64_MAX;
};

/// The pattern bytes [from, from + count) that a RecordingStream starts with.
inline std::string patternBytes(uint64_t from, uint64_t count) {
    std::string bytes;
    for (uint64_t i = from; i < from + count; ++i) {
        bytes += static_cast<char>(RecordingStream::patternByte(i));
    }
    return bytes;
}

/// Reads up to `count` bytes of `stream` into a string.
inline std::string readString(VESK::Common::IO::Stream& stream, uint64_t count) {
    std::string bytes(count, '\0');
    bytes.resize(stream.read(&bytes[0], count));
    return bytes;
}

}  // namespace VeskTest

#endif
