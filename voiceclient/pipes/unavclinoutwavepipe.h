#ifndef VESK_VOICECLIENT_PIPES_UNAVCLINOUTWAVEPIPE_H
#define VESK_VOICECLIENT_PIPES_UNAVCLINOUTWAVEPIPE_H

#include "api.h"
#include "audio/silencedetectionmode.h"
#include "audio/waveformat.h"
#include "codecs/acmdrivermode.h"
#include "pipes/formatexchangerecord.h"
#include "pipes/unavclinoutpipe.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace VESK {
namespace VoiceClient {

class AcmDriver;
class WaveDevice;

/// The common base of the pipes over sound devices and codecs (TunavclWaveInDevice,
/// TunavclWaveOutDevice, TunavclWaveCodecDevice): it holds the PCM format of the audio, the
/// format tag and the codec settings, makes the device of its class when first opened, forwards
/// its settings to it, and exchanges format records (FormatExchangeRecord) with its neighbours.
///
/// The device. It is made at the first open (createDevice()) and made anew when `deviceId` or
/// `inputIsPcm` changes (an open pipe stays open on the new device). Opening waits up to
/// OPEN_TIMEOUT_MS for the device lock, closing up to CLOSE_TIMEOUT_MS. The pipe is open while
/// its device is open and it is not closing. The device's output goes to the consumers while
/// the pipe has any; without one, the device keeps the last second of it for readChunk().
///
/// Formats. Every format is checked before anything changes: PCM of WaveFormat::MIN_RATE ..
/// MAX_RATE Hz, 8 or 16 bits, 1 or 2 channels, and a format tag that the codec registry knows
/// (in unacdm_openH323plugin mode: an index of the plug-in library's codec list). A format that
/// fails is refused as `onFormatChangeBefore` refuses one: the call answers false and nothing
/// changes. A record taken from a provider (applyFormat(), steps in takeFormatRecord()) closes
/// the pipe, changes the settings, applies the PCM format to the device and reopens it (or
/// sends the pipe's own record on).
///
/// `enableDataProcessing` off: chunks written to the pipe are passed on unchanged (reported as
/// taken) and chunks the device produces are dropped.
///
/// Ownership: the pipe owns its device. Threads: properties may be set from any thread; they
/// change nothing while another thread opens, closes or reformats the pipe (they take its
/// activation lock, then the device lock, as setActive() does; a change that reopens the pipe
/// holds the first until it has, so a close never finds it half-changed and is never undone). Handlers run on the device's thread and must not change this pipe's settings.
class TOLVARVOICE_API unavclInOutWavePipe : public unavclInOutPipe {
public:
    /// Real milliseconds that opening and closing wait for the device lock.
    static constexpr unsigned OPEN_TIMEOUT_MS = 2000;
    static constexpr unsigned CLOSE_TIMEOUT_MS = 10000;
    /// PCM value indexes of setPcmValue().
    enum PcmValueIndex { PCM_SAMPLES_PER_SEC = 0, PCM_BITS_PER_SAMPLE = 1, PCM_NUM_CHANNELS = 2 };

    ~unavclInOutWavePipe() override;

    // ---- properties

    unsigned getOverNum();
    /// Device buffers (4 by default); forwarded to an open device at its next open. Returns
    /// false, nothing changed, for 0.
    bool setOverNum(unsigned value);
    unsigned getPcmSamplesPerSec() { return getPcmValue(PCM_SAMPLES_PER_SEC); }
    bool setPcmSamplesPerSec(unsigned value) { return setPcmValue(PCM_SAMPLES_PER_SEC, value); }
    unsigned getPcmBitsPerSample() { return getPcmValue(PCM_BITS_PER_SAMPLE); }
    bool setPcmBitsPerSample(unsigned value) { return setPcmValue(PCM_BITS_PER_SAMPLE, value); }
    unsigned getPcmNumChannels() { return getPcmValue(PCM_NUM_CHANNELS); }
    bool setPcmNumChannels(unsigned value) { return setPcmValue(PCM_NUM_CHANNELS, value); }
    /// The PCM value at `index` (PcmValueIndex); 0 for another index.
    unsigned getPcmValue(unsigned index);
    /// The PCM format of the audio (44100 Hz, 16 bits, stereo by default).
    WaveFormat getPcmFormat();
    int getDeviceId();
    bool getMapped();
    bool getDirect();
    bool getCalcVolume();
    /// Whether the device measures the volume of its audio per channel (off by default).
    void setCalcVolume(bool value);
    uint32_t getFormatTag();
    bool getFormatTagImmunable();
    /// Whether a record from a provider leaves `formatTag` as it is.
    void setFormatTagImmunable(bool value);
    bool getInputIsPcm();
    /// Whether the device takes PCM in (the codec encodes; otherwise it decodes). A change makes
    /// an existing device anew.
    void setInputIsPcm(bool value);
    AcmDriverMode getDriverMode();
    std::string getDriverLibrary();
    SilenceDetectionMode getSilenceDetectionMode();
    /// Sets the silence detection mode (see TunavclWaveInDevice). First sets `calcVolume`: when
    /// it is on and the mode was unasdm_VC, it stays on unless `value` is unasdm_DSP; otherwise it
    /// is on when it was or `value` is unasdm_VC. False, nothing changed, for a value outside the
    /// enumeration.
    bool setSilenceDetectionMode(SilenceDetectionMode value);
    /// Largest absolute sample of `channel` (0 or 1) in the device's last chunk, 0..32767 in
    /// 16-bit units; -1 while `calcVolume` is off, without a device or for another channel.
    int getVolume(unsigned channel);
    /// Whether `formatTag` with PCM of `rate`, `bits`, `channels` passes the format check (see
    /// the class) in driver mode `mode` with plug-in library `library`.
    static bool isAcceptableFormat(uint32_t formatTag, uint32_t rate, uint32_t bits, uint32_t channels,
                                   AcmDriverMode mode, std::string const& library);

    // ---- the operations of the base pipe

    /// With no device nothing is taken; with `enableDataProcessing` the chunk goes to the
    /// device, otherwise it is distributed unchanged and reported as taken.
    unsigned writeChunk(void const* data, unsigned len, unavclInOutPipe* provider) override;
    /// Reads the device's kept output (see the class).
    unsigned readChunk(void* data, unsigned len) override;
    /// Bytes taken and not yet played or converted (`inputStream`), or kept output.
    unsigned bytesWaiting(bool inputStream) override;
    /// Makes the device when needed and opens it.
    bool openDevice() override;
    void closeDevice() override;
    bool isDeviceOpen() override;
    /// takeFormatRecord().
    bool applyFormat(void const* format, unsigned len, unavclInOutPipe* provider, bool restoreActive) override;
    /// The pipe's FormatExchangeRecord: `formatTag` and the PCM format; the codec adds its driver
    /// mode and library (154 bytes), the others send 20.
    std::vector<unsigned char> formatToSend() override;

    // ---- added operations

    /// A change makes an existing device anew. -1 is the system's default device.
    virtual bool setDeviceId(int value);
    /// Sets the tag of the codec's compressed side (1, PCM, by default): makes the device when
    /// needed, reselects the driver and applies the PCM format. False, nothing changed, for a
    /// tag that fails the check.
    virtual bool setFormatTag(uint32_t value);
    /// Takes the format record `record` (`len` bytes) from `provider` (null: none):
    /// 1. `onFormatChangeBefore` may refuse it (false). 2. A record shorter than 20 bytes, or
    /// one that fails the check, gives false. Otherwise the pipe remembers whether it was open
    /// and closes. 3. A record of 154 bytes or more whose driver-mode byte is not 0 sets
    /// `driverMode` and `driverLibrary`. 4. Unless `formatTagImmunable`, `formatTag` takes the
    /// record's tag; the PCM format takes its rate, bits and channels and is applied to the
    /// device. 5. An open pipe reopens when `restoreActive` (which sends its format on);
    /// otherwise its format is sent to its consumers. 6. `onFormatChangeAfter` is raised.
    /// Returns whether the device took the format (true when there is no device yet).
    virtual bool takeFormatRecord(void const* record, unsigned len, unavclInOutPipe* provider, bool restoreActive);
    /// Makes `driver` (null: none) the pipe's codec driver; driverChanged() follows a change.
    virtual void setDriver(AcmDriver const* driver);
    /// Sets the PCM value at `index` (PcmValueIndex). Nothing happens for an unchanged value;
    /// otherwise the pipe closes, rebuilds the PCM format, applies it to the device and reopens
    /// when it was open. False, nothing changed, for another index or a format that fails.
    virtual bool setPcmValue(unsigned index, unsigned value);
    /// Kept for the device; the backends here do not use them.
    virtual void setMapped(bool value);
    virtual void setDirect(bool value);
    /// Sets where the codec finds its codec; reselects the driver. False, nothing changed, for
    /// a value outside the enumeration.
    virtual bool setDriverMode(AcmDriverMode value);
    /// Sets the driver or plug-in library file; in plug-in mode the driver is reselected.
    virtual void setDriverLibrary(std::string const& value);
    /// Destroys the device and makes the one of this class anew with the pipe's settings and
    /// PCM format. False when none could be made.
    virtual bool createDevice();
    /// Closes and destroys the device.
    virtual void destroyDevice();
    /// Applies `format` to the device's input side (`isInputSide`) or output side. Wave-in and
    /// wave-out take the pipe's PCM format; the codec overrides. False when the device did not
    /// take it.
    virtual bool applyDeviceFormat(WaveFormat const& format, bool isInputSide);
    /// Bytes of one chunk of the PCM format (see audioChunkBytes()).
    virtual unsigned getChunkSize();
    /// The same as getChunkSize().
    virtual unsigned getChunkBytes();
    /// The driver changed (see setDriver()); the codec passes it on to its device.
    virtual void driverChanged();

protected:
    /// `formatTagImmunable`, `inputIsPcm`: the class's defaults.
    unavclInOutWavePipe(bool formatTagImmunable, bool inputIsPcm);

    /// Makes the device of the class (closed, not yet configured).
    virtual std::shared_ptr<WaveDevice> newDevice() = 0;
    /// Hands the pipe's settings (device ID, buffers, options, PCM format, silence detection)
    /// to `device`.
    virtual void configureDevice(WaveDevice& device) = 0;
    /// The current device; null when none.
    std::shared_ptr<WaveDevice> getDevice();
    /// Hands the settings to the current device, if any (configureDevice()).
    void reconfigureDevice();
    /// For the device's output: distributes it while there are consumers, keeps it otherwise,
    /// drops it while `enableDataProcessing` is off.
    void deliverFromDevice(void const* data, unsigned len);
    /// Destroys the device; subclass destructors call it after closeAndUnlink().
    void releaseDevice();
    /// Whether the pipe sends the full (154-byte) record: codecs do.
    virtual bool sendsFullRecord() const { return false; }
    /// Chooses the codec driver for the driver mode and format tag (setDriver()); nothing in
    /// pipes without a codec.
    virtual void selectDriver() {}
    AcmDriver const* getDriver();
    void setPcmFormat(WaveFormat const& format);
    /// Sets `formatTag` without the check or the device (for the codec's format steps).
    void storeFormatTag(uint32_t value);

private:
    /// A setting read and written under mSettingsLock.
    template <typename T>
    T readSetting(T const& field) {
        std::lock_guard<std::mutex> guard(mSettingsLock);
        return field;
    }
    template <typename T>
    void writeSetting(T& field, T const& value) {
        std::lock_guard<std::mutex> guard(mSettingsLock);
        field = value;
    }
    /// Makes the device anew, keeping the pipe open when it was.
    void recreateDevice();
    /// The format a record describes, for applyDeviceFormat(): PCM for tag 1, the registry's
    /// coded format for another tag (a bare record when it has none).
    static WaveFormat recordFormat(FormatExchangeRecord const& record, AcmDriverMode mode);

    std::mutex mSettingsLock;  ///< guards the settings below
    unsigned mOverNum = 4;
    WaveFormat mPcm = WaveFormat::pcm(44100, 16, 2);
    int mDeviceId = -1;
    bool mMapped = false;
    bool mDirect = false;
    bool mCalcVolume = false;
    uint32_t mFormatTag = WaveFormat::TAG_PCM;
    bool mFormatTagImmunable;
    bool mInputIsPcm;
    AcmDriverMode mDriverMode = unacdm_acm;
    std::string mDriverLibrary;
    SilenceDetectionMode mSilenceDetectionMode = unasdm_none;
    AcmDriver const* mDriver = nullptr;

    std::mutex mDeviceLock;
    std::shared_ptr<WaveDevice> mDevice;  ///< guarded by mDeviceLock
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
