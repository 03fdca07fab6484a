#ifndef VESK_TESTS_SUPPORT_TESTSTREAMS_H
#define VESK_TESTS_SUPPORT_TESTSTREAMS_H

#include <vesk/common/io/stream.h>
#include <vesk/common/memory/memorystream.h>

#include <cstdint>
#include <string>
#include <vector>

namespace VeskTest {

typedef std::vector<uint8_t> Bytes;

/// The whole content of `stream`; its position is left at the end.
inline Bytes bytesOf(VESK::Common::IO::Stream& stream) {
    Bytes bytes(stream.getLength());
    stream.seek(0, VESK::Common::IO::Stream::SORIGIN_BEGIN);
    bytes.resize(stream.read(bytes.data(), bytes.size()));
    return bytes;
}

/// Replaces the content of `stream` by `bytes` and puts the position at 0.
inline void setBytes(VESK::Common::Memory::MemoryStream& stream, Bytes const& bytes) {
    stream.open();
    stream.write(bytes.data(), bytes.size());
    stream.seek(0, VESK::Common::IO::Stream::SORIGIN_BEGIN);
}

/// The bytes of a text.
inline Bytes bytesOf(std::string const& text) { return Bytes(text.begin(), text.end()); }

/// The bytes written as hexadecimal digit pairs; spaces are ignored ("12 01 0300").
inline Bytes hexBytes(std::string const& digits) {
    std::string packed;
    for (char c : digits) {
        if (c != ' ') {
            packed += c;
        }
    }
    Bytes bytes;
    for (size_t i = 0; i + 1 < packed.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoul(packed.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

/// `bytes` as upper-case hexadecimal digit pairs separated by spaces ("0B 00 00 00 03"), the
/// form hexBytes reads.
inline std::string hexText(Bytes const& bytes) {
    static char const digits[] = "0123456789ABCDEF";
    std::string text;
    for (uint8_t b : bytes) {
        if (!text.empty()) {
            text += ' ';
        }
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

/// Passes everything to a memory stream of its own but answers the three abilities as it
/// was told: a stream that cannot write, read or seek.
class RestrictedStream : public VESK::Common::IO::Stream {
public:
    RestrictedStream(bool canRead, bool canWrite, bool canSeek)
        : mInner("restricted", 64), mCanRead(canRead), mCanWrite(canWrite), mCanSeek(canSeek) {}

    VESK::Common::Memory::MemoryStream& inner() { return mInner; }

    bool canRead() const override { return mCanRead; }
    bool canWrite() const override { return mCanWrite; }
    bool canSeek() const override { return mCanSeek; }
    bool isClosed() const override { return mInner.isClosed(); }
    uint64_t getLength() const override { return mInner.getLength(); }
    uint64_t getPosition() const override { return mInner.getPosition(); }
    VESK::Common::BasicString<char> const& getName() const override { return mInner.getName(); }
    uint64_t read(void* buffer, uint64_t numBytes) override { return mInner.read(buffer, numBytes); }
    void write(void const* buffer, uint64_t numBytes) override { mInner.write(buffer, numBytes); }
    uint64_t seek(int64_t offset, SeekOrigin origin) override { return mInner.seek(offset, origin); }
    void flush() override {}
    void close() override { mInner.close(); }

private:
    VESK::Common::Memory::MemoryStream mInner;
    bool mCanRead;
    bool mCanWrite;
    bool mCanSeek;
};

}  // namespace VeskTest

#endif
