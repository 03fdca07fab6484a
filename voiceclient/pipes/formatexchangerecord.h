#ifndef VESK_VOICECLIENT_PIPES_FORMATEXCHANGERECORD_H
#define VESK_VOICECLIENT_PIPES_FORMATEXCHANGERECORD_H

#include "api.h"
#include "codecs/acmdrivermode.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace VESK {
namespace VoiceClient {

/// The stream format that a wave pipe sends to its consumers (and an IP stream to its peer),
/// little-endian, written byte by byte:
///
///     offset  width  field
///      0      4      format tag (in plug-in mode: the plug-in codec's index)
///      4      4      sampling rate in Hz
///      8      4      bits per sample
///     12      4      channels
///     16      4      0
///     20      1      driver mode (AcmDriverMode)          } codec pipes only:
///     21      3      0                                    } the 154-byte form
///     24    130      driver library, at most 129 bytes and a zero
///
/// Wave-in and wave-out pipes send the first SHORT_BYTES, codecs all FULL_BYTES.
/// Threads: a plain value.
struct TOLVARVOICE_API FormatExchangeRecord {
    static constexpr std::size_t SHORT_BYTES = 20;
    static constexpr std::size_t FULL_BYTES = 154;
    /// Offset of the driver-mode byte.
    static constexpr std::size_t DRIVER_MODE_OFFSET = 20;
    /// Offset and room of the driver library's text, its zero included.
    static constexpr std::size_t LIBRARY_OFFSET = 24;
    static constexpr std::size_t LIBRARY_ROOM = 130;

    uint32_t formatTag = 1;
    uint32_t samplesPerSec = 0;
    uint32_t bitsPerSample = 0;
    uint32_t numChannels = 0;
    /// Present when the record had FULL_BYTES; 0 (unacdm_acm) in a short record.
    uint8_t driverMode = 0;
    /// At most LIBRARY_ROOM - 1 bytes; longer names are cut when written.
    std::string driverLibrary;
    /// Whether the record was (or is to be written as) the 154-byte form.
    bool full = false;

    /// The record: SHORT_BYTES, or FULL_BYTES when `full`.
    std::vector<uint8_t> toBytes() const;
    /// Reads `len` bytes at `data` into `out`: the first 20 always, the driver mode and library
    /// when `len` is at least FULL_BYTES (the library up to its zero, within its room). Returns
    /// false, `out` unchanged, for fewer than SHORT_BYTES. The values are not checked.
    static bool fromBytes(void const* data, std::size_t len, FormatExchangeRecord& out);
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
