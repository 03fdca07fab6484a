#ifndef VESK_VOICECLIENT_PIPES_TUNAVCLWAVEINDEVICE_H
#define VESK_VOICECLIENT_PIPES_TUNAVCLWAVEINDEVICE_H

#include "api.h"
#include "pipes/unavclinoutwavepipe.h"
#include "platform/eventslot.h"

#include <functional>

namespace VESK {
namespace VoiceClient {

/// Silence detection let chunks pass (`passThrough` true) or stopped passing them.
using unavclWaveThresholdEvent = std::function<void(unavclInOutPipe* sender, bool passThrough)>;

/// Captures speech from a capture device of the current AudioBackend (`deviceId`) in the pipe's
/// PCM format, one chunk per 1 / getAudioChunksPerSecond() second, and distributes the chunks
/// that pass silence detection. A format provider: it sends its 20-byte record.
///
///     TunavclWaveInDevice microphone;
///     microphone.setPcmSamplesPerSec(8000); microphone.setPcmBitsPerSample(16);
///     microphone.setPcmNumChannels(1);
///     microphone.setSilenceDetectionMode(unasdm_VC);     // volume calculation goes on too
///     microphone.setMinVolumeLevel(1000); microphone.setMinActiveTime(80);
///     microphone.addConsumer(&encoder);
///     microphone.setActive(true);
///
/// Silence detection (audio time, not the clock, counts):
/// - unasdm_none: every chunk passes.
/// - unasdm_VC: a chunk passes when its volume (the larger channel's, see getVolume()) reaches
///   `minVolumeLevel`, and so do the chunks after it until `minActiveTime` ms of audio have
///   passed (80 ms with 40 ms chunks: two more).
/// - unasdm_DSP: DspSilenceDetector decides.
/// `onThreshold` is raised on the capture thread whenever the decision changes; detection starts
/// as "not passing" at each open. With `enableDataProcessing` off every captured chunk is
/// dropped.
class TOLVARVOICE_API TunavclWaveInDevice : public unavclInOutWavePipe {
public:
    TunavclWaveInDevice();
    ~TunavclWaveInDevice() override;

    int getMinVolumeLevel();
    /// Volume (0..32767) that a chunk must reach to pass in unasdm_VC mode; 0 by default.
    void setMinVolumeLevel(int value);
    unsigned getMinActiveTime();
    /// Milliseconds of audio that pass after a loud chunk in unasdm_VC mode; 0 by default.
    void setMinActiveTime(unsigned value);
    unavclWaveThresholdEvent getOnThreshold() const { return mOnThreshold.value(); }
    void setOnThreshold(unavclWaveThresholdEvent handler) { mOnThreshold.set(std::move(handler)); }

protected:
    std::shared_ptr<WaveDevice> newDevice() override;
    void configureDevice(WaveDevice& device) override;

private:
    std::mutex mLock;
    int mMinVolumeLevel = 0;      ///< guarded by mLock
    unsigned mMinActiveTime = 0;  ///< guarded by mLock
    EventSlot<unavclWaveThresholdEvent> mOnThreshold;
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
