#include <vesk/voiceclient/pipes/tunavclwaveoutdevice.h>

#include "pipes/wavedevice.h"

namespace VESK {
namespace VoiceClient {

TunavclWaveOutDevice::TunavclWaveOutDevice() : unavclInOutWavePipe(false, false) {}

TunavclWaveOutDevice::~TunavclWaveOutDevice() {
    closeAndUnlink();
    releaseDevice();
}

void TunavclWaveOutDevice::raise(EventSlot<unavclPipeDataEvent> const& event, void const* data, unsigned len) {
    if (auto const handler = event.get()) {
        (*handler)(this, const_cast<void*>(data), len);
    }
}

std::shared_ptr<WaveDevice> TunavclWaveOutDevice::newDevice() {
    return std::make_shared<WaveOutDevice>(
        [this](void const* data, unsigned len) { deliverFromDevice(data, len); },
        [this](void const* data, unsigned len) { raise(mOnFeedChunk, data, len); },
        [this](void const* data, unsigned len) { raise(mOnFeedDone, data, len); });
}

void TunavclWaveOutDevice::configureDevice(WaveDevice& device) {
    WaveDeviceSettings settings;
    settings.device.deviceId = getDeviceId();
    settings.device.overNum = getOverNum();
    settings.device.direct = getDirect();
    settings.device.mapped = getMapped();
    settings.format = getPcmFormat();
    static_cast<WaveOutDevice&>(device).configure(settings);
}

}  // namespace VoiceClient
}  // namespace VESK
