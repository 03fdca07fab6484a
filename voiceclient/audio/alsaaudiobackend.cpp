/*
 * Lists, opens and runs ALSA sound devices, or answers with no devices when built without ALSA.
 * Opening turns a device ID into a PCM name, configures that PCM without blocking, and gives the
 * handle to a capture or playback object that owns it and a thread. The capture thread fills one
 * chunk at a time and passes it to the handler; the playback thread takes chunks from a queue that
 * write() fills. Both move audio through transfer(), which checks for a stop between short waits.
 * The thread has to be stopped before the handle is closed or the object's members are destroyed.
 */
#include "audio/alsaaudiobackend.h"

#ifdef VESK_VOICE_WITH_ALSA

#include "audio/chunkqueue.h"
#include "platform/errorlog.h"
#include "platform/thread.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>

namespace VESK {
namespace VoiceClient {

namespace {

/// A PCM device hint: its ALSA name and its description.
struct Hint {
    std::string name;
    std::string description;
};

// ALSA allocates the returned string and leaves it to the caller to free. A field the hint lacks
// comes back as null and becomes an empty string here.
std::string hintField(void* hint, char const* field) {
    char* value = snd_device_name_get_hint(hint, field);
    std::string text = value != nullptr ? value : "";
    std::free(value);
    return text;
}

// The position in this list is the device ID, so getDeviceNames and pcmNameOf must both use this
// function with the same filter and order.
std::vector<Hint> listHints(bool input) {
    std::vector<Hint> hints;
    void** all = nullptr;
    if (snd_device_name_hint(-1, "pcm", &all) != 0 || all == nullptr) {
        return hints;
    }
    for (void** hint = all; *hint != nullptr; ++hint) {
        std::string const direction = hintField(*hint, "IOID");
        // A hint without IOID serves both directions, so it is kept in either list.
        if (!direction.empty() && direction != (input ? "Input" : "Output")) {
            continue;
        }
        Hint entry{hintField(*hint, "NAME"), hintField(*hint, "DESC")};
        std::replace(entry.description.begin(), entry.description.end(), '\n', ' ');
        if (entry.description.empty()) {
            entry.description = entry.name;
        }
        hints.push_back(entry);
    }
    snd_device_name_free_hint(all);
    return hints;
}

/// The card number in an ALSA device name ("hw:CARD=PCH,DEV=0", "plughw:1"); -1 when none.
int cardOfName(std::string const& name) {
    std::size_t const card = name.find("CARD=");
    std::string id;
    if (card != std::string::npos) {
        // In "hw:CARD=PCH,DEV=0", CARD= is at 3 and the comma at 11, so 11 - 3 - 5 = 3 characters
        // are taken: "PCH". Without a comma the count becomes huge and substr stops at the end of
        // the name.
        id = name.substr(card + 5, name.find_first_of(",", card) - card - 5);
    } else if (name.find(':') != std::string::npos && name.compare(0, 2, "hw") == 0) {
        // In "hw:1,0" the colon is at 2 and the comma at 4, which leaves one character: "1".
        id = name.substr(name.find(':') + 1, name.find_first_of(",", name.find(':')) - name.find(':') - 1);
    } else {
        return -1;
    }
    // ALSA accepts a card number or a card identifier here and answers with a negative error code
    // when no card matches.
    return snd_card_get_index(id.c_str());
}

/// Opens `pcmName` for `format` with periods of `chunkBytes`; null when it cannot.
snd_pcm_t* openPcm(std::string const& pcmName, bool input, WaveFormat const& format, unsigned chunkBytes,
                   unsigned overNum) {
    snd_pcm_t* pcm = nullptr;
    // Non-blocking mode makes reads and writes return -EAGAIN instead of sleeping in ALSA, which
    // lets transfer() notice a stop.
    if (pcmName.empty() ||
        snd_pcm_open(&pcm, pcmName.c_str(), input ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK,
                     SND_PCM_NONBLOCK) != 0) {
        return nullptr;
    }
    snd_pcm_hw_params_t* params = nullptr;
    // This memory is on the stack and goes when the function returns, so neither exit frees it.
    snd_pcm_hw_params_alloca(&params);
    // ALSA counts in frames, not bytes: a 640-byte chunk of 16-bit mono is a period of 320 frames,
    // and with overNum 4 the buffer is 1280 frames.
    snd_pcm_uframes_t period = chunkBytes / format.blockAlign;
    snd_pcm_uframes_t buffer = period * std::max(overNum, 2u);
    unsigned rate = format.samplesPerSec;
    // The order matters: the parameter set starts with everything the device can do, each call
    // narrows it, and only then is it installed. The rate call may settle on a neighbouring rate
    // and writes it to `rate`, hence the comparison; period and buffer sizes may differ from the
    // request.
    bool const ok =
        snd_pcm_hw_params_any(pcm, params) >= 0 &&
        snd_pcm_hw_params_set_access(pcm, params, SND_PCM_ACCESS_RW_INTERLEAVED) >= 0 &&
        snd_pcm_hw_params_set_format(pcm, params, format.bitsPerSample == 8 ? SND_PCM_FORMAT_U8
                                                                             : SND_PCM_FORMAT_S16_LE) >= 0 &&
        snd_pcm_hw_params_set_channels(pcm, params, format.channels) >= 0 &&
        snd_pcm_hw_params_set_rate_near(pcm, params, &rate, nullptr) >= 0 && rate == format.samplesPerSec &&
        snd_pcm_hw_params_set_period_size_near(pcm, params, &period, nullptr) >= 0 &&
        snd_pcm_hw_params_set_buffer_size_near(pcm, params, &buffer) >= 0 && snd_pcm_hw_params(pcm, params) >= 0 &&
        snd_pcm_prepare(pcm) >= 0;
    if (!ok) {
        snd_pcm_close(pcm);
        return nullptr;
    }
    return pcm;
}

/// A PCM device and the thread that moves its audio; the subclass writes one step.
class AlsaDevice : public Thread {
public:
    AlsaDevice(char const* name, snd_pcm_t* pcm, unsigned blockAlign)
        : Thread(name), mPcm(pcm), mBlockAlign(blockAlign) {}
    // Runs after the subclass destructor, whose close() has already called stop() on the thread
    // that uses this handle.
    ~AlsaDevice() override { snd_pcm_close(mPcm); }

protected:
    /// Moves whole frames of `bytes` between the card and `data`, waiting for the card in
    /// POLL_MS steps until done or stopped. Returns the bytes moved.
    unsigned transfer(unsigned char* data, unsigned bytes, bool input) {
        // Bytes beyond the last whole frame are not moved.
        snd_pcm_uframes_t const frames = bytes / mBlockAlign;
        snd_pcm_uframes_t done = 0;
        while (done < frames && !shouldStop()) {
            snd_pcm_sframes_t const moved =
                input ? snd_pcm_readi(mPcm, data + done * mBlockAlign, frames - done)
                      : snd_pcm_writei(mPcm, data + done * mBlockAlign, frames - done);
            if (moved == -EAGAIN || moved == 0) {
                // The result can be ignored: the next read or write reports an error itself, and
                // the loop condition looks at the stop request first.
                snd_pcm_wait(mPcm, AlsaAudioBackend::POLL_MS);
            } else if (moved < 0) {
                // Recovery handles an interrupted call, an overrun or underrun, and a suspended
                // stream; other errors are returned and end the transfer with what was moved so
                // far.
                if (snd_pcm_recover(mPcm, static_cast<int>(moved), 1) < 0) {
                    break;
                }
                // A recovered stream is prepared but not running. Capture is started again
                // explicitly, while playback starts from the writes that follow.
                if (input) {
                    snd_pcm_start(mPcm);
                }
            } else {
                done += static_cast<snd_pcm_uframes_t>(moved);
            }
        }
        return static_cast<unsigned>(done * mBlockAlign);
    }

    snd_pcm_t* const mPcm;
    unsigned const mBlockAlign;
};

class AlsaCapture : public AudioBackend::Capture, private AlsaDevice {
public:
    AlsaCapture(snd_pcm_t* pcm, WaveFormat const& format, unsigned chunkBytes, AudioBackend::ChunkHandler onChunk)
        : AlsaDevice("voice alsa in", pcm, format.blockAlign), mChunk(chunkBytes), mOnChunk(std::move(onChunk)) {}
    // close() is needed here although the base classes have destructors: execute() uses mChunk and
    // mOnChunk, which are destroyed before the bases.
    ~AlsaCapture() override { close(); }

    bool open() { return snd_pcm_start(mPcm) >= 0 && start(); }
    void close() override { stop(); }

protected:
    void execute() override {
        while (!shouldStop()) {
            unsigned const got = transfer(mChunk.data(), static_cast<unsigned>(mChunk.size()), true);
            // A stop can cut a transfer short, and that partial chunk is dropped rather than
            // delivered.
            if (got > 0 && !shouldStop() && mOnChunk) {
                ErrorLog::runGuarded("a captured chunk's handler", [this, got] { mOnChunk(mChunk.data(), got); });
            }
        }
    }

private:
    std::vector<unsigned char> mChunk;
    AudioBackend::ChunkHandler const mOnChunk;
};

class AlsaPlayback : public AudioBackend::Playback, private AlsaDevice {
public:
    AlsaPlayback(snd_pcm_t* pcm, WaveFormat const& format, unsigned chunkBytes, AudioBackend::ChunkHandler onFeedChunk,
                 AudioBackend::ChunkHandler onFeedDone)
        : AlsaDevice("voice alsa out", pcm, format.blockAlign),
          mQueue(std::max(format.avgBytesPerSec, 2 * chunkBytes)), mOnFeedChunk(std::move(onFeedChunk)),
          mOnFeedDone(std::move(onFeedDone)) {}
    ~AlsaPlayback() override { close(); }

    bool open() { return start(); }
    unsigned write(void const* data, unsigned len) override {
        if (data == nullptr || len == 0 || !mQueue.push(data, len)) {
            return 0;
        }
        // The notice comes after the push, so a refused write gives none. The handler sees the
        // caller's data, not the queued copy.
        if (mOnFeedChunk) {
            mOnFeedChunk(data, len);
        }
        return len;
    }
    // The chunk the thread is handing to the card has left the queue and is not counted.
    unsigned getQueuedBytes() override { return mQueue.getBytes(); }
    void close() override {
        // Closing the queue first refuses new writes and wakes a waiting pop(), so stop() need not
        // sit out the poll time. Dropping the PCM last discards frames still in the card's buffer
        // instead of playing them out.
        mQueue.close();
        stop();
        snd_pcm_drop(mPcm);
    }

protected:
    void execute() override {
        std::vector<unsigned char> chunk;
        while (!shouldStop()) {
            // The limited wait brings the loop back to its stop check even when nothing is
            // written.
            if (!mQueue.pop(chunk, AlsaAudioBackend::POLL_MS)) {
                continue;
            }
            transfer(chunk.data(), static_cast<unsigned>(chunk.size()), false);
            if (!shouldStop() && mOnFeedDone) {
                ErrorLog::runGuarded("a played chunk's handler", [this, &chunk] {
                    mOnFeedDone(chunk.data(), static_cast<unsigned>(chunk.size()));
                });
            }
        }
    }

private:
    ChunkQueue mQueue;
    AudioBackend::ChunkHandler const mOnFeedChunk;
    AudioBackend::ChunkHandler const mOnFeedDone;
};

// openPcm and transfer divide by blockAlign, so it must not be 0, and a chunk below one block
// would make a period of 0 frames.
bool isOpenable(WaveFormat const& format, unsigned chunkBytes) {
    return format.isPcm() && WaveFormat::isSupportedPcm(format.samplesPerSec, format.bitsPerSample, format.channels) &&
           format.blockAlign != 0 && chunkBytes >= format.blockAlign;
}

}  // namespace

bool AlsaAudioBackend::isBuiltIn() {
    return true;
}

AlsaAudioBackend::AlsaAudioBackend(std::string mapperPcm) : mMapperPcm(std::move(mapperPcm)) {}

std::vector<std::string> AlsaAudioBackend::getDeviceNames(bool input) {
    std::vector<std::string> names;
    for (Hint const& hint : listHints(input)) {
        names.push_back(hint.description);
    }
    return names;
}

namespace {

// The hints are listed anew at each call, so an ID refers to the devices present now. An ID past
// the end gives an empty name, which openPcm refuses and getMixerId answers with -1.
std::string pcmNameOf(std::string const& mapper, bool input, int deviceId) {
    if (deviceId < 0) {
        return mapper;
    }
    std::vector<Hint> const hints = listHints(input);
    return static_cast<std::size_t>(deviceId) < hints.size() ? hints[static_cast<std::size_t>(deviceId)].name : "";
}

}  // namespace

std::unique_ptr<AudioBackend::Capture> AlsaAudioBackend::openCapture(DeviceSettings const& settings,
                                                                     WaveFormat const& format, unsigned chunkBytes,
                                                                     ChunkHandler onChunk) {
    if (!isOpenable(format, chunkBytes)) {
        return nullptr;
    }
    snd_pcm_t* pcm = openPcm(pcmNameOf(mMapperPcm, true, settings.deviceId), true, format, chunkBytes,
                             settings.overNum);
    if (pcm == nullptr) {
        return nullptr;
    }
    // The device object owns `pcm` from here on; if open() fails, its destructor closes the
    // handle.
    auto capture = std::make_unique<AlsaCapture>(pcm, format, chunkBytes, std::move(onChunk));
    return capture->open() ? std::move(capture) : nullptr;
}

std::unique_ptr<AudioBackend::Playback> AlsaAudioBackend::openPlayback(DeviceSettings const& settings,
                                                                       WaveFormat const& format, unsigned chunkBytes,
                                                                       ChunkHandler onFeedChunk,
                                                                       ChunkHandler onFeedDone) {
    if (!isOpenable(format, chunkBytes)) {
        return nullptr;
    }
    snd_pcm_t* pcm = openPcm(pcmNameOf(mMapperPcm, false, settings.deviceId), false, format, chunkBytes,
                             settings.overNum);
    if (pcm == nullptr) {
        return nullptr;
    }
    auto playback =
        std::make_unique<AlsaPlayback>(pcm, format, chunkBytes, std::move(onFeedChunk), std::move(onFeedDone));
    return playback->open() ? std::move(playback) : nullptr;
}

int AlsaAudioBackend::getMixerId(bool input, int deviceId) {
    std::string const name = pcmNameOf(mMapperPcm, input, deviceId);
    if (name.empty()) {
        return -1;  // no such device
    }
    int const card = cardOfName(name);
    if (card >= 0) {
        return card;
    }
    // Starting from -1 asks ALSA for the first card; the value stays -1 when there is none.
    int first = -1;
    return snd_card_next(&first) == 0 && first >= 0 ? first : -1;
}

}  // namespace VoiceClient
}  // namespace VESK

#else  // built without ALSA: the backend exists, with no devices

namespace VESK {
namespace VoiceClient {

// makeDefaultBackend tests this and falls back to NullAudioBackend.
bool AlsaAudioBackend::isBuiltIn() {
    return false;
}

AlsaAudioBackend::AlsaAudioBackend(std::string mapperPcm) : mMapperPcm(std::move(mapperPcm)) {}

std::vector<std::string> AlsaAudioBackend::getDeviceNames(bool) {
    return {};
}

// Null is also the answer for a device that does not open, so callers need no separate case for
// this build.
std::unique_ptr<AudioBackend::Capture> AlsaAudioBackend::openCapture(DeviceSettings const&, WaveFormat const&,
                                                                     unsigned, ChunkHandler) {
    return nullptr;
}

std::unique_ptr<AudioBackend::Playback> AlsaAudioBackend::openPlayback(DeviceSettings const&, WaveFormat const&,
                                                                       unsigned, ChunkHandler, ChunkHandler) {
    return nullptr;
}

int AlsaAudioBackend::getMixerId(bool, int) {
    return -1;
}

}  // namespace VoiceClient
}  // namespace VESK

#endif
