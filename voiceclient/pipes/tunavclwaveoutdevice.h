#ifndef VESK_VOICECLIENT_PIPES_TUNAVCLWAVEOUTDEVICE_H
#define VESK_VOICECLIENT_PIPES_TUNAVCLWAVEOUTDEVICE_H

#include "api.h"
#include "pipes/unavclinoutwavepipe.h"
#include "platform/eventslot.h"

namespace VESK {
namespace VoiceClient {

/// Plays the PCM chunks written to it on a playback device of the current AudioBackend
/// (`deviceId`), in the PCM format its provider's record gives. Each chunk played is produced
/// again for this pipe's consumers (a display, for instance). Not a format provider.
///
/// `onFeedChunk` is raised on the writer's thread when a chunk is queued for playing,
/// `onFeedDone` on the device's thread when it has been played. A chunk that finds a second of
/// audio queued is not taken (the writer sees 0). With `calcVolume`, getVolume() gives the
/// volume of the last chunk written.
class TOLVARVOICE_API TunavclWaveOutDevice : public unavclInOutWavePipe {
public:
    TunavclWaveOutDevice();
    ~TunavclWaveOutDevice() override;

    unavclPipeDataEvent getOnFeedChunk() const { return mOnFeedChunk.value(); }
    void setOnFeedChunk(unavclPipeDataEvent handler) { mOnFeedChunk.set(std::move(handler)); }
    unavclPipeDataEvent getOnFeedDone() const { return mOnFeedDone.value(); }
    void setOnFeedDone(unavclPipeDataEvent handler) { mOnFeedDone.set(std::move(handler)); }

protected:
    std::shared_ptr<WaveDevice> newDevice() override;
    void configureDevice(WaveDevice& device) override;

private:
    /// Raises `event` with the chunk.
    void raise(EventSlot<unavclPipeDataEvent> const& event, void const* data, unsigned len);

    EventSlot<unavclPipeDataEvent> mOnFeedChunk;
    EventSlot<unavclPipeDataEvent> mOnFeedDone;
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
