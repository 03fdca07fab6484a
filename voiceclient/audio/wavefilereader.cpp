/*
 * Finds the audio in a RIFF WAVE file and hands it out in whole blocks. parse() walks the chunks
 * through a read callback, so the same checks serve an open file and a buffer in memory. open()
 * keeps the descriptor and layout only when parsing succeeds, and read() then advances a position
 * within the data that parse() measured.
 */
#include "audio/littleendian.h"
#include "audio/wavefilereader.h"
#include "platform/fileio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace VESK {
namespace VoiceClient {

namespace {

/// The most of a "fmt " chunk that is read: the record with the largest extra part.
constexpr std::size_t MAX_FORMAT_BYTES = WaveFormat::RECORD_BYTES + 0xFFFF;

bool hasId(uint8_t const* at, char const* id) {
    return std::memcmp(at, id, 4) == 0;
}

}  // namespace

WaveFileReader::~WaveFileReader() {
    close();
}

bool WaveFileReader::parse(uint64_t fileSize, ReadAt const& readAt, Layout& out) {
    uint8_t head[12];
    if (fileSize < sizeof head || !readAt(0, head, sizeof head) || !hasId(head, "RIFF") || !hasId(head + 8, "WAVE")) {
        return false;
    }
    // The RIFF size leaves out the 8 bytes of ID and size before it. Bytes of the file beyond this
    // end are ignored.
    uint64_t const riffEnd = 8 + uint64_t(LittleEndian::get32(head + 4));
    if (riffEnd > fileSize || riffEnd < sizeof head) {
        return false;
    }
    bool haveFormat = false;
    Layout layout;
    for (uint64_t offset = sizeof head; offset + 8 <= riffEnd;) {
        uint8_t chunk[8];
        if (!readAt(offset, chunk, sizeof chunk)) {
            return false;
        }
        uint64_t const size = LittleEndian::get32(chunk + 4);
        uint64_t const body = offset + 8;
        // The loop condition ensures body is at most riffEnd, so this subtraction cannot wrap,
        // whatever size the chunk claims.
        if (size > riffEnd - body) {
            return false;
        }
        if (hasId(chunk, "fmt ")) {
            if (size < WaveFormat::PCM_RECORD_BYTES) {
                return false;
            }
            // The cap bounds the allocation when a chunk claims a huge size; its remaining bytes
            // are skipped below.
            std::vector<uint8_t> record(static_cast<std::size_t>(std::min<uint64_t>(size, MAX_FORMAT_BYTES)));
            if (!readAt(body, record.data(), record.size()) ||
                !WaveFormat::fromBytes(record.data(), record.size(), layout.format) || layout.format.blockAlign == 0) {
                return false;
            }
            haveFormat = true;
        } else if (hasId(chunk, "data")) {
            // The block size is needed to trim the data, so the format must already be known.
            if (!haveFormat) {
                return false;
            }
            layout.dataOffset = body;
            // With 4-byte blocks, a data size of 1001 becomes 1000.
            layout.dataBytes = size - size % layout.format.blockAlign;
            out = std::move(layout);
            return true;
        }
        // Odd chunks are followed by a pad byte. A 16-byte format chunk at 12 has its body at 20
        // and leads to 36; a 17-byte one would lead to 38.
        offset = body + size + (size & 1);
    }
    return false;
}

bool WaveFileReader::parse(void const* data, std::size_t size, Layout& out) {
    uint8_t const* bytes = static_cast<uint8_t const*>(data);
    return parse(size,
                 [bytes, size](uint64_t offset, void* buffer, std::size_t len) {
                     // Comparing with size - offset avoids the overflow that offset + len could
                     // suffer.
                     if (offset > size || len > size - offset) {
                         return false;
                     }
                     std::memcpy(buffer, bytes + offset, len);
                     return true;
                 },
                 out);
}

bool WaveFileReader::open(std::string const& path) {
    close();
    int const fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat status;
    Layout layout;
    // Only a regular file is accepted, as parsing relies on st_size for the bounds.
    bool const ok = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                    parse(static_cast<uint64_t>(status.st_size),
                          [fd](uint64_t offset, void* buffer, std::size_t len) {
                              return readAllAt(fd, offset, buffer, len);
                          },
                          layout);
    if (!ok) {
        ::close(fd);
        return false;
    }
    mFd = fd;
    mLayout = std::move(layout);
    mPosition = 0;
    return true;
}

void WaveFileReader::close() {
    if (mFd >= 0) {
        ::close(mFd);
        mFd = -1;
    }
    // Clearing the layout and position together makes getBytesLeft() answer 0 after closing.
    mLayout = Layout();
    mPosition = 0;
}

unsigned WaveFileReader::read(void* buffer, unsigned len) {
    if (mFd < 0) {
        return 0;
    }
    uint64_t const block = mLayout.format.blockAlign;
    uint64_t want = std::min<uint64_t>(len, getBytesLeft());
    // parse() refuses a zero block size, so an open file cannot cause a division by zero. For
    // 65-byte blocks, a request for 1000 bytes becomes 975.
    want -= want % block;
    // A failed read also answers 0 and leaves the position alone, so callers cannot tell it from
    // the end of the data.
    if (want == 0 || !readAllAt(mFd, mLayout.dataOffset + mPosition, buffer, static_cast<std::size_t>(want))) {
        return 0;
    }
    mPosition += want;
    return static_cast<unsigned>(want);
}

}  // namespace VoiceClient
}  // namespace VESK
