/*
 * Measures how loud the audio written to it is in bands of frequency. applyFormat() has to accept
 * a PCM format first; writeChunk() then mixes the channels to mono and collects FFT_SIZE samples,
 * analyseFrameLocked() transforms them and keeps each band's peak, and publishLocked() turns the
 * peaks into levels when an interval is over. Methods ending in Locked expect mLock to be held,
 * which is separate from UiControl's private lock of the same name.
 */
#include "audio/pcmsamples.h"
#include "pipes/formatexchangerecord.h"
#include "ui/uifftdisplay.h"

#include <algorithm>
#include <cmath>

namespace VESK {
namespace VoiceClient {

namespace {

constexpr unsigned HALF = UiFftDisplay::FFT_SIZE / 2;
constexpr double FULL_SCALE = 32768.0;
/// The squared amplitude of a sine from the sum of its squared bin magnitudes under a Hann
/// window: the bins of one side hold 3 A^2 N^2 / 32 of a sine of amplitude A.
constexpr double POWER_TO_AMPLITUDE2 = 32.0 / (3.0 * double(UiFftDisplay::FFT_SIZE) * UiFftDisplay::FFT_SIZE);

// Mirrors the lowest `bits` bits: with 3 bits, 6 (110) becomes 3 (011).
unsigned bitReverse(unsigned value, unsigned bits) {
    unsigned reversed = 0;
    for (unsigned i = 0; i < bits; ++i) {
        reversed = reversed << 1 | (value >> i & 1);
    }
    return reversed;
}

// A sine at full scale is 0 dB and gets MAX_BAND_LEVEL; one LEVEL_RANGE_DB lower gets 0, and
// results outside are clamped. Zero is handled first because its logarithm is not finite.
int levelOf(double amplitude2) {
    if (amplitude2 <= 0) {
        return 0;
    }
    double const db = 10.0 * std::log10(amplitude2 / (FULL_SCALE * FULL_SCALE));
    long const level = std::lround(UiFftDisplay::MAX_BAND_LEVEL * (1.0 + db / UiFftDisplay::LEVEL_RANGE_DB));
    return static_cast<int>(std::max(0L, std::min(level, long(UiFftDisplay::MAX_BAND_LEVEL))));
}

}  // namespace

UiFftDisplay::UiFftDisplay(std::string name) : UiControl(UI_FFT_DISPLAY, std::move(name)) {
    unsigned bits = 0;
    // The transform doubles its block size up to FFT_SIZE, so FFT_SIZE must be a power of two, 1
    // << bits.
    while ((1u << bits) < FFT_SIZE) {
        ++bits;
    }
    for (unsigned i = 0; i < FFT_SIZE; ++i) {
        mWindow[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * i / FFT_SIZE));
        mBitReversed[i] = bitReverse(i, bits);
    }
    for (unsigned i = 0; i < HALF; ++i) {
        mCos[i] = static_cast<float>(std::cos(2.0 * M_PI * i / FFT_SIZE));
        mSin[i] = static_cast<float>(-std::sin(2.0 * M_PI * i / FFT_SIZE));
    }
    // Tag 0 means no format yet: writeChunk() ignores data until applyFormat() sets one.
    mFormat.formatTag = 0;
    std::lock_guard<std::mutex> guard(mLock);
    resetLocked();
}

UiFftDisplay::~UiFftDisplay() {
    closeAndUnlink();
}

unsigned UiFftDisplay::getSteps() {
    std::lock_guard<std::mutex> guard(mLock);
    return mSteps;
}

bool UiFftDisplay::setSteps(unsigned steps) {
    if (steps == 0 || steps > MAX_STEPS) {
        return false;
    }
    std::lock_guard<std::mutex> guard(mLock);
    mSteps = steps;
    resetLocked();
    return true;
}

unsigned UiFftDisplay::getInterval() {
    std::lock_guard<std::mutex> guard(mLock);
    return mIntervalMs;
}

bool UiFftDisplay::setInterval(unsigned intervalMs) {
    if (intervalMs == 0) {
        return false;
    }
    std::lock_guard<std::mutex> guard(mLock);
    mIntervalMs = intervalMs;
    return true;
}

std::vector<int> UiFftDisplay::getBandLevels() {
    std::lock_guard<std::mutex> guard(mLock);
    return std::vector<int>(mLevels, mLevels + mSteps);
}

WaveFormat UiFftDisplay::getPcmFormat() {
    std::lock_guard<std::mutex> guard(mLock);
    return mFormat;
}

void UiFftDisplay::resetLocked() {
    // Band b covers the bins from HALF^(b / steps) on, each band at least one bin wide.
    mBandEdges[0] = 1;
    // At the low end rounding would repeat bins. If HALF were 256 with 16 steps, the powers would
    // round to 1, 1, 2, 3, 4, 6 and the edges become 1, 2, 3, 4, 5, 6. Bin 0, the constant part,
    // belongs to no band.
    for (unsigned b = 1; b < mSteps; ++b) {
        unsigned const edge = static_cast<unsigned>(std::lround(std::pow(double(HALF), double(b) / mSteps)));
        mBandEdges[b] = std::max(edge, mBandEdges[b - 1] + 1);
    }
    mBandEdges[mSteps] = HALF;
    std::fill(mPeaks, mPeaks + MAX_STEPS, 0.0);
    std::fill(mLevels, mLevels + MAX_STEPS, 0);
    mIntervalFrames = 0;
    mFrameFill = 0;
}

unsigned UiFftDisplay::writeChunk(void const* data, unsigned len, unavclInOutPipe*) {
    std::lock_guard<std::mutex> guard(mLock);
    if (mFormat.formatTag == 0 || data == nullptr) {
        return len;
    }
    unsigned const channels = mFormat.channels;
    int32_t mix = 0;
    unsigned const frames = forEachSample(data, len, mFormat, [&](unsigned channel, int32_t value) {
        mix += value;
        if (channel + 1 < channels) {
            return;
        }
        // The mean of the channels: 1000 and 3000 give 2000. mFrameFill outlasts the call, so
        // several chunks may fill one frame.
        mFrame[mFrameFill++] = static_cast<float>(mix) / channels;
        mix = 0;
        if (mFrameFill == FFT_SIZE) {
            analyseFrameLocked();
            mFrameFill = 0;
        }
    });
    mIntervalFrames += frames;
    // At 44100 Hz and 50 ms this is 2205 frames. The 64-bit product keeps long intervals from
    // wrapping.
    uint64_t const intervalFrames = std::max<uint64_t>(1, uint64_t(mFormat.samplesPerSec) * mIntervalMs / 1000);
    if (mIntervalFrames >= intervalFrames) {
        publishLocked();
        mIntervalFrames = 0;
    }
    return len;
}

void UiFftDisplay::analyseFrameLocked() {
    for (unsigned i = 0; i < FFT_SIZE; ++i) {
        mRe[mBitReversed[i]] = mFrame[i] * mWindow[i];
        mIm[mBitReversed[i]] = 0;
    }
    // Each pass joins pairs of transforms of half the size; the bit-reversed order above lets this
    // happen in place. `step` picks the matching angles from tables made for FFT_SIZE.
    for (unsigned size = 2; size <= FFT_SIZE; size *= 2) {
        unsigned const half = size / 2;
        unsigned const step = FFT_SIZE / size;
        for (unsigned start = 0; start < FFT_SIZE; start += size) {
            for (unsigned k = 0; k < half; ++k) {
                float const wr = mCos[k * step];
                float const wi = mSin[k * step];
                unsigned const a = start + k;
                unsigned const b = a + half;
                float const tr = mRe[b] * wr - mIm[b] * wi;
                float const ti = mRe[b] * wi + mIm[b] * wr;
                // The upper half is written first because it needs the old values of the lower
                // one.
                mRe[b] = mRe[a] - tr;
                mIm[b] = mIm[a] - ti;
                mRe[a] += tr;
                mIm[a] += ti;
            }
        }
    }
    for (unsigned band = 0; band < mSteps; ++band) {
        double power = 0;
        for (unsigned k = mBandEdges[band]; k < mBandEdges[band + 1]; ++k) {
            power += double(mRe[k]) * mRe[k] + double(mIm[k]) * mIm[k];
        }
        // The loudest frame of the interval counts, so a short sound between two publications
        // still shows.
        mPeaks[band] = std::max(mPeaks[band], power * POWER_TO_AMPLITUDE2);
    }
}

void UiFftDisplay::publishLocked() {
    for (unsigned band = 0; band < mSteps; ++band) {
        mLevels[band] = levelOf(mPeaks[band]);
        mPeaks[band] = 0;
    }
}

bool UiFftDisplay::applyFormat(void const* format, unsigned len, unavclInOutPipe* provider, bool restoreActive) {
    FormatExchangeRecord record;
    // Checked before the base class sees it, so an unsupported format leaves the display as it
    // was.
    if (!FormatExchangeRecord::fromBytes(format, len, record) ||
        !WaveFormat::isSupportedPcm(record.samplesPerSec, record.bitsPerSample, record.numChannels)) {
        return false;
    }
    if (!unavclInOutPipe::applyFormat(format, len, provider, restoreActive)) {
        return false;
    }
    std::lock_guard<std::mutex> guard(mLock);
    mFormat = WaveFormat::pcm(record.samplesPerSec, static_cast<uint16_t>(record.bitsPerSample),
                              static_cast<uint16_t>(record.numChannels));
    resetLocked();
    return true;
}

void UiFftDisplay::closeDevice() {
    unavclInOutPipe::closeDevice();
    // Taken only after the base class has closed, so that nothing it calls runs under mLock.
    std::lock_guard<std::mutex> guard(mLock);
    resetLocked();
}

}  // namespace VoiceClient
}  // namespace VESK
