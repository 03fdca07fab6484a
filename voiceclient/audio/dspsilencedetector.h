#ifndef VESK_VOICECLIENT_AUDIO_DSPSILENCEDETECTOR_H
#define VESK_VOICECLIENT_AUDIO_DSPSILENCEDETECTOR_H

#include "api.h"
#include "audio/waveformat.h"

#include <cstdint>

namespace VESK {
namespace VoiceClient {

/// Tells speech from background noise in captured PCM, chunk by chunk (the unasdm_DSP mode of
/// a wave-in pipe). It measures each chunk's energy (the mean square of its samples in 16-bit
/// units, all channels together) against a noise floor that learns the background:
///
/// - The floor starts at the first chunk's energy. A quieter chunk lowers it to that chunk's
///   energy at once; a louder one raises it slowly, doubling it per FLOOR_DOUBLING_MS of audio
///   at most (so steady noise is learnt within seconds, while a word is too short to be).
/// - A chunk is speech when its energy is at least SPEECH_RATIO times the floor (6 dB above
///   it) and at least MIN_SPEECH_ENERGY (an RMS of 100, below which nothing is speech).
/// - A chunk passes when it is speech or follows speech by less than HANGOVER_MS of audio, so
///   the ends of words and short pauses are kept.
///
/// Time is audio time (samples), never a clock, so the result for given audio is exact.
/// Threads: one thread at a time.
class TOLVARVOICE_API DspSilenceDetector {
public:
    static constexpr double SPEECH_RATIO = 4.0;
    static constexpr double MIN_SPEECH_ENERGY = 100.0 * 100.0;
    static constexpr unsigned FLOOR_DOUBLING_MS = 1000;
    static constexpr unsigned HANGOVER_MS = 200;

    DspSilenceDetector() = default;

    /// Forgets the floor and the hangover: the next chunk starts anew.
    void reset();
    /// Judges the chunk of `len` bytes at `data` in `format` (8- or 16-bit PCM; partial
    /// samples ignored). Returns true when it passes. An empty chunk does not pass.
    bool process(void const* data, unsigned len, WaveFormat const& format);
    /// The current noise floor (energy); 0 before the first chunk.
    double getNoiseFloor() const { return mFloor; }

private:
    bool mStarted = false;
    double mFloor = 0;
    uint64_t mHangoverSamples = 0;  ///< frames still passing after the last speech
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
