#ifndef VESK_VOICECLIENT_PIPES_WAVEDEVICE_H
#define VESK_VOICECLIENT_PIPES_WAVEDEVICE_H

#include "audio/audiobackend.h"
#include "audio/dspsilencedetector.h"
#include "audio/silencedetectionmode.h"
#include "audio/waveformat.h"
#include "codecs/acmstream.h"
#include "platform/memorystream.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace VESK {
namespace VoiceClient {

class unavclInOutWavePipe;

/// The sound device behind a wave pipe (a capture or playback device of the current backend, or
/// a codec stream). It hands every chunk it produces to the pipe's deliver function, which
/// distributes it or, while the pipe has no consumer, gives it back to keep(): the device keeps
/// at most a second of its output for readKept().
///
/// Threads: every operation may be called from any thread; chunks are produced on the device's
/// own thread (capture, playback) or on the writer's (codec).
class WaveDevice {
public:
    using Deliver = std::function<void(void const* data, unsigned len)>;
    /// Most channels whose volume is measured.
    static constexpr unsigned MAX_CHANNELS = 2;

    explicit WaveDevice(Deliver deliver) : mDeliver(std::move(deliver)) {}
    virtual ~WaveDevice();
    WaveDevice(WaveDevice const&) = delete;
    WaveDevice& operator=(WaveDevice const&) = delete;

    /// Opens the device; true when open (at once when it was).
    virtual bool open() = 0;
    virtual void close() = 0;
    virtual bool isOpen() = 0;
    /// Takes a chunk into the device; returns the bytes taken (0 for a capture device).
    virtual unsigned write(void const* data, unsigned len);
    /// Bytes taken and not yet played or converted.
    virtual unsigned getInputWaiting() { return 0; }

    /// Keeps a produced chunk that nobody took, dropping the oldest kept bytes beyond a second.
    void keep(void const* data, unsigned len);
    unsigned readKept(void* data, unsigned len);
    unsigned getKeptBytes();

    void setCalcVolume(bool value);
    /// Largest absolute sample of `channel` in the last measured chunk, 0..32767; -1 while
    /// volume calculation is off or for a channel the audio does not have.
    int getVolume(unsigned channel);

protected:
    /// Hands a produced chunk to the pipe.
    void produce(void const* data, unsigned len);
    /// Measures the chunk's volume per channel when calculation is on; `levels` (may be null)
    /// receives the levels whether or not it is.
    void measure(void const* data, unsigned len, WaveFormat const& format, int* levels = nullptr);
    /// Makes the kept-output stream anew for a second of `format`.
    void resetKept(WaveFormat const& format);

private:
    Deliver const mDeliver;
    std::mutex mLock;
    std::unique_ptr<MemoryStream> mKept;  ///< guarded by mLock
    bool mCalcVolume = false;             ///< guarded by mLock
    int mVolume[MAX_CHANNELS] = {-1, -1};  ///< guarded by mLock
};

/// Settings of a capture or playback device.
struct WaveDeviceSettings {
    AudioBackend::DeviceSettings device;
    WaveFormat format;  ///< PCM

    /// The settings that `pipe` holds for its device.
    static WaveDeviceSettings of(unavclInOutWavePipe& pipe);
};

/// Captures from the current backend and decides, by silence detection, which chunks to pass.
class WaveInDevice : public WaveDevice {
public:
    /// Called with the new pass state whenever silence detection changes it.
    using Threshold = std::function<void(bool passThrough)>;

    WaveInDevice(Deliver deliver, Threshold threshold) : WaveDevice(std::move(deliver)), mThreshold(std::move(threshold)) {}
    ~WaveInDevice() override;

    void configure(WaveDeviceSettings const& settings);
    void setSilenceDetection(SilenceDetectionMode mode, int minVolumeLevel, unsigned minActiveTimeMs);

    bool open() override;
    void close() override;
    bool isOpen() override;

private:
    void captured(void const* data, unsigned len);
    bool passes(void const* data, unsigned len, WaveFormat const& format);

    Threshold const mThreshold;
    std::mutex mStateLock;          ///< guards everything below but the capture
    WaveDeviceSettings mSettings;
    SilenceDetectionMode mMode = unasdm_none;
    int mMinVolumeLevel = 0;
    unsigned mMinActiveTimeMs = 0;
    uint64_t mHoldFrames = 0;       ///< unasdm_VC: frames still passing after a loud chunk
    bool mPassing = false;
    DspSilenceDetector mDetector;
    std::mutex mOpenLock;           ///< serialises open and close; never held while capturing
    std::unique_ptr<AudioBackend::Capture> mCapture;  ///< guarded by mOpenLock
};

/// Plays through the current backend; each chunk played is produced (for displays).
class WaveOutDevice : public WaveDevice {
public:
    WaveOutDevice(Deliver deliver, AudioBackend::ChunkHandler onFeedChunk, AudioBackend::ChunkHandler onFeedDone)
        : WaveDevice(std::move(deliver)), mOnFeedChunk(std::move(onFeedChunk)), mOnFeedDone(std::move(onFeedDone)) {}
    ~WaveOutDevice() override;

    void configure(WaveDeviceSettings const& settings);

    bool open() override;
    void close() override;
    bool isOpen() override;
    unsigned write(void const* data, unsigned len) override;
    unsigned getInputWaiting() override;

private:
    AudioBackend::ChunkHandler const mOnFeedChunk;
    AudioBackend::ChunkHandler const mOnFeedDone;
    std::mutex mLock;
    WaveDeviceSettings mSettings;                        ///< guarded by mLock
    std::shared_ptr<AudioBackend::Playback> mPlayback;   ///< guarded by mLock
};

/// What a codec device converts: a stream maker and the formats of its two sides.
struct CodecSetup {
    std::function<std::unique_ptr<AcmStream>()> makeStream;  ///< empty: not set up
    WaveFormat pcm;      ///< the PCM side
    WaveFormat output;   ///< what the stream gives (for the kept output's size)
    bool encode = true;  ///< PCM in, coded out
};

/// Converts through a codec stream on the writer's thread.
class WaveCodecDevice : public WaveDevice {
public:
    explicit WaveCodecDevice(Deliver deliver) : WaveDevice(std::move(deliver)) {}
    ~WaveCodecDevice() override;

    /// Sets what to convert (null or an empty stream maker: nothing, the device closes). An
    /// open device starts a new stream; the setup it has already changes nothing.
    void configure(std::shared_ptr<CodecSetup const> setup);

    bool open() override;
    void close() override;
    bool isOpen() override;
    unsigned write(void const* data, unsigned len) override;
    unsigned getInputWaiting() override;

private:
    std::recursive_mutex mLock;  ///< held while converting and delivering, so that close waits for both
    std::shared_ptr<CodecSetup const> mSetup;
    std::unique_ptr<AcmStream> mStream;
    std::vector<uint8_t> mOut;
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
