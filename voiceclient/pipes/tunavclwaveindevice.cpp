/*
 * Captures audio through a WaveInDevice, which calls back into this pipe with chunks to deliver
 * and with changes of the silence decision. The threshold settings live here under mLock, and each
 * setter reconfigures the device so that configureDevice can hand it the new values.
 */
#include "pipes/tunavclwaveindevice.h"
#include "pipes/wavedevice.h"


namespace VESK {
namespace VoiceClient {

TunavclWaveInDevice::TunavclWaveInDevice() : unavclInOutWavePipe(false, true) {
    setIsFormatProvider(true);
}

TunavclWaveInDevice::~TunavclWaveInDevice() {
    closeAndUnlink();
    releaseDevice();
}

int TunavclWaveInDevice::getMinVolumeLevel() {
    std::lock_guard<std::mutex> guard(mLock);
    return mMinVolumeLevel;
}

void TunavclWaveInDevice::setMinVolumeLevel(int value) {
    {
        // The lock ends before reconfigureDevice(), because configureDevice reads the value back
        // through a getter that takes the same non-recursive mutex.
        std::lock_guard<std::mutex> guard(mLock);
        mMinVolumeLevel = value;
    }
    reconfigureDevice();
}

unsigned TunavclWaveInDevice::getMinActiveTime() {
    std::lock_guard<std::mutex> guard(mLock);
    return mMinActiveTime;
}

void TunavclWaveInDevice::setMinActiveTime(unsigned value) {
    {
        std::lock_guard<std::mutex> guard(mLock);
        mMinActiveTime = value;
    }
    reconfigureDevice();
}

std::shared_ptr<WaveDevice> TunavclWaveInDevice::newDevice() {
    return std::make_shared<WaveInDevice>([this](void const* data, unsigned len) { deliverFromDevice(data, len); },
                                          [this](bool passThrough) {
                                              // The handler is looked up at each change, so one
                                              // set after the device was created is still called.
                                              if (auto const handler = mOnThreshold.get()) {
                                                  (*handler)(this, passThrough);
                                              }
                                          });
}

void TunavclWaveInDevice::configureDevice(WaveDevice& device) {
    WaveInDevice& in = static_cast<WaveInDevice&>(device);
    in.configure(WaveDeviceSettings::of(*this));
    in.setSilenceDetection(getSilenceDetectionMode(), getMinVolumeLevel(), getMinActiveTime());
}

}  // namespace VoiceClient
}  // namespace VESK
