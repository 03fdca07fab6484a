#ifndef VESK_VOICECLIENT_AUDIO_NULLAUDIOBACKEND_H
#define VESK_VOICECLIENT_AUDIO_NULLAUDIOBACKEND_H

#include "audio/audiobackend.h"

namespace VESK {
namespace VoiceClient {

/// Sound devices that need no sound card: one capture device ("Null input") that delivers
/// silence, and one playback device ("Null output") that swallows what it is given, both paced
/// by the installed Clock (one chunk per chunk period). Every device ID opens them. Closing a
/// playback device drops nothing it has not counted as played: the queued chunks are played
/// (swallowed) at once. No mixers.
class TOLVARVOICE_API NullAudioBackend : public AudioBackend {
public:
    NullAudioBackend() = default;

    std::vector<std::string> getDeviceNames(bool input) override;
    std::unique_ptr<Capture> openCapture(DeviceSettings const& settings, WaveFormat const& format,
                                         unsigned chunkBytes, ChunkHandler onChunk) override;
    std::unique_ptr<Playback> openPlayback(DeviceSettings const& settings, WaveFormat const& format,
                                           unsigned chunkBytes, ChunkHandler onFeedChunk,
                                           ChunkHandler onFeedDone) override;
    int getMixerId(bool input, int deviceId) override;
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
