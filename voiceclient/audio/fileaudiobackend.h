#ifndef VESK_VOICECLIENT_AUDIO_FILEAUDIOBACKEND_H
#define VESK_VOICECLIENT_AUDIO_FILEAUDIOBACKEND_H

#include "audio/audiobackend.h"

#include <string>

namespace VESK {
namespace VoiceClient {

/// Sound devices over WAV files, paced by the installed Clock, for tests and for running the
/// voice path without a sound card:
///
///     auto clock = std::make_shared<ManualClock>();
///     Clock::install(clock);
///     AudioBackend::setCurrent(std::make_shared<FileAudioBackend>("in.wav", "out.wav"));
///     ... open the pipes; clock->advance(40) delivers one 40 ms chunk ...
///
/// Capture (every device ID) reads `inputWav` (see WaveFileReader): it opens only when the
/// file's format equals the requested one, then delivers one chunk per chunk period and nothing
/// after the end of the data. Each opening reads the file from its start.
///
/// Playback (every device ID) makes `outputWav` anew (see WaveFileWriter) and writes one queued
/// chunk per chunk period; closing writes the chunks still queued, so the file loses nothing,
/// then patches the RIFF and data sizes. One playback device at a time: a second one opened
/// while the first is open makes the file anew.
///
/// The devices are named "File input: <path>" and "File output: <path>"; no mixers.
class TOLVARVOICE_API FileAudioBackend : public AudioBackend {
public:
    /// `inputWav`, `outputWav`: in, the files; they are opened when a device opens.
    FileAudioBackend(std::string inputWav, std::string outputWav);

    std::vector<std::string> getDeviceNames(bool input) override;
    std::unique_ptr<Capture> openCapture(DeviceSettings const& settings, WaveFormat const& format,
                                         unsigned chunkBytes, ChunkHandler onChunk) override;
    std::unique_ptr<Playback> openPlayback(DeviceSettings const& settings, WaveFormat const& format,
                                           unsigned chunkBytes, ChunkHandler onFeedChunk,
                                           ChunkHandler onFeedDone) override;
    int getMixerId(bool input, int deviceId) override;

    std::string const& getInputWav() const { return mInputWav; }
    std::string const& getOutputWav() const { return mOutputWav; }

private:
    std::string const mInputWav;
    std::string const mOutputWav;
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
