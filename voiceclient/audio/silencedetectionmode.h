#ifndef VESK_VOICECLIENT_AUDIO_SILENCEDETECTIONMODE_H
#define VESK_VOICECLIENT_AUDIO_SILENCEDETECTIONMODE_H

namespace VESK {
namespace VoiceClient {

/// How a wave-in pipe decides which captured chunks to pass on (see TunavclWaveInDevice).
enum SilenceDetectionMode {
    unasdm_none = 0,  ///< every chunk passes
    unasdm_VC = 1,    ///< by volume: `minVolumeLevel`, held for `minActiveTime`
    unasdm_DSP = 2,   ///< by DspSilenceDetector
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
