/*
 * Converts audio between PCM and a coded format by giving a WaveCodecDevice a CodecSetup that says
 * how to open the conversion stream. applyDeviceFormat builds a fresh setup from a plug-in library
 * or a registry driver, publishes it under mSetupLock and reconfigures the device, for which
 * configureDevice fetches the current setup. A driver change publishes an empty setup, so a format
 * must be applied again before there is a stream to open.
 */
#include "codecs/acmcodecregistry.h"
#include "codecs/plugincodeclibrary.h"
#include "pipes/tunavclwavecodecdevice.h"
#include "pipes/wavedevice.h"

#include <algorithm>

namespace VESK {
namespace VoiceClient {

namespace {

/// The plug-in's coded side as a format, for sizing the kept output.
WaveFormat pluginCodedFormat(PluginCodecLibrary::Codec const& codec) {
    WaveFormat format;
    format.formatTag = 0;
    format.channels = 1;
    format.samplesPerSec = codec.sampleRate;
    format.blockAlign = static_cast<uint16_t>(std::min(codec.bytesPerFrame, 0xFFFFu));
    // The product is taken in 64 bits so that it cannot wrap before the division: 33 bytes per 160
    // samples at 8000 Hz give 33 * 8000 / 160 = 1650 bytes per second.
    format.avgBytesPerSec =
        static_cast<uint32_t>(uint64_t(codec.bytesPerFrame) * codec.sampleRate / codec.samplesPerFrame);
    return format;
}

}  // namespace

TunavclWaveCodecDevice::TunavclWaveCodecDevice()
    : unavclInOutWavePipe(true, true), mSetup(std::make_shared<CodecSetup>()) {
    setIsFormatProvider(true);
}

TunavclWaveCodecDevice::~TunavclWaveCodecDevice() {
    closeAndUnlink();
    releaseDevice();
}

std::shared_ptr<WaveDevice> TunavclWaveCodecDevice::newDevice() {
    return std::make_shared<WaveCodecDevice>([this](void const* data, unsigned len) { deliverFromDevice(data, len); });
}

void TunavclWaveCodecDevice::configureDevice(WaveDevice& device) {
    std::shared_ptr<CodecSetup> setup;
    {
        std::lock_guard<std::mutex> guard(mSetupLock);
        setup = mSetup;
    }
    static_cast<WaveCodecDevice&>(device).configure(setup);
}

void TunavclWaveCodecDevice::selectDriver() {
    AcmDriverMode const mode = getDriverMode();
    bool const useRegistry = mode == unacdm_acm || mode == unacdm_internal;
    setDriver(useRegistry ? AcmCodecRegistry::instance().findDriver(getFormatTag()) : nullptr);
}

void TunavclWaveCodecDevice::driverChanged() {
    {
        std::lock_guard<std::mutex> guard(mSetupLock);
        mSetup = std::make_shared<CodecSetup>();
    }
    reconfigureDevice();
}

bool TunavclWaveCodecDevice::applyDeviceFormat(WaveFormat const& format, bool isInputSide) {
    bool const encode = getInputIsPcm();
    // The two flags differ on the coded side: a decoder's input or an encoder's output. The driver
    // is looked up by tag, so a new tag must select it again before getDriver() is used below.
    if (isInputSide != encode && format.formatTag != getFormatTag()) {
        storeFormatTag(format.formatTag);
        selectDriver();
    }
    auto setup = std::make_shared<CodecSetup>();
    setup->encode = encode;
    if (getDriverMode() == unacdm_openH323plugin) {
        std::shared_ptr<PluginCodecLibrary> const library = PluginCodecLibrary::load(getDriverLibrary());
        std::size_t const index = getFormatTag();
        unsigned rate = 8000;
        // The index is checked before getCodec() uses it. If no codec fits, the setup stays empty,
        // yet the PCM format still becomes 8000 Hz, 16-bit mono.
        if (library && index < library->getCodecCount() && (encode || library->getCodec(index).canDecode)) {
            PluginCodecLibrary::Codec const& codec = library->getCodec(index);
            rate = codec.sampleRate;
            setup->makeStream = [library, index, encode] { return library->openStream(index, encode); };
            setup->pcm = WaveFormat::pcm(rate, 16, 1);
            setup->output = encode ? pluginCodedFormat(codec) : setup->pcm;
        }
        setPcmFormat(WaveFormat::pcm(rate, 16, 1));
    } else if (AcmDriver const* driver = getDriver()) {
        WaveFormat pcm;
        WaveFormat coded;
        // The assignment inside each call fills in the side already known, and the driver derives
        // the other from it.
        bool const ready = format.isPcm()
                               ? driver->codedFormatFor(pcm = WaveFormat::pcm(format.samplesPerSec,
                                                                              format.bitsPerSample, format.channels),
                                                        coded)
                               : driver->pcmFormatFor(coded = format, pcm);
        if (ready) {
            WaveFormat const from = encode ? pcm : coded;
            WaveFormat const to = encode ? coded : pcm;
            setup->makeStream = [driver, from, to] { return driver->openStream(from, to); };
            setup->pcm = pcm;
            setup->output = to;
            setPcmFormat(pcm);
        }
    }
    // A failed attempt is published as well: its setup has no makeStream and replaces the previous
    // one, so the old conversion does not linger under a new format.
    bool const ready = static_cast<bool>(setup->makeStream);
    {
        std::lock_guard<std::mutex> guard(mSetupLock);
        mSetup = setup;
    }
    reconfigureDevice();
    return ready;
}

}  // namespace VoiceClient
}  // namespace VESK
