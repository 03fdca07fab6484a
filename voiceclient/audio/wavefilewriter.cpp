/*
 * Writes a WAV file whose length is unknown until the end. create() puts down a header with a data
 * size of zero, append() adds audio and counts it, and close() pads the data and overwrites the
 * two size fields. One descriptor and one byte count carry the state between these calls.
 */
#include "audio/littleendian.h"
#include "audio/wavefilewriter.h"
#include "platform/fileio.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace VESK {
namespace VoiceClient {

namespace {

/// The 44-byte header of `format` with `dataBytes` of audio.
void makeHeader(WaveFormat const& format, uint32_t dataBytes, uint8_t* header) {
    std::memcpy(header, "RIFF", 4);
    // Five data bytes give 36 + 5 + 1 = 42: the pad counts here but not in the data size, which
    // stays 5.
    LittleEndian::put32(header + 4, WaveFileWriter::HEADER_BYTES - 8 + dataBytes + (dataBytes & 1));
    std::memcpy(header + 8, "WAVEfmt ", 8);
    LittleEndian::put32(header + 16, WaveFormat::PCM_RECORD_BYTES);
    std::vector<uint8_t> const record = format.toBytes();
    std::memcpy(header + 20, record.data(), WaveFormat::PCM_RECORD_BYTES);
    std::memcpy(header + 36, "data", 4);
    LittleEndian::put32(header + 40, dataBytes);
}

}  // namespace

WaveFileWriter::~WaveFileWriter() {
    close();
}

bool WaveFileWriter::create(std::string const& path, WaveFormat const& format) {
    close();
    if (!format.isPcm()) {
        return false;
    }
    int const fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    uint8_t header[HEADER_BYTES];
    makeHeader(format, 0, header);
    if (!writeAll(fd, header, sizeof header)) {
        ::close(fd);
        return false;
    }
    mFd = fd;
    mFailed = false;
    mDataBytes = 0;
    return true;
}

bool WaveFileWriter::append(void const* data, uint32_t len) {
    // The sum is 64-bit and cannot wrap. Refusal for length does not set mFailed, so a shorter
    // append may still fit.
    if (mFd < 0 || mFailed || mDataBytes + len > MAX_DATA_BYTES) {
        return false;
    }
    if (!writeAll(mFd, data, len)) {
        // Part of the data may have reached the file, so further audio could no longer be placed
        // reliably after the counted bytes.
        mFailed = true;
        return false;
    }
    mDataBytes += len;
    return true;
}

bool WaveFileWriter::close() {
    if (mFd < 0) {
        return false;
    }
    uint32_t const dataBytes = static_cast<uint32_t>(mDataBytes);
    uint8_t sizes[4];
    bool ok = true;
    if (dataBytes & 1) {
        uint8_t const pad = 0;
        ok = ::lseek(mFd, 0, SEEK_END) >= 0 && writeAll(mFd, &pad, 1);
    }
    LittleEndian::put32(sizes, HEADER_BYTES - 8 + dataBytes + (dataBytes & 1));
    // Offsets 4 and 40 are the size fields laid out by makeHeader().
    ok = ok && ::pwrite(mFd, sizes, 4, 4) == 4;
    LittleEndian::put32(sizes, dataBytes);
    ok = ok && ::pwrite(mFd, sizes, 4, 40) == 4;
    // The close call stands first so that the descriptor is released even when an earlier step
    // failed.
    ok = ::close(mFd) == 0 && ok;
    mFd = -1;
    return ok;
}

}  // namespace VoiceClient
}  // namespace VESK
