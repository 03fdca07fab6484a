/*
 * Moves audio between a wave pipe and a capture device, a playback device or a codec stream.
 * Captured chunks are measured and go through silence detection before delivery; playback chunks
 * are measured when written and delivered once played; codec chunks are converted and delivered on
 * the writer's thread. A device is configured before open(), which also starts a fresh stream for
 * kept output. The derived classes have locks of their own beside the base class's, and where both
 * are held the derived one is taken first.
 */
#include "audio/pcmsamples.h"
#include "pipes/unavclinoutwavepipe.h"
#include "pipes/wavedevice.h"

#include <algorithm>

namespace VESK {
namespace VoiceClient {

namespace {

/// The least a device keeps of its output when nobody takes it, in bytes.
constexpr std::size_t MIN_KEPT_BYTES = 4096;

}  // namespace

// ---- WaveDevice

WaveDevice::~WaveDevice() = default;

unsigned WaveDevice::write(void const*, unsigned) {
    return 0;
}

// Before the first resetKept() there is no stream: the chunk is dropped, and readKept() and
// getKeptBytes() answer 0. Closing a device does not clear the stream, so kept output stays
// readable until the device is opened again.
void WaveDevice::keep(void const* data, unsigned len) {
    std::lock_guard<std::mutex> guard(mLock);
    if (mKept) {
        mKept->write(data, len);
    }
}

unsigned WaveDevice::readKept(void* data, unsigned len) {
    std::lock_guard<std::mutex> guard(mLock);
    return mKept ? static_cast<unsigned>(mKept->read(data, len)) : 0;
}

unsigned WaveDevice::getKeptBytes() {
    std::lock_guard<std::mutex> guard(mLock);
    return mKept ? static_cast<unsigned>(mKept->available()) : 0;
}

void WaveDevice::setCalcVolume(bool value) {
    std::lock_guard<std::mutex> guard(mLock);
    mCalcVolume = value;
    // Turning measurement on shows 0 for both channels until the next measure(), which puts -1
    // back for a channel the audio lacks.
    std::fill(mVolume, mVolume + MAX_CHANNELS, value ? 0 : -1);
}

int WaveDevice::getVolume(unsigned channel) {
    std::lock_guard<std::mutex> guard(mLock);
    return channel < MAX_CHANNELS ? mVolume[channel] : -1;
}

void WaveDevice::produce(void const* data, unsigned len) {
    if (mDeliver && len > 0) {
        mDeliver(data, len);
    }
}

// Peaks are gathered in a local array without the lock, which is taken only to publish them. A
// channel that the format has starts at 0, so an empty chunk gives 0 there and not -1.
void WaveDevice::measure(void const* data, unsigned len, WaveFormat const& format, int* levels) {
    int peak[MAX_CHANNELS] = {-1, -1};
    for (unsigned c = 0; c < std::min<unsigned>(format.channels, MAX_CHANNELS); ++c) {
        peak[c] = 0;
    }
    forEachSample(data, len, format, [&peak](unsigned channel, int32_t value) {
        if (channel < MAX_CHANNELS) {
            // The cap matters for the lowest 16-bit sample: -32768 negates to 32768 and is stored
            // as 32767.
            peak[channel] = std::max(peak[channel], std::min(value < 0 ? -value : value, int32_t(32767)));
        }
    });
    if (levels != nullptr) {
        std::copy(peak, peak + MAX_CHANNELS, levels);
    }
    std::lock_guard<std::mutex> guard(mLock);
    if (mCalcVolume) {
        std::copy(peak, peak + MAX_CHANNELS, mVolume);
    }
}

void WaveDevice::resetKept(WaveFormat const& format) {
    std::lock_guard<std::mutex> guard(mLock);
    // A second of 8000 Hz 16-bit mono takes 16000 bytes, while a coded stream of 1000 bytes a
    // second still gets 4096.
    mKept = std::make_unique<MemoryStream>(std::max<std::size_t>(format.avgBytesPerSec, MIN_KEPT_BYTES));
}

WaveDeviceSettings WaveDeviceSettings::of(unavclInOutWavePipe& pipe) {
    WaveDeviceSettings settings;
    settings.device.deviceId = pipe.getDeviceId();
    settings.device.overNum = pipe.getOverNum();
    settings.device.direct = pipe.getDirect();
    settings.device.mapped = pipe.getMapped();
    settings.format = pipe.getPcmFormat();
    return settings;
}

// ---- WaveInDevice

WaveInDevice::~WaveInDevice() {
    // The capture's handler uses this object, so the capture has to end before the members go. The
    // base destructor could not do this, as the override no longer applies there.
    close();
}

void WaveInDevice::configure(WaveDeviceSettings const& settings) {
    std::lock_guard<std::mutex> guard(mStateLock);
    mSettings = settings;
}

void WaveInDevice::setSilenceDetection(SilenceDetectionMode mode, int minVolumeLevel, unsigned minActiveTimeMs) {
    std::lock_guard<std::mutex> guard(mStateLock);
    // Only a change of mode restarts detection. A new level or time applies from the next chunk
    // and leaves a running hold as it is.
    if (mode != mMode) {
        mPassing = false;
        mHoldFrames = 0;
        mDetector.reset();
    }
    mMode = mode;
    mMinVolumeLevel = minVolumeLevel;
    mMinActiveTimeMs = minActiveTimeMs;
}

bool WaveInDevice::open() {
    std::lock_guard<std::mutex> serial(mOpenLock);
    if (mCapture) {
        return true;
    }
    WaveDeviceSettings settings;
    {
        std::lock_guard<std::mutex> guard(mStateLock);
        settings = mSettings;
        mPassing = false;
        mHoldFrames = 0;
        mDetector.reset();
    }
    unsigned const chunkBytes = audioChunkBytes(settings.format);
    if (chunkBytes == 0) {
        return false;
    }
    // Chunks may arrive as soon as the capture opens, so the kept stream and the detection state
    // have to be ready before that.
    resetKept(settings.format);
    mCapture = AudioBackend::getCurrent()->openCapture(settings.device, settings.format, chunkBytes,
                                                      [this](void const* data, unsigned len) { captured(data, len); });
    return mCapture != nullptr;
}

void WaveInDevice::close() {
    // Held until the capture has closed, so that a concurrent open() cannot start a second one
    // beside it. captured() takes only mStateLock and never waits for this lock.
    std::lock_guard<std::mutex> serial(mOpenLock);
    if (mCapture) {
        mCapture->close();
        mCapture.reset();
    }
}

bool WaveInDevice::isOpen() {
    std::lock_guard<std::mutex> serial(mOpenLock);
    return mCapture != nullptr;
}

void WaveInDevice::captured(void const* data, unsigned len) {
    WaveFormat format;
    {
        std::lock_guard<std::mutex> guard(mStateLock);
        format = mSettings.format;
    }
    if (passes(data, len, format)) {
        produce(data, len);
    }
}

// Measures before deciding, so getVolume() also follows chunks that are held back.
bool WaveInDevice::passes(void const* data, unsigned len, WaveFormat const& format) {
    int levels[MAX_CHANNELS];
    measure(data, len, format, levels);
    bool pass;
    bool changed;
    {
        std::lock_guard<std::mutex> guard(mStateLock);
        uint64_t const frames = format.blockAlign != 0 ? len / format.blockAlign : 0;
        switch (mMode) {
        case unasdm_VC: {
            bool const loud = std::max(levels[0], levels[1]) >= mMinVolumeLevel;
            if (loud) {
                // Example: 200 ms at 8000 Hz holds 1600 frames, so with chunks of 320 frames five
                // quiet chunks still pass after a loud one and the sixth is blocked. The product
                // is 64-bit because 100000 ms at 48000 Hz would already overflow 32 bits.
                mHoldFrames = uint64_t(mMinActiveTimeMs) * format.samplesPerSec / 1000;
                pass = true;
            } else if (mHoldFrames > 0) {
                mHoldFrames = mHoldFrames > frames ? mHoldFrames - frames : 0;
                pass = true;
            } else {
                pass = false;
            }
            break;
        }
        case unasdm_DSP:
            pass = mDetector.process(data, len, format);
            break;
        default:
            // Without detection mPassing stays as it is, so the threshold function is not called.
            return true;
        }
        changed = pass != mPassing;
        mPassing = pass;
    }
    // Called after mStateLock is released, so the function may call setSilenceDetection() without
    // deadlocking.
    if (changed && mThreshold) {
        mThreshold(pass);
    }
    return pass;
}

// ---- WaveOutDevice

WaveOutDevice::~WaveOutDevice() {
    close();
}

void WaveOutDevice::configure(WaveDeviceSettings const& settings) {
    std::lock_guard<std::mutex> guard(mLock);
    mSettings = settings;
}

bool WaveOutDevice::open() {
    // This is the class's own mutex and not the private one of the base class, so resetKept() can
    // lock that one while this is held.
    std::lock_guard<std::mutex> guard(mLock);
    if (mPlayback) {
        return true;
    }
    unsigned const chunkBytes = audioChunkBytes(mSettings.format);
    if (chunkBytes == 0) {
        return false;
    }
    resetKept(mSettings.format);
    WaveFormat const format = mSettings.format;
    mPlayback = AudioBackend::getCurrent()->openPlayback(
        mSettings.device, format, chunkBytes, mOnFeedChunk, [this](void const* data, unsigned len) {
            if (mOnFeedDone) {
                mOnFeedDone(data, len);
            }
            produce(data, len);
        });
    return mPlayback != nullptr;
}

void WaveOutDevice::close() {
    std::shared_ptr<AudioBackend::Playback> playback;
    {
        std::lock_guard<std::mutex> guard(mLock);
        // Taken out under the lock but closed outside it, so a playback handler that calls
        // isOpen() or write() meanwhile is not blocked by this close.
        playback.swap(mPlayback);
    }
    if (playback) {
        playback->close();
    }
}

bool WaveOutDevice::isOpen() {
    std::lock_guard<std::mutex> guard(mLock);
    return mPlayback != nullptr;
}

unsigned WaveOutDevice::write(void const* data, unsigned len) {
    std::shared_ptr<AudioBackend::Playback> playback;
    WaveFormat format;
    {
        std::lock_guard<std::mutex> guard(mLock);
        // The shared pointer keeps the playback alive through the write even if close() runs at
        // the same time.
        playback = mPlayback;
        format = mSettings.format;
    }
    if (!playback) {
        return 0;
    }
    measure(data, len, format);
    return playback->write(data, len);
}

unsigned WaveOutDevice::getInputWaiting() {
    std::shared_ptr<AudioBackend::Playback> playback;
    {
        std::lock_guard<std::mutex> guard(mLock);
        playback = mPlayback;
    }
    return playback ? playback->getQueuedBytes() : 0;
}

// ---- WaveCodecDevice

WaveCodecDevice::~WaveCodecDevice() {
    close();
}

void WaveCodecDevice::configure(std::shared_ptr<CodecSetup const> setup) {
    std::lock_guard<std::recursive_mutex> guard(mLock);
    // Compares the pointers and not the contents: an equal setup in another object still restarts
    // the stream.
    if (setup == mSetup) {
        return;
    }
    bool const wasOpen = mStream != nullptr;
    // Has to go first, since open() returns at once while there is a stream. With a null setup
    // open() then fails and the device stays closed.
    mStream.reset();
    mSetup = std::move(setup);
    if (wasOpen) {
        open();
    }
}

bool WaveCodecDevice::open() {
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (mStream) {
        return true;
    }
    if (!mSetup || !mSetup->makeStream) {
        return false;
    }
    mStream = mSetup->makeStream();
    if (mStream) {
        resetKept(mSetup->output);
    }
    return mStream != nullptr;
}

void WaveCodecDevice::close() {
    std::lock_guard<std::recursive_mutex> guard(mLock);
    mStream.reset();
}

bool WaveCodecDevice::isOpen() {
    std::lock_guard<std::recursive_mutex> guard(mLock);
    return mStream != nullptr;
}

unsigned WaveCodecDevice::write(void const* data, unsigned len) {
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (!mStream || data == nullptr) {
        return 0;
    }
    // Volume is taken on the PCM side: from the input when encoding, from the converted result
    // when decoding.
    if (mSetup->encode) {
        measure(data, len, mSetup->pcm);
    }
    mOut.clear();
    if (mStream->convert(data, len, mOut) > 0) {
        if (!mSetup->encode) {
            measure(mOut.data(), static_cast<unsigned>(mOut.size()), mSetup->pcm);
        }
        std::vector<uint8_t> chunk;
        chunk.swap(mOut);  // a nested write (a loop in the chain) must not overwrite it
        produce(chunk.data(), static_cast<unsigned>(chunk.size()));
        // Gives the buffer back so that the next write reuses its memory; the old bytes are
        // cleared there. If a nested write has left its own buffer in mOut, that one stays.
        if (mOut.empty()) {
            mOut.swap(chunk);
        }
    }
    // All input counts as taken, even when the stream gave no output for it.
    return len;
}

unsigned WaveCodecDevice::getInputWaiting() {
    std::lock_guard<std::recursive_mutex> guard(mLock);
    return mStream ? mStream->getPendingBytes() : 0;
}

}  // namespace VoiceClient
}  // namespace VESK
