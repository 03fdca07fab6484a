/*
 * Decides block by block whether PCM audio contains speech, by comparing its mean squared sample
 * value with a noise floor. The floor drops at once to a quieter block and rises slowly otherwise;
 * both it and the hangover carry over between calls until reset().
 */
#include "audio/dspsilencedetector.h"
#include "audio/pcmsamples.h"

#include <algorithm>
#include <cmath>

namespace VESK {
namespace VoiceClient {

void DspSilenceDetector::reset() {
    mStarted = false;
    mFloor = 0;
    mHangoverSamples = 0;
}

bool DspSilenceDetector::process(void const* data, unsigned len, WaveFormat const& format) {
    double sum = 0;
    unsigned count = 0;
    unsigned const frames = forEachSample(data, len, format, [&](unsigned, int32_t value) {
        sum += double(value) * value;
        ++count;
    });
    if (frames == 0 || format.samplesPerSec == 0) {
        return false;
    }
    double const energy = sum / count;
    if (!mStarted || energy < mFloor) {
        mFloor = energy;
        mStarted = true;
    } else {
        double const seconds = double(frames) / format.samplesPerSec;
        // The floor doubles every FLOOR_DOUBLING_MS but never passes the current energy. Raising
        // it to at least 1 first lets a floor of 0 grow.
        mFloor = std::min(energy, std::max(mFloor, 1.0) * std::exp2(seconds * 1000.0 / FLOOR_DOUBLING_MS));
    }
    bool const speech = energy >= MIN_SPEECH_ENERGY && energy >= SPEECH_RATIO * mFloor;
    if (speech) {
        mHangoverSamples = uint64_t(HANGOVER_MS) * format.samplesPerSec / 1000;
        return true;
    }
    // Blocks after speech still count as speech until this many frames have passed.
    if (mHangoverSamples > 0) {
        mHangoverSamples = mHangoverSamples > frames ? mHangoverSamples - frames : 0;
        return true;
    }
    return false;
}

}  // namespace VoiceClient
}  // namespace VESK
