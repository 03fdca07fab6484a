/*
 * Makes paced devices with no hardware behind them. Capture gets a source that fills each chunk
 * with silence; playback gets no sink, so chunks only pass through the queue and the feed
 * callbacks. Opening starts the device's thread, and a device that does not start is destroyed.
 */
#include "audio/nullaudiobackend.h"
#include "audio/paceddevices.h"

#include <cstring>

namespace VESK {
namespace VoiceClient {

std::vector<std::string> NullAudioBackend::getDeviceNames(bool input) {
    return {input ? "Null input" : "Null output"};
}

std::unique_ptr<AudioBackend::Capture> NullAudioBackend::openCapture(DeviceSettings const&, WaveFormat const& format,
                                                                     unsigned chunkBytes, ChunkHandler onChunk) {
    if (!format.isPcm() || chunkBytes == 0 || format.avgBytesPerSec == 0) {
        return nullptr;
    }
    // Read back by forEachSample(), 0x80 gives (128 - 128) * 256 = 0, the same level as a zeroed
    // 16-bit sample.
    int const silence = format.bitsPerSample == 8 ? 0x80 : 0;  // 8-bit samples are unsigned
    auto capture = std::make_unique<PacedCapture>(
        format, chunkBytes,
        [silence](void* buffer, unsigned len) {
            std::memset(buffer, silence, len);
            // A full chunk is reported each time, never 0, so PacedCapture::step() does not end
            // the capture.
            return len;
        },
        std::move(onChunk));
    return capture->start() ? std::move(capture) : nullptr;
}

std::unique_ptr<AudioBackend::Playback> NullAudioBackend::openPlayback(DeviceSettings const&, WaveFormat const& format,
                                                                       unsigned chunkBytes, ChunkHandler onFeedChunk,
                                                                       ChunkHandler onFeedDone) {
    if (!format.isPcm() || chunkBytes == 0 || format.avgBytesPerSec == 0) {
        return nullptr;
    }
    // With a null sink, play() still calls the feed-done handler, so the caller sees chunks finish
    // at the normal pace.
    auto playback = std::make_unique<PacedPlayback>(format, chunkBytes, nullptr, std::move(onFeedChunk),
                                                    std::move(onFeedDone), nullptr);
    return playback->start() ? std::move(playback) : nullptr;
}

int NullAudioBackend::getMixerId(bool, int) {
    return -1;
}

}  // namespace VoiceClient
}  // namespace VESK
