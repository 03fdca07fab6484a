#ifndef VESK_VOICECLIENT_UI_UIFFTDISPLAY_H
#define VESK_VOICECLIENT_UI_UIFFTDISPLAY_H

#include "api.h"
#include "audio/waveformat.h"
#include "pipes/unavclinoutpipe.h"
#include "ui/uicontrol.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace VESK {
namespace VoiceClient {

/// A spectrum display: a control that is also a consumer pipe. While it is open (`active`) it
/// keeps the level of each of `steps` frequency bands of the PCM audio its providers give it;
/// a window shows them as bars. Closed, it takes nothing and its levels are 0.
///
///     UiFftDisplay& band = form.addControl(std::make_unique<UiFftDisplay>("c_band_in"));
///     band.setSteps(7);
///     band.setInterval(300);
///     microphone.addConsumer(&band);              // gets the microphone's format and state
///     ... band.getBandLevels() ...                // 7 levels, 0 .. MAX_BAND_LEVEL
///
/// Analysis: the audio (mixed to mono) is cut into frames of FFT_SIZE samples, each windowed
/// (Hann) and transformed. The bands split the frequencies from one bin (rate / FFT_SIZE) to
/// half the rate into `steps` ranges of equal width on a logarithmic scale (with 7 steps, the
/// octaves). A band's level is its amplitude on a scale of LEVEL_RANGE_DB decibels below full
/// scale: a full-scale sine in a band gives MAX_BAND_LEVEL, one 6 dB lower about 90, anything
/// LEVEL_RANGE_DB lower or quieter 0. The levels shown are the peaks of the last `interval`
/// milliseconds of audio (audio time, not the clock), renewed once per interval.
///
/// Formats: a record from a provider (FormatExchangeRecord, whose PCM side is what arrives:
/// a decoder's record names its coded tag but passes PCM) sets the PCM format; one whose rate,
/// bits or channels the voice client does not handle is refused. Chunks before the first
/// format are ignored.
///
/// Threads: chunks arrive on the providers' threads; every operation may be called from any
/// thread.
class TOLVARVOICE_API UiFftDisplay : public unavclInOutPipe, public UiControl {
public:
    /// Samples of one transform.
    static constexpr unsigned FFT_SIZE = 256;
    static constexpr unsigned MAX_STEPS = 32;
    static constexpr unsigned DEFAULT_STEPS = 7;
    static constexpr unsigned DEFAULT_INTERVAL_MS = 300;
    static constexpr int MAX_BAND_LEVEL = 100;
    static constexpr double LEVEL_RANGE_DB = 60.0;

    /// A closed display named `name` with DEFAULT_STEPS bands and DEFAULT_INTERVAL_MS.
    explicit UiFftDisplay(std::string name);
    ~UiFftDisplay() override;

    unsigned getSteps();
    /// The number of bands, 1 .. MAX_STEPS. False, nothing changed, for another value. The
    /// levels start anew.
    bool setSteps(unsigned steps);
    unsigned getInterval();
    /// Milliseconds of audio per shown level, at least 1. False, nothing changed, for 0.
    bool setInterval(unsigned intervalMs);
    /// The shown level of each band, lowest frequencies first, 0 .. MAX_BAND_LEVEL.
    std::vector<int> getBandLevels();
    /// The PCM format of the audio (formatTag 0 before a format came).
    WaveFormat getPcmFormat();

    /// Analyses the chunk. Returns `len`: the display takes everything.
    unsigned writeChunk(void const* data, unsigned len, unavclInOutPipe* provider) override;
    /// As the base pipe; when that takes the record, the PCM format follows it (see the class).
    bool applyFormat(void const* format, unsigned len, unavclInOutPipe* provider, bool restoreActive) override;
    /// Closes; the levels fall to 0.
    void closeDevice() override;

private:
    /// Under mLock: levels, peaks and the partial frame start anew; band edges follow the steps.
    void resetLocked();
    /// Under mLock: transforms the full frame and raises the band peaks.
    void analyseFrameLocked();
    /// Under mLock: the peaks become the shown levels.
    void publishLocked();

    std::mutex mLock;  ///< guards everything below
    unsigned mSteps = DEFAULT_STEPS;
    unsigned mIntervalMs = DEFAULT_INTERVAL_MS;
    WaveFormat mFormat;
    unsigned mBandEdges[MAX_STEPS + 1] = {};  ///< first bin of each band, then the end
    double mPeaks[MAX_STEPS] = {};            ///< squared amplitude, in this interval
    int mLevels[MAX_STEPS] = {};
    uint64_t mIntervalFrames = 0;             ///< samples per channel seen in this interval
    float mFrame[FFT_SIZE] = {};
    unsigned mFrameFill = 0;
    float mWindow[FFT_SIZE] = {};
    float mCos[FFT_SIZE / 2] = {};
    float mSin[FFT_SIZE / 2] = {};
    unsigned mBitReversed[FFT_SIZE] = {};
    float mRe[FFT_SIZE] = {};
    float mIm[FFT_SIZE] = {};
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
