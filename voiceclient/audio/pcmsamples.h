#ifndef VESK_VOICECLIENT_AUDIO_PCMSAMPLES_H
#define VESK_VOICECLIENT_AUDIO_PCMSAMPLES_H

#include "audio/waveformat.h"

#include <cstdint>

namespace VESK {
namespace VoiceClient {

/// Visits every sample of the PCM chunk at `data` (`len` bytes, partial frames ignored) in
/// 16-bit units (8-bit samples are unsigned around 128, scaled by 256), with its channel:
/// `visit(channel, value)`. Returns the frames visited.
template <typename Visit>
unsigned forEachSample(void const* data, unsigned len, WaveFormat const& format, Visit visit) {
    unsigned const channels = format.channels;
    unsigned const bytesPerSample = format.bitsPerSample == 8 ? 1 : 2;
    if (channels == 0 || data == nullptr) {
        return 0;
    }
    unsigned const frames = len / (channels * bytesPerSample);
    uint8_t const* bytes = static_cast<uint8_t const*>(data);
    for (unsigned i = 0; i < frames * channels; ++i) {
        int32_t const value = bytesPerSample == 1 ? (int32_t(bytes[i]) - 128) * 256
                                                  : int32_t(int16_t(bytes[2 * i] | bytes[2 * i + 1] << 8));
        visit(i % channels, value);
    }
    return frames;
}

}  // namespace VoiceClient
}  // namespace VESK

#endif
