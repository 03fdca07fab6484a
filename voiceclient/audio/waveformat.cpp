/*
 * Builds, serialises, parses and compares descriptions of audio formats. toBytes() and fromBytes()
 * use the same little-endian field offsets, so a record written by one can be read by the other.
 * PCM records stop after the common fields; other formats add a 16-bit length and that many extra
 * bytes. The WAV reader and writer use these records for their format chunks.
 */
#include "audio/littleendian.h"
#include "audio/waveformat.h"

#include <algorithm>

namespace VESK {
namespace VoiceClient {

// Derives the block size and byte rate from the arguments without checking their range. Bits round
// up to whole bytes: 8000 Hz, 16 bits and 1 channel give blocks of 2 bytes and 16000 bytes per
// second.
WaveFormat WaveFormat::pcm(uint32_t rate, uint16_t bits, uint16_t channels) {
    WaveFormat format;
    format.formatTag = TAG_PCM;
    format.channels = channels;
    format.samplesPerSec = rate;
    format.bitsPerSample = bits;
    format.blockAlign = static_cast<uint16_t>(channels * ((bits + 7) / 8));
    format.avgBytesPerSec = rate * format.blockAlign;
    return format;
}

WaveFormat WaveFormat::gsm610() {
    WaveFormat format;
    format.formatTag = TAG_GSM610;
    format.channels = 1;
    format.samplesPerSec = 8000;
    // A 65-byte block holds 320 samples, so 8000 / 320 = 25 blocks a second make 25 * 65 = 1625
    // bytes.
    format.avgBytesPerSec = 1625;
    format.blockAlign = 65;
    format.bitsPerSample = 0;
    // The samples per block, low byte first: 320 is stored as 64, 1.
    format.extra = {320 & 0xFF, 320 >> 8};
    return format;
}

bool WaveFormat::isSupportedPcm(uint32_t rate, uint32_t bits, uint32_t channels) {
    return rate >= MIN_RATE && rate <= MAX_RATE && (bits == 8 || bits == 16) && (channels == 1 || channels == 2);
}

std::vector<uint8_t> WaveFormat::toBytes() const {
    // Any extra bytes held by a PCM format are left out, which keeps its record at the fixed size
    // the WAV header has room for.
    std::vector<uint8_t> bytes(isPcm() ? PCM_RECORD_BYTES : RECORD_BYTES + extra.size());
    LittleEndian::put16(&bytes[0], formatTag);
    LittleEndian::put16(&bytes[2], channels);
    LittleEndian::put32(&bytes[4], samplesPerSec);
    LittleEndian::put32(&bytes[8], avgBytesPerSec);
    LittleEndian::put16(&bytes[12], blockAlign);
    LittleEndian::put16(&bytes[14], bitsPerSample);
    if (!isPcm()) {
        LittleEndian::put16(&bytes[16], static_cast<uint16_t>(extra.size()));
        std::copy(extra.begin(), extra.end(), bytes.begin() + RECORD_BYTES);
    }
    return bytes;
}

bool WaveFormat::fromBytes(void const* data, std::size_t len, WaveFormat& out) {
    uint8_t const* bytes = static_cast<uint8_t const*>(data);
    if (bytes == nullptr || len < PCM_RECORD_BYTES) {
        return false;
    }
    WaveFormat format;
    format.formatTag = LittleEndian::get16(&bytes[0]);
    format.channels = LittleEndian::get16(&bytes[2]);
    format.samplesPerSec = LittleEndian::get32(&bytes[4]);
    format.avgBytesPerSec = LittleEndian::get32(&bytes[8]);
    format.blockAlign = LittleEndian::get16(&bytes[12]);
    format.bitsPerSample = LittleEndian::get16(&bytes[14]);
    // PCM input may be longer than the common fields; the rest is ignored and extra stays empty,
    // so such a record can still equal one made by pcm().
    if (!format.isPcm()) {
        if (len < RECORD_BYTES) {
            return false;
        }
        std::size_t const extraSize = LittleEndian::get16(&bytes[16]);
        // The length field comes from the input, so it is checked against the bytes present before
        // copying. Bytes beyond the declared extra part are ignored.
        if (len - RECORD_BYTES < extraSize) {
            return false;
        }
        format.extra.assign(bytes + RECORD_BYTES, bytes + RECORD_BYTES + extraSize);
    }
    // Assigned only after every check, so a failed parse leaves the caller's format unchanged.
    out = std::move(format);
    return true;
}

std::string WaveFormat::describe() const {
    std::string const name = formatTag == TAG_PCM      ? "PCM"
                             : formatTag == TAG_GSM610 ? "GSM 6.10"
                                                       : "format " + std::to_string(formatTag);
    std::string text = name + " " + std::to_string(samplesPerSec) + " Hz";
    // Zero bits means no fixed sample size, so gsm610() reads "GSM 6.10 8000 Hz, mono", while
    // 16-bit PCM reads "PCM 8000 Hz, 16 bit, mono".
    if (bitsPerSample != 0) {
        text += ", " + std::to_string(bitsPerSample) + " bit";
    }
    return text + (channels == 1 ? ", mono" : channels == 2 ? ", stereo" : ", " + std::to_string(channels) + " channels");
}

// Derived fields count too: two formats with the same rate, bits and channels differ if their byte
// rates do, and FileAudioBackend::openCapture() then refuses the file.
bool WaveFormat::operator==(WaveFormat const& other) const {
    return formatTag == other.formatTag && channels == other.channels && samplesPerSec == other.samplesPerSec &&
           avgBytesPerSec == other.avgBytesPerSec && blockAlign == other.blockAlign &&
           bitsPerSample == other.bitsPerSample && extra == other.extra;
}

}  // namespace VoiceClient
}  // namespace VESK
