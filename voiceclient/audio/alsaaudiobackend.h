#ifndef VESK_VOICECLIENT_AUDIO_ALSAAUDIOBACKEND_H
#define VESK_VOICECLIENT_AUDIO_ALSAAUDIOBACKEND_H

#include "audio/audiobackend.h"

#include <string>

namespace VESK {
namespace VoiceClient {

/// The sound cards of the machine through ALSA, the default backend.
///
/// Device -1 (the mapper) is the PCM `mapperPcm` ("default"); device i is the i-th PCM device
/// hint of that direction (hints for both directions count in both lists), named by its
/// description (line breaks made blanks). A device opens with one period per chunk and
/// `overNum` periods (at least 2) at exactly the requested rate, in interleaved signed 16-bit
/// or unsigned 8-bit samples; otherwise it does not open. `direct` and `mapped` are not used.
/// The mixer ID of a device is the number of its card (the first card's for a device without
/// one in its name, such as "default"), -1 when the machine has no card or the device does not
/// exist.
///
/// Capture and playback run on threads of their own that wait for the card (never longer than
/// POLL_MS at a time, so that closing is quick). Playback plays queued chunks in order and
/// fills gaps by waiting; closing drops the chunks not yet handed to the card.
///
/// When the library was built without ALSA (its development package was missing), isBuiltIn()
/// is false, the lists are empty and nothing opens.
class TOLVARVOICE_API AlsaAudioBackend : public AudioBackend {
public:
    /// Longest wait of a device thread for its card, in real milliseconds.
    static constexpr unsigned POLL_MS = 50;

    /// `mapperPcm`: in, the ALSA PCM that device -1 opens.
    explicit AlsaAudioBackend(std::string mapperPcm = "default");

    /// Whether the library was built with ALSA.
    static bool isBuiltIn();

    std::vector<std::string> getDeviceNames(bool input) override;
    std::unique_ptr<Capture> openCapture(DeviceSettings const& settings, WaveFormat const& format,
                                         unsigned chunkBytes, ChunkHandler onChunk) override;
    std::unique_ptr<Playback> openPlayback(DeviceSettings const& settings, WaveFormat const& format,
                                           unsigned chunkBytes, ChunkHandler onFeedChunk,
                                           ChunkHandler onFeedDone) override;
    int getMixerId(bool input, int deviceId) override;

private:
    std::string const mMapperPcm;
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
