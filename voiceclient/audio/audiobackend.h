#ifndef VESK_VOICECLIENT_AUDIO_AUDIOBACKEND_H
#define VESK_VOICECLIENT_AUDIO_AUDIOBACKEND_H

#include "api.h"
#include "audio/waveformat.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace VESK {
namespace VoiceClient {

/// The sound devices of the voice client: lists of capture and playback devices, and opening
/// one of them for PCM. Wave pipes (TunavclWaveInDevice, TunavclWaveOutDevice) open their devices
/// through the process-wide current backend:
///
///     AudioBackend::setCurrent(std::make_shared<FileAudioBackend>("in.wav", "out.wav"));
///     ... pipes opened from now on capture from in.wav and play into out.wav ...
///
/// Backends: AlsaAudioBackend (the default when the library was built with ALSA, otherwise
/// NullAudioBackend), NullAudioBackend (silence in, everything swallowed, paced by the installed
/// Clock) and FileAudioBackend (WAV files, paced by the installed Clock), so that tests and
/// machines without a sound card run the whole audio path.
///
/// Devices are named by an ID: -1 is the system's default device (the mapper), 0 .. n-1 the
/// entries of getDeviceNames(). Audio moves in chunks of audioChunkBytes() bytes, one chunk per
/// 1 / getAudioChunksPerSecond() second.
///
/// Ownership: an opened device belongs to the caller and closes when destroyed; it keeps what
/// it needs of its backend alive. Threads: every operation may be called from any thread;
/// captured chunks and playback notices arrive on the device's own thread.
class TOLVARVOICE_API AudioBackend {
public:
    /// `data` holds `len` bytes of audio, valid during the call only.
    using ChunkHandler = std::function<void(void const* data, unsigned len)>;

    /// How to open a device.
    struct DeviceSettings {
        int deviceId = -1;      ///< -1 the default device, else an index of getDeviceNames()
        unsigned overNum = 4;   ///< device buffers of one chunk each (at least 2 are used)
        bool direct = false;    ///< kept for the backend; the backends here do not use it
        bool mapped = false;    ///< kept for the backend; the backends here do not use it
    };

    /// An open capture device. It delivers each chunk of `chunkBytes` (the last one of a file may
    /// be shorter, in whole blocks) to the handler given at opening, on its own thread.
    class TOLVARVOICE_API Capture {
    public:
        virtual ~Capture();
        Capture(Capture const&) = delete;
        Capture& operator=(Capture const&) = delete;
        /// Stops capturing; no chunk is delivered once it returns. Must not be called from the
        /// chunk handler. Further calls do nothing.
        virtual void close() = 0;

    protected:
        Capture() = default;
    };

    /// An open playback device. Written chunks are queued and played in order; the feed-chunk
    /// handler runs on the writer's thread when a chunk is queued, the feed-done handler on the
    /// device's thread when it has been played.
    class TOLVARVOICE_API Playback {
    public:
        virtual ~Playback();
        Playback(Playback const&) = delete;
        Playback& operator=(Playback const&) = delete;
        /// Queues a copy of `len` bytes of `data` (whole blocks). Returns `len`, or 0 when the
        /// queue holds a second of audio already, the device is closed or `len` is 0.
        virtual unsigned write(void const* data, unsigned len) = 0;
        /// Bytes queued and not yet played.
        virtual unsigned getQueuedBytes() = 0;
        /// Stops the device. What a backend does with the queued chunks it documents. Must not
        /// be called from a handler. Further calls do nothing.
        virtual void close() = 0;

    protected:
        Playback() = default;
    };

    virtual ~AudioBackend();
    AudioBackend(AudioBackend const&) = delete;
    AudioBackend& operator=(AudioBackend const&) = delete;

    /// Names of the capture (`input` true) or playback devices; device ID i is entry i.
    virtual std::vector<std::string> getDeviceNames(bool input) = 0;
    /// Opens capture of `format` (PCM) on `settings.deviceId` in chunks of `chunkBytes`
    /// (> 0, whole blocks), delivering them to `onChunk`. Null when the device does not open.
    virtual std::unique_ptr<Capture> openCapture(DeviceSettings const& settings, WaveFormat const& format,
                                                 unsigned chunkBytes, ChunkHandler onChunk) = 0;
    /// Opens playback of `format` (PCM) on `settings.deviceId`, playing chunks of about
    /// `chunkBytes`; `onFeedChunk` and `onFeedDone` may be empty. Null when the device does not
    /// open.
    virtual std::unique_ptr<Playback> openPlayback(DeviceSettings const& settings, WaveFormat const& format,
                                                   unsigned chunkBytes, ChunkHandler onFeedChunk,
                                                   ChunkHandler onFeedDone) = 0;
    /// The mixer of the capture (`input` true) or playback device `deviceId`; negative when
    /// it has none.
    virtual int getMixerId(bool input, int deviceId) = 0;

    /// Installs `backend` for the devices opened from now on; null installs the default.
    static void setCurrent(std::shared_ptr<AudioBackend> backend);
    /// The installed backend (the default until one is installed); never null.
    static std::shared_ptr<AudioBackend> getCurrent();

protected:
    AudioBackend() = default;
};

/// The chunk rate of every wave device opened from now on: `chunksPerSecond` 1..MAX (25 by
/// default, 40 ms chunks). Returns false, nothing changed, for other values.
TOLVARVOICE_API bool setAudioChunksPerSecond(unsigned chunksPerSecond);
TOLVARVOICE_API unsigned getAudioChunksPerSecond();
/// Bytes of one chunk of `format`: its byte rate divided by the chunk rate, in whole blocks, at
/// least one block (640 bytes at 8000 Hz, 16 bits, mono, 25 a second). 0 for a format without
/// block alignment.
TOLVARVOICE_API unsigned audioChunkBytes(WaveFormat const& format);
/// Largest chunk rate.
constexpr unsigned MAX_AUDIO_CHUNKS_PER_SECOND = 1000;

}  // namespace VoiceClient
}  // namespace VESK

#endif
