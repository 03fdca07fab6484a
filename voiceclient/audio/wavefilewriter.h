#ifndef VESK_VOICECLIENT_AUDIO_WAVEFILEWRITER_H
#define VESK_VOICECLIENT_AUDIO_WAVEFILEWRITER_H

#include "api.h"
#include "audio/waveformat.h"

#include <cstdint>
#include <string>

namespace VESK {
namespace VoiceClient {

/// Writes a PCM WAV file: the 44-byte header ("RIFF", "WAVE", a 16-byte "fmt " chunk, "data"),
/// the audio appended, and at close the RIFF and data sizes patched in.
///
///     WaveFileWriter writer;
///     writer.create("out.wav", WaveFormat::pcm(8000, 16, 1));
///     writer.append(samples, bytes);
///     writer.close();                 // the sizes are right from here on
///
/// The file is made anew with mode 0600 (recorded speech is private). A write that fails ends
/// the file: later appends answer false, close() still patches what was written. The data is
/// limited to MAX_DATA_BYTES (the RIFF size is 32 bits).
/// Threads: one thread at a time.
class TOLVARVOICE_API WaveFileWriter {
public:
    static constexpr uint32_t HEADER_BYTES = 44;
    static constexpr uint64_t MAX_DATA_BYTES = 0xFFFFFFFFull - HEADER_BYTES;

    WaveFileWriter() = default;
    /// Closes.
    ~WaveFileWriter();
    WaveFileWriter(WaveFileWriter const&) = delete;
    WaveFileWriter& operator=(WaveFileWriter const&) = delete;

    /// Makes `path` with the header of `format` (PCM), closing a file open before. False when
    /// `format` is not PCM or the file cannot be made.
    bool create(std::string const& path, WaveFormat const& format);
    /// Appends `len` bytes of `data`. False when no file is open, a write failed or the data
    /// would pass MAX_DATA_BYTES (nothing of it is written then).
    bool append(void const* data, uint32_t len);
    /// Pads odd data to an even size, patches the sizes and closes. False when that failed or
    /// nothing was open.
    bool close();
    uint64_t getDataBytes() const { return mDataBytes; }

private:
    int mFd = -1;
    bool mFailed = false;
    uint64_t mDataBytes = 0;
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
