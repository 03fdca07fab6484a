#ifndef VESK_VOICECLIENT_AUDIO_WAVEFILEREADER_H
#define VESK_VOICECLIENT_AUDIO_WAVEFILEREADER_H

#include "api.h"
#include "audio/waveformat.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace VESK {
namespace VoiceClient {

/// Reads the audio of a RIFF WAVE file: its "fmt " record and the bytes of its "data" chunk.
///
///     WaveFileReader reader;
///     if (reader.open("speech.wav") && reader.getFormat() == wanted) {
///         while (unsigned got = reader.read(buffer, sizeof buffer)) { ... }
///     }
///
/// The file is damaged, and does not open, unless: it starts with "RIFF", a size and "WAVE";
/// the RIFF size lies within the file; every chunk up to "data" lies within the RIFF size (odd
/// sizes padded by one byte); a "fmt " chunk of at least 16 bytes whose record reads (see
/// WaveFormat::fromBytes) and whose block alignment is not 0 comes before the "data" chunk.
/// Chunks of other kinds are skipped; a trailing part block of data is not read.
///
/// Threads: one thread at a time.
class TOLVARVOICE_API WaveFileReader {
public:
    /// Where the audio of a file lies.
    struct Layout {
        WaveFormat format;
        uint64_t dataOffset = 0;  ///< of the first audio byte
        uint64_t dataBytes = 0;   ///< whole blocks
    };
    /// Fills `len` bytes at `buffer` from the file's `offset`; false when it cannot.
    using ReadAt = std::function<bool(uint64_t offset, void* buffer, std::size_t len)>;

    WaveFileReader() = default;
    ~WaveFileReader();
    WaveFileReader(WaveFileReader const&) = delete;
    WaveFileReader& operator=(WaveFileReader const&) = delete;

    /// Opens `path` (closing a file open before). False, and closed, when the file cannot be
    /// read or is damaged.
    bool open(std::string const& path);
    void close();
    bool isOpen() const { return mFd >= 0; }
    /// The format of the open file.
    WaveFormat const& getFormat() const { return mLayout.format; }
    /// Audio bytes of the open file (whole blocks), and those not read yet.
    uint64_t getDataBytes() const { return mLayout.dataBytes; }
    uint64_t getBytesLeft() const { return mLayout.dataBytes - mPosition; }
    /// Reads up to `len` audio bytes into `buffer`, in whole blocks. Returns the bytes read:
    /// 0 at the end, when closed, or when `len` is below one block.
    unsigned read(void* buffer, unsigned len);

    /// Finds the audio of a file of `fileSize` bytes read through `readAt`. False when the file
    /// is damaged (see the class).
    static bool parse(uint64_t fileSize, ReadAt const& readAt, Layout& out);
    /// parse() over the `size` bytes at `data`, a whole file in memory.
    static bool parse(void const* data, std::size_t size, Layout& out);

private:
    int mFd = -1;
    Layout mLayout;
    uint64_t mPosition = 0;
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
