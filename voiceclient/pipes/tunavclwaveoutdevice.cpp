/*
 * Plays audio through a WaveOutDevice, whose three callbacks return chunks to this pipe's
 * consumers and raise the feed events.
 */
#include "pipes/tunavclwaveoutdevice.h"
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
    // The three callbacks have the same signature, so swapping them would still compile: delivery
    // comes first, then queued, then played. Each holds a bare this, hence the destructor releases
    // the device while the event slots still exist.
    return std::make_shared<WaveOutDevice>(
        [this](void const* data, unsigned len) { deliverFromDevice(data, len); },
        [this](void const* data, unsigned len) { raise(mOnFeedChunk, data, len); },
        [this](void const* data, unsigned len) { raise(mOnFeedDone, data, len); });
}

void TunavclWaveOutDevice::configureDevice(WaveDevice& device) {
    static_cast<WaveOutDevice&>(device).configure(WaveDeviceSettings::of(*this));
}

}  // namespace VoiceClient
}  // namespace VESK
