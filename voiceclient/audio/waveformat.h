#ifndef VESK_VOICECLIENT_AUDIO_WAVEFORMAT_H
#define VESK_VOICECLIENT_AUDIO_WAVEFORMAT_H

#include "api.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace VESK {
namespace VoiceClient {

/// The wave format record of the audio system, as WAV files and format settings store it
/// (little-endian, written byte by byte):
///
///     offset  width  field
///      0      2      formatTag        1 PCM, 49 GSM 6.10, ...
///      2      2      channels
///      4      4      samplesPerSec    Hz
///      8      4      avgBytesPerSec
///     12      2      blockAlign       bytes of one block (a PCM sample of every channel)
///     14      2      bitsPerSample    0 when not meaningful (GSM)
///     16      2      extraSize        bytes of `extra` (absent for PCM)
///     18      ...    extra
///
/// The GSM 6.10 format is 49, 1, 8000, 1625, 65, 0, extra 2 bytes: 320 (samples per block).
/// Threads: a plain value.
struct TOLVARVOICE_API WaveFormat {
    /// Tag of linear PCM.
    static constexpr uint16_t TAG_PCM = 1;
    /// Tag of GSM 6.10 in WAV49 blocks.
    static constexpr uint16_t TAG_GSM610 = 49;
    /// Size of a PCM record (no extraSize field).
    static constexpr std::size_t PCM_RECORD_BYTES = 16;
    /// Size of a record's fixed part with its extraSize field.
    static constexpr std::size_t RECORD_BYTES = 18;
    /// Rates, bits and channels that the voice client accepts for PCM.
    static constexpr uint32_t MIN_RATE = 1000;
    static constexpr uint32_t MAX_RATE = 192000;

    uint16_t formatTag = TAG_PCM;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    std::vector<uint8_t> extra;

    /// PCM at `rate` Hz, `bits` per sample, `channels`, with block alignment and byte rate
    /// derived. The values are not checked (see isSupportedPcm()).
    static WaveFormat pcm(uint32_t rate, uint16_t bits, uint16_t channels);
    /// The GSM 6.10 format (8000 Hz mono, 65-byte blocks of 320 samples).
    static WaveFormat gsm610();
    /// Whether a PCM stream of `rate` Hz (MIN_RATE..MAX_RATE), `bits` (8 or 16) and
    /// `channels` (1 or 2) is one the voice client handles.
    static bool isSupportedPcm(uint32_t rate, uint32_t bits, uint32_t channels);

    bool isPcm() const { return formatTag == TAG_PCM; }
    /// The record: 16 bytes for PCM, 18 + extra otherwise.
    std::vector<uint8_t> toBytes() const;
    /// Reads a record from `len` bytes at `data` into `out`. A PCM record needs 16 bytes (more
    /// are ignored); any other needs 18 plus its extraSize. Returns false, `out` unchanged, when
    /// the bytes are too few. The values are not checked.
    static bool fromBytes(void const* data, std::size_t len, WaveFormat& out);
    /// A short text such as "PCM 8000 Hz, 16 bit, mono" for lists and messages.
    std::string describe() const;

    bool operator==(WaveFormat const& other) const;
    bool operator!=(WaveFormat const& other) const { return !(*this == other); }
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
