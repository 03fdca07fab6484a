/*
 * Stands WAV files in for sound devices, ignoring the device settings. Opening a device checks the
 * format, opens the file and wraps it in a paced device whose callbacks share ownership of the
 * reader or writer. From then on the device's ticker drives the file; the backend itself keeps
 * only the two paths.
 */
#include "audio/fileaudiobackend.h"
#include "audio/paceddevices.h"
#include "audio/wavefilereader.h"
#include "audio/wavefilewriter.h"


namespace VESK {
namespace VoiceClient {

FileAudioBackend::FileAudioBackend(std::string inputWav, std::string outputWav)
    : mInputWav(std::move(inputWav)), mOutputWav(std::move(outputWav)) {}

std::vector<std::string> FileAudioBackend::getDeviceNames(bool input) {
    return {input ? "File input: " + mInputWav : "File output: " + mOutputWav};
}

std::unique_ptr<AudioBackend::Capture> FileAudioBackend::openCapture(DeviceSettings const&, WaveFormat const& format,
                                                                     unsigned chunkBytes, ChunkHandler onChunk) {
    auto reader = std::make_shared<WaveFileReader>();
    // PacedTicker divides by the byte rate and needs a positive chunk size, so a zero in either is
    // refused first. Nothing converts audio here, hence the demand for an equal format.
    if (chunkBytes == 0 || format.avgBytesPerSec == 0 || !reader->open(mInputWav) || reader->getFormat() != format) {
        return nullptr;
    }
    auto capture = std::make_unique<PacedCapture>(
        format, chunkBytes, [reader](void* buffer, unsigned len) { return reader->read(buffer, len); },
        std::move(onChunk));
    return capture->start() ? std::move(capture) : nullptr;
}

std::unique_ptr<AudioBackend::Playback> FileAudioBackend::openPlayback(DeviceSettings const&, WaveFormat const& format,
                                                                       unsigned chunkBytes, ChunkHandler onFeedChunk,
                                                                       ChunkHandler onFeedDone) {
    auto writer = std::make_shared<WaveFileWriter>();
    // The zero tests run before create(), which truncates, so a call they refuse leaves an
    // existing output file as it was.
    if (chunkBytes == 0 || format.avgBytesPerSec == 0 || !writer->create(mOutputWav, format)) {
        return nullptr;
    }
    // The close action runs after the last queued chunk is appended, so the patched sizes cover
    // it.
    auto playback = std::make_unique<PacedPlayback>(
        format, chunkBytes, [writer](void const* data, unsigned len) { writer->append(data, len); },
        std::move(onFeedChunk), std::move(onFeedDone), [writer] { writer->close(); });
    return playback->start() ? std::move(playback) : nullptr;
}

int FileAudioBackend::getMixerId(bool, int) {
    return -1;
}

}  // namespace VoiceClient
}  // namespace VESK
