/*
 * Carries out the shared work of pipes that sit on a sound device or codec: it stores settings,
 * makes and opens the device, moves audio through it and adopts new formats. Settings and the
 * device pointer have a mutex each, held just long enough to copy or store a value. Changes that
 * reformat the pipe take its activation lock first and its device lock second, store the settings,
 * reselect the driver and then apply the format, since those later steps read what was stored.
 * Where the pipe has to reopen, that happens after the device lock is left but with the activation
 * lock still held.
 */
#include "codecs/acmcodecregistry.h"
#include "codecs/plugincodeclibrary.h"
#include "pipes/unavclinoutwavepipe.h"
#include "pipes/wavedevice.h"


namespace VESK {
namespace VoiceClient {

namespace {

/// Enters a pipe's device lock for a scope.
class DeviceEntry {
public:
    // The wait can time out, so callers test the object before they touch the device.
    DeviceEntry(unavclInOutPipe& pipe, unsigned timeoutMs) : mPipe(pipe), mEntered(pipe.enterDevice(timeoutMs)) {}
    ~DeviceEntry() {
        // An entry that timed out holds nothing, so leaving here would give up a lock that another
        // thread may hold.
        if (mEntered) {
            mPipe.leaveDevice();
        }
    }
    // A copy would leave the device a second time for a single entry.
    DeviceEntry(DeviceEntry const&) = delete;
    DeviceEntry& operator=(DeviceEntry const&) = delete;
    explicit operator bool() const { return mEntered; }

private:
    unavclInOutPipe& mPipe;
    bool const mEntered;
};

/// A change that needs the pipe closed: enters the device lock and closes the pipe, keeping
/// whether it was open, so that the caller reopens it once the lock is left. The caller holds
/// the pipe's activation lock from before this until after the reopen.
class ClosedForChange {
public:
    explicit ClosedForChange(unavclInOutPipe& pipe)
        : mEntry(pipe, unavclInOutWavePipe::CLOSE_TIMEOUT_MS), mWasOpen(mEntry && pipe.isDeviceOpen()) {
        if (mWasOpen) {
            // closeDevice() enters the device lock again while mEntry holds it, so this relies on
            // enterDevice() admitting the thread that is already inside.
            pipe.closeDevice();
        }
    }
    explicit operator bool() const { return static_cast<bool>(mEntry); }
    bool wasOpen() const { return mWasOpen; }

private:
    // Must stay declared before mWasOpen: members are initialised in declaration order, and the
    // open state may be read only once the lock is held.
    DeviceEntry mEntry;
    bool const mWasOpen;
};

// Works on the plain number, so that a byte from a record can be tested before it is cast to the
// enumeration. It relies on unacdm_openH323plugin being the highest mode.
bool isDriverMode(unsigned value) {
    return value <= unacdm_openH323plugin;
}

}  // namespace

unavclInOutWavePipe::unavclInOutWavePipe(bool formatTagImmunable, bool inputIsPcm)
    : mFormatTagImmunable(formatTagImmunable), mInputIsPcm(inputIsPcm) {}

unavclInOutWavePipe::~unavclInOutWavePipe() {
    // Calls releaseDevice() directly, because a virtual call from a destructor would not reach a
    // subclass's override. If the subclass has already released the device, this finds a null
    // pointer and does nothing.
    releaseDevice();
}

void unavclInOutWavePipe::releaseDevice() {
    std::shared_ptr<WaveDevice> device;
    {
        std::lock_guard<std::mutex> guard(mDeviceLock);
        // The pointer is taken out under the lock and closed after it. deliverFromDevice() needs
        // mDeviceLock through getDevice(), so a close that waited for a delivery in progress would
        // deadlock if the lock were still held.
        device.swap(mDevice);
    }
    if (device) {
        device->close();
    }
}

// Returns a counted copy, so the device object outlives the caller's use of it even when another
// thread releases or replaces it meanwhile.
std::shared_ptr<WaveDevice> unavclInOutWavePipe::getDevice() {
    std::lock_guard<std::mutex> guard(mDeviceLock);
    return mDevice;
}

// ---- properties

unsigned unavclInOutWavePipe::getOverNum() {
    return readSetting(mOverNum);
}

bool unavclInOutWavePipe::setOverNum(unsigned value) {
    if (value == 0) {
        return false;
    }
    std::lock_guard<std::mutex> guard(mSettingsLock);
    // Stored without touching the device; the next configureDevice() call, at the latest the one
    // in openDevice(), hands it over.
    mOverNum = value;
    return true;
}

unsigned unavclInOutWavePipe::getPcmValue(unsigned index) {
    WaveFormat const pcm = getPcmFormat();
    switch (index) {
    case PCM_SAMPLES_PER_SEC:
        return pcm.samplesPerSec;
    case PCM_BITS_PER_SAMPLE:
        return pcm.bitsPerSample;
    case PCM_NUM_CHANNELS:
        return pcm.channels;
    default:
        return 0;
    }
}

WaveFormat unavclInOutWavePipe::getPcmFormat() {
    return readSetting(mPcm);
}

void unavclInOutWavePipe::setPcmFormat(WaveFormat const& format) {
    writeSetting(mPcm, format);
}

int unavclInOutWavePipe::getDeviceId() {
    return readSetting(mDeviceId);
}

bool unavclInOutWavePipe::getMapped() {
    return readSetting(mMapped);
}

bool unavclInOutWavePipe::getDirect() {
    return readSetting(mDirect);
}

bool unavclInOutWavePipe::getCalcVolume() {
    return readSetting(mCalcVolume);
}

void unavclInOutWavePipe::setCalcVolume(bool value) {
    {
        std::lock_guard<std::mutex> guard(mSettingsLock);
        mCalcVolume = value;
    }
    // Reached after the settings lock is left, so the device is called with neither mutex held.
    if (std::shared_ptr<WaveDevice> const device = getDevice()) {
        device->setCalcVolume(value);
    }
}

uint32_t unavclInOutWavePipe::getFormatTag() {
    return readSetting(mFormatTag);
}

void unavclInOutWavePipe::storeFormatTag(uint32_t value) {
    writeSetting(mFormatTag, value);
}

bool unavclInOutWavePipe::getFormatTagImmunable() {
    return readSetting(mFormatTagImmunable);
}

void unavclInOutWavePipe::setFormatTagImmunable(bool value) {
    writeSetting(mFormatTagImmunable, value);
}

bool unavclInOutWavePipe::getInputIsPcm() {
    return readSetting(mInputIsPcm);
}

void unavclInOutWavePipe::setInputIsPcm(bool value) {
    {
        std::lock_guard<std::mutex> guard(mSettingsLock);
        // An unchanged value returns early, which spares an open pipe the interruption of a new
        // device.
        if (mInputIsPcm == value) {
            return;
        }
        mInputIsPcm = value;
    }
    // Without a device the stored value is enough, since createDevice() reads it when it makes
    // one.
    if (getDevice()) {
        recreateDevice();
    }
}

AcmDriverMode unavclInOutWavePipe::getDriverMode() {
    return readSetting(mDriverMode);
}

std::string unavclInOutWavePipe::getDriverLibrary() {
    return readSetting(mDriverLibrary);
}

SilenceDetectionMode unavclInOutWavePipe::getSilenceDetectionMode() {
    return readSetting(mSilenceDetectionMode);
}

bool unavclInOutWavePipe::setSilenceDetectionMode(SilenceDetectionMode value) {
    if (value != unasdm_none && value != unasdm_VC && value != unasdm_DSP) {
        return false;
    }
    bool calcVolume;
    {
        std::lock_guard<std::mutex> guard(mSettingsLock);
        // Volume switched on under unasdm_VC counts as belonging to that mode. From on with
        // unasdm_VC, choosing unasdm_none keeps it on and unasdm_DSP turns it off; from on with
        // unasdm_none, choosing unasdm_DSP leaves it on; from off, only unasdm_VC turns it on.
        if (mCalcVolume && mSilenceDetectionMode == unasdm_VC) {
            calcVolume = value != unasdm_DSP;
        } else {
            calcVolume = mCalcVolume || value == unasdm_VC;
        }
        mSilenceDetectionMode = value;
    }
    // Must follow the block above: setCalcVolume() locks mSettingsLock itself, and a std::mutex
    // cannot be locked twice by one thread.
    setCalcVolume(calcVolume);
    reconfigureDevice();
    return true;
}

int unavclInOutWavePipe::getVolume(unsigned channel) {
    std::shared_ptr<WaveDevice> const device = getDevice();
    return device && getCalcVolume() ? device->getVolume(channel) : -1;
}

AcmDriver const* unavclInOutWavePipe::getDriver() {
    return readSetting(mDriver);
}

bool unavclInOutWavePipe::isAcceptableFormat(uint32_t formatTag, uint32_t rate, uint32_t bits, uint32_t channels,
                                             AcmDriverMode mode, std::string const& library) {
    if (!WaveFormat::isSupportedPcm(rate, bits, channels)) {
        return false;
    }
    // In this mode the tag is a zero-based index and not a registry tag: a library with 3 codecs
    // accepts 0, 1 and 2. A library that does not load accepts none.
    if (mode == unacdm_openH323plugin) {
        std::shared_ptr<PluginCodecLibrary> const plugin = PluginCodecLibrary::load(library);
        return plugin && formatTag < plugin->getCodecCount();
    }
    return AcmCodecRegistry::instance().knowsTag(formatTag);
}

// ---- the operations of the base pipe

unsigned unavclInOutWavePipe::writeChunk(void const* data, unsigned len, unavclInOutPipe* provider) {
    std::shared_ptr<WaveDevice> const device = getDevice();
    // The device is required even when processing is off and the chunk would bypass it, so a pipe
    // without one takes nothing in either case.
    if (!device || data == nullptr || len == 0) {
        return 0;
    }
    if (getEnableDataProcessing()) {
        return device->write(data, len);
    }
    dataProduced(data, len, provider);
    return len;
}

unsigned unavclInOutWavePipe::readChunk(void* data, unsigned len) {
    std::shared_ptr<WaveDevice> const device = getDevice();
    return device && data != nullptr ? device->readKept(data, len) : 0;
}

unsigned unavclInOutWavePipe::bytesWaiting(bool inputStream) {
    std::shared_ptr<WaveDevice> const device = getDevice();
    if (!device) {
        return 0;
    }
    return inputStream ? device->getInputWaiting() : device->getKeptBytes();
}

void unavclInOutWavePipe::deliverFromDevice(void const* data, unsigned len) {
    if (!getEnableDataProcessing()) {
        return;
    }
    // Output is either distributed or kept, not both, so readChunk() does not return chunks that
    // consumers were given. The null provider marks audio that came from this pipe's own device.
    if (getConsumerCount() > 0) {
        dataProduced(data, len, nullptr);
    } else if (std::shared_ptr<WaveDevice> const device = getDevice()) {
        device->keep(data, len);
    }
}

bool unavclInOutWavePipe::openDevice() {
    DeviceEntry entry(*this, OPEN_TIMEOUT_MS);
    if (!entry) {
        return false;
    }
    unavclInOutPipe::openDevice();
    // The result of createDevice() is not used; the pointer read next tells whether there is a
    // device.
    if (!getDevice()) {
        createDevice();
    }
    std::shared_ptr<WaveDevice> const device = getDevice();
    if (!device) {
        return false;
    }
    // Repeated at each open so that settings stored without being forwarded, such as the buffer
    // count, take effect now.
    configureDevice(*device);
    device->open();
    // Asks for the state instead of assuming success: a device that did not open, or a pipe that
    // is closing, gives false.
    return isDeviceOpen();
}

void unavclInOutWavePipe::closeDevice() {
    DeviceEntry entry(*this, CLOSE_TIMEOUT_MS);
    if (entry) {
        if (std::shared_ptr<WaveDevice> const device = getDevice()) {
            device->close();
        }
    }
    // Runs even if the device lock was not entered in time, so the base pipe's own closing steps
    // are not skipped.
    unavclInOutPipe::closeDevice();
}

bool unavclInOutWavePipe::isDeviceOpen() {
    std::shared_ptr<WaveDevice> const device = getDevice();
    return device && device->isOpen() && !isClosing();
}

bool unavclInOutWavePipe::applyFormat(void const* format, unsigned len, unavclInOutPipe* provider, bool restoreActive) {
    return takeFormatRecord(format, len, provider, restoreActive);
}

std::vector<unsigned char> unavclInOutWavePipe::formatToSend() {
    FormatExchangeRecord record;
    {
        // One lock spans all the fields, so a record cannot combine the tag of one format with the
        // rate of another.
        std::lock_guard<std::mutex> guard(mSettingsLock);
        record.formatTag = mFormatTag;
        record.samplesPerSec = mPcm.samplesPerSec;
        record.bitsPerSample = mPcm.bitsPerSample;
        record.numChannels = mPcm.channels;
        record.driverMode = static_cast<uint8_t>(mDriverMode);
        record.driverLibrary = mDriverLibrary;
    }
    record.full = sendsFullRecord();
    return record.toBytes();
}

// ---- added operations

bool unavclInOutWavePipe::setDeviceId(int value) {
    {
        std::lock_guard<std::mutex> guard(mSettingsLock);
        if (mDeviceId == value) {
            return true;
        }
        mDeviceId = value;
    }
    // Without a device the new ID simply waits in the settings for the first open.
    if (getDevice()) {
        recreateDevice();
    }
    return true;
}

bool unavclInOutWavePipe::setFormatTag(uint32_t value) {
    WaveFormat const pcm = getPcmFormat();
    if (!isAcceptableFormat(value, pcm.samplesPerSec, pcm.bitsPerSample, pcm.channels, getDriverMode(),
                            getDriverLibrary())) {
        return false;
    }
    {
        ActivationLock const activation(*this, CLOSE_TIMEOUT_MS);
        if (!activation) {
            return false;
        }
        DeviceEntry entry(*this, CLOSE_TIMEOUT_MS);
        if (!entry) {
            return false;
        }
        // Compared again under both locks, since another thread may have changed the tag during
        // the wait. An unchanged tag returns without sending a record.
        if (value == getFormatTag()) {
            return true;
        }
        storeFormatTag(value);
        if (!getDevice()) {
            // createDevice() selects the driver and applies the format itself; the other branch
            // does those two steps for the device that exists.
            createDevice();
        } else {
            selectDriver();
            applyDeviceFormat(getPcmFormat(), getInputIsPcm());
        }
    }
    sendFormat();
    return true;
}

WaveFormat unavclInOutWavePipe::recordFormat(FormatExchangeRecord const& record, AcmDriverMode mode) {
    WaveFormat const pcm = WaveFormat::pcm(record.samplesPerSec, static_cast<uint16_t>(record.bitsPerSample),
                                           static_cast<uint16_t>(record.numChannels));
    // Tag 1 means PCM only outside plug-in mode; within it, 1 is the second codec of the library
    // and falls through to the bare record below.
    if (mode != unacdm_openH323plugin && record.formatTag == WaveFormat::TAG_PCM) {
        return pcm;
    }
    AcmDriver const* driver = AcmCodecRegistry::instance().findDriver(record.formatTag);
    WaveFormat coded;
    if (mode != unacdm_openH323plugin && driver != nullptr && driver->codedFormatFor(pcm, coded)) {
        return coded;
    }
    // Starts again from the PCM values, discarding whatever a failed codedFormatFor() left.
    // Plug-in index 2 at 8000 Hz, 16 bits, mono thus becomes a format with those values and tag 2.
    coded = pcm;
    coded.formatTag = static_cast<uint16_t>(record.formatTag);
    return coded;
}

bool unavclInOutWavePipe::takeFormatRecord(void const* record, unsigned len, unavclInOutPipe* provider,
                                           bool restoreActive) {
    FormatExchangeRecord taken;
    if (!FormatExchangeRecord::fromBytes(record, len, taken)) {
        return false;
    }
    // Mode 0 in a full record means that the sender names no driver, so this pipe's own mode and
    // library stay in force.
    bool const takeDriver = taken.full && taken.driverMode != 0;
    if (takeDriver && !isDriverMode(taken.driverMode)) {
        return false;
    }
    // The check runs against the mode and library that would apply afterwards, while the settings
    // are still untouched.
    AcmDriverMode const mode = takeDriver ? static_cast<AcmDriverMode>(taken.driverMode) : getDriverMode();
    std::string const library = takeDriver ? taken.driverLibrary : getDriverLibrary();
    if (!isAcceptableFormat(taken.formatTag, taken.samplesPerSec, taken.bitsPerSample, taken.numChannels, mode,
                            library)) {
        return false;
    }
    bool allow = true;
    // Called before any lock is taken and before the pipe closes, so a refusal leaves the audio
    // running. A handler that does not set the flag allows the change.
    if (unavclPipeBeforeFormatChangeEvent const before = getOnFormatChangeBefore()) {
        before(this, provider, record, len, allow);
    }
    if (!allow) {
        return false;
    }
    bool took;
    {
        // Held through the reopen: a close that comes meanwhile waits, then closes for good.
        ActivationLock const activation(*this, CLOSE_TIMEOUT_MS);
        if (!activation) {
            return false;
        }
        bool wasOpen;
        {
            ClosedForChange const change(*this);
            if (!change) {
                return false;
            }
            wasOpen = change.wasOpen();
            {
                std::lock_guard<std::mutex> guard(mSettingsLock);
                if (takeDriver) {
                    mDriverMode = mode;
                    mDriverLibrary = library;
                }
                // An immunable pipe keeps its own tag in the settings, yet the device below is
                // still given the format built from the record's tag.
                if (!mFormatTagImmunable) {
                    mFormatTag = taken.formatTag;
                }
                // The casts lose nothing, because the format check has already limited bits to 8
                // or 16 and channels to 1 or 2.
                mPcm = WaveFormat::pcm(taken.samplesPerSec, static_cast<uint16_t>(taken.bitsPerSample),
                                       static_cast<uint16_t>(taken.numChannels));
            }
            // Needs the mode, library and tag stored above, as the driver is chosen from them.
            selectDriver();
            took = applyDeviceFormat(recordFormat(taken, mode), true);
        }
        // The inner block has ended, so the device lock is free for the reopen. An open pipe taken
        // with restoreActive off stays closed, and its format is sent on if the device took it.
        if (wasOpen && restoreActive) {
            setActive(true);
        } else if (took) {
            sendFormat();
        }
    }
    // Raised after both locks are left, and also when the device did not take the format; the
    // earlier refusals return without it.
    if (unavclPipeAfterFormatChangeEvent const after = getOnFormatChangeAfter()) {
        after(this, provider, record, len);
    }
    return took;
}

void unavclInOutWavePipe::setDriver(AcmDriver const* driver) {
    {
        std::lock_guard<std::mutex> guard(mSettingsLock);
        if (mDriver == driver) {
            return;
        }
        mDriver = driver;
    }
    // Called outside the settings lock, because an override that reads the new driver through
    // getDriver() locks it again.
    driverChanged();
}

bool unavclInOutWavePipe::setPcmValue(unsigned index, unsigned value) {
    WaveFormat const pcm = getPcmFormat();
    uint32_t rate = pcm.samplesPerSec;
    uint32_t bits = pcm.bitsPerSample;
    uint32_t channels = pcm.channels;
    // Replaces one value of the current three, so that the combination is checked as a whole:
    // index 1 with value 8 on the default format tests 44100 Hz, 8 bits, 2 channels.
    switch (index) {
    case PCM_SAMPLES_PER_SEC:
        rate = value;
        break;
    case PCM_BITS_PER_SAMPLE:
        bits = value;
        break;
    case PCM_NUM_CHANNELS:
        channels = value;
        break;
    default:
        return false;
    }
    // Comes after the switch has refused unknown indexes; otherwise index 7 with value 0 would
    // match the 0 that getPcmValue() returns for it.
    if (getPcmValue(index) == value) {
        return true;
    }
    if (!WaveFormat::isSupportedPcm(rate, bits, channels)) {
        return false;
    }
    // Held through the reopen: a close that comes meanwhile waits, then closes for good.
    ActivationLock const activation(*this, CLOSE_TIMEOUT_MS);
    if (!activation) {
        return false;
    }
    bool wasOpen;
    {
        ClosedForChange const change(*this);
        if (!change) {
            return false;
        }
        wasOpen = change.wasOpen();
        // Builds a whole new format instead of changing one field, and stores it before
        // applyDeviceFormat(), whose base version reads the settings.
        setPcmFormat(WaveFormat::pcm(rate, static_cast<uint16_t>(bits), static_cast<uint16_t>(channels)));
        applyDeviceFormat(getPcmFormat(), getInputIsPcm());
    }
    // Sent before the reopen, so consumers are told the format before audio in it arrives.
    sendFormat();
    if (wasOpen) {
        setActive(true);
    }
    return true;
}

void unavclInOutWavePipe::setMapped(bool value) {
    writeSetting(mMapped, value);
}

void unavclInOutWavePipe::setDirect(bool value) {
    writeSetting(mDirect, value);
}

bool unavclInOutWavePipe::setDriverMode(AcmDriverMode value) {
    if (!isDriverMode(static_cast<unsigned>(value))) {
        return false;
    }
    {
        ActivationLock const activation(*this, CLOSE_TIMEOUT_MS);
        if (!activation) {
            return false;
        }
        DeviceEntry entry(*this, CLOSE_TIMEOUT_MS);
        if (!entry) {
            return false;
        }
        {
            std::lock_guard<std::mutex> guard(mSettingsLock);
            // An unchanged mode returns here, with no driver selection and no record sent.
            if (mDriverMode == value) {
                return true;
            }
            mDriverMode = value;
        }
        selectDriver();
        applyDeviceFormat(getPcmFormat(), getInputIsPcm());
    }
    sendFormat();
    return true;
}

void unavclInOutWavePipe::setDriverLibrary(std::string const& value) {
    {
        ActivationLock const activation(*this, CLOSE_TIMEOUT_MS);
        if (!activation) {
            return;
        }
        DeviceEntry entry(*this, CLOSE_TIMEOUT_MS);
        if (!entry) {
            return;
        }
        {
            std::lock_guard<std::mutex> guard(mSettingsLock);
            if (mDriverLibrary == value) {
                return;
            }
            mDriverLibrary = value;
        }
        // Outside plug-in mode the driver does not depend on this name, so it is just stored. The
        // format is still sent afterwards, because formatToSend() includes the library.
        if (getDriverMode() == unacdm_openH323plugin) {
            selectDriver();
            applyDeviceFormat(getPcmFormat(), getInputIsPcm());
        }
    }
    sendFormat();
}

// Takes no device lock itself: openDevice(), setFormatTag() and recreateDevice() call it from
// inside one. The new device is left closed for the caller to open.
bool unavclInOutWavePipe::createDevice() {
    // The old device is closed before its successor exists, so the two are not open at once. If
    // newDevice() then gives none, the pipe is left without a device.
    destroyDevice();
    selectDriver();
    std::shared_ptr<WaveDevice> const device = newDevice();
    if (!device) {
        return false;
    }
    device->setCalcVolume(getCalcVolume());
    {
        std::lock_guard<std::mutex> guard(mDeviceLock);
        // Must precede the format step below, which finds the device through getDevice() and would
        // otherwise skip it.
        mDevice = device;
    }
    configureDevice(*device);
    applyDeviceFormat(getPcmFormat(), getInputIsPcm());
    return true;
}

void unavclInOutWavePipe::destroyDevice() {
    releaseDevice();
}

// Ignores both arguments and hands over the stored settings instead, so callers store the PCM
// format first. It returns true even without a device.
bool unavclInOutWavePipe::applyDeviceFormat(WaveFormat const&, bool) {
    reconfigureDevice();
    return true;
}

void unavclInOutWavePipe::reconfigureDevice() {
    if (std::shared_ptr<WaveDevice> const device = getDevice()) {
        configureDevice(*device);
    }
}

unsigned unavclInOutWavePipe::getChunkSize() {
    return audioChunkBytes(getPcmFormat());
}

unsigned unavclInOutWavePipe::getChunkBytes() {
    return getChunkSize();
}

// Empty so that pipes without a codec can share setDriver().
void unavclInOutWavePipe::driverChanged() {}

void unavclInOutWavePipe::recreateDevice() {
    // Held through the reopen: a close that comes meanwhile waits, then closes for good.
    ActivationLock const activation(*this, CLOSE_TIMEOUT_MS);
    if (!activation) {
        return;
    }
    bool wasOpen;
    {
        DeviceEntry entry(*this, CLOSE_TIMEOUT_MS);
        if (!entry) {
            return;
        }
        // Read before createDevice(), which closes the old device and leaves the new one closed.
        wasOpen = isDeviceOpen();
        createDevice();
    }
    if (wasOpen) {
        setActive(true);
    }
}

}  // namespace VoiceClient
}  // namespace VESK
