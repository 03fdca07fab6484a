// The spectrum display fed by a pipe: band levels of sines, the interval, and its state.

#include "pipes/formatexchangerecord.h"
#include "ui/uifftdisplay.h"
#include "voiceclient/support/audiotest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace VESK::VoiceClient;
using VoiceTest::Bytes;

namespace {

std::string textOf(std::vector<int> const& levels) {
    std::string text;
    for (int level : levels) {
        text += (text.empty() ? "" : " ") + std::to_string(level);
    }
    return text;
}

/// `count` samples of a sine of `hz` at 8000 Hz with `amplitude`, as bytes.
Bytes sine(double hz, double amplitude, std::size_t count) {
    VoiceTest::Samples samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        samples[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * hz * double(i) / 8000.0)));
    }
    return VoiceTest::bytesOfSamples(samples);
}

Bytes record(uint32_t rate, uint32_t bits, uint32_t channels, uint32_t tag = WaveFormat::TAG_PCM) {
    FormatExchangeRecord r;
    r.formatTag = tag;
    r.samplesPerSec = rate;
    r.bitsPerSample = bits;
    r.numChannels = channels;
    return r.toBytes();
}

/// A display fed by a plain pipe, both open, the display told 8000 Hz, 16 bits, mono.
class UiFftDisplayTest : public testing::Test {
protected:
    void SetUp() override {
        mSource.addConsumer(&mDisplay);
        ASSERT_TRUE(mSource.setActive(true));
        Bytes const format = record(8000, 16, 1);
        ASSERT_TRUE(mDisplay.applyFormat(format.data(), unsigned(format.size()), &mSource, true));
    }

    /// Feeds `bytes` in 40 ms chunks.
    void feed(Bytes const& bytes) {
        for (std::size_t at = 0; at < bytes.size(); at += 640) {
            mSource.dataProduced(&bytes[at], unsigned(std::min<std::size_t>(640, bytes.size() - at)), nullptr);
        }
    }

    UiFftDisplay mDisplay{"c_band_in"};
    unavclInOutPipe mSource;
};

}  // namespace

TEST_F(UiFftDisplayTest, ShowsTheOctaveOfASineOncePerInterval) {
    EXPECT_EQ(UI_FFT_DISPLAY, mDisplay.getKind());
    EXPECT_EQ("c_band_in", mDisplay.getName());
    EXPECT_TRUE(mDisplay.getActive());

    feed(sine(1500, 16384, 2240));  // 280 ms: the first interval is not over
    EXPECT_EQ("0 0 0 0 0 0 0", textOf(mDisplay.getBandLevels()));
    feed(sine(1500, 16384, 320));
    // 1500 Hz lies in the band of 1000-2000 Hz; half of full scale is 6 dB down.
    EXPECT_EQ("0 0 0 0 0 90 0", textOf(mDisplay.getBandLevels()));

    // Two intervals each, so that the one shown holds no frame of the sound before.
    feed(sine(375, 32767, 4800));
    EXPECT_EQ("0 0 0 100 0 0 0", textOf(mDisplay.getBandLevels()));
    feed(sine(375, 33, 4800));  // 60 dB down
    EXPECT_EQ("0 0 0 0 0 0 0", textOf(mDisplay.getBandLevels()));
}

TEST_F(UiFftDisplayTest, ClosedItTakesNothingAndShowsNothing) {
    feed(sine(1500, 16384, 2400));
    ASSERT_EQ(90, mDisplay.getBandLevels()[5]);
    mDisplay.setActive(false);
    EXPECT_EQ("0 0 0 0 0 0 0", textOf(mDisplay.getBandLevels()));
    uint64_t const taken = mDisplay.getInBytes();
    feed(sine(1500, 16384, 2400));
    EXPECT_EQ("0 0 0 0 0 0 0", textOf(mDisplay.getBandLevels()));
    EXPECT_EQ(taken, mDisplay.getInBytes());
}

TEST_F(UiFftDisplayTest, TakesThePcmSideOfRecordsAndRefusesOthers) {
    Bytes const decoder = record(8000, 16, 2, WaveFormat::TAG_GSM610);  // a decoder's record: PCM comes
    ASSERT_TRUE(mDisplay.applyFormat(decoder.data(), unsigned(decoder.size()), &mSource, true));
    EXPECT_EQ(WaveFormat::pcm(8000, 16, 2), mDisplay.getPcmFormat());

    for (Bytes const& refused : {record(500, 16, 1), record(8000, 12, 1), record(8000, 16, 3), Bytes(19, 0)}) {
        EXPECT_FALSE(mDisplay.applyFormat(refused.data(), unsigned(refused.size()), &mSource, true));
    }
    EXPECT_EQ(WaveFormat::pcm(8000, 16, 2), mDisplay.getPcmFormat());

    // Stereo is mixed: a sine on one channel only is 6 dB down.
    VoiceTest::Samples const left = VoiceTest::samplesOfBytes(sine(1500, 32767, 2400));
    VoiceTest::Samples stereo;
    for (int16_t sample : left) {
        stereo.push_back(sample);
        stereo.push_back(0);
    }
    feed(VoiceTest::bytesOfSamples(stereo));
    EXPECT_EQ("0 0 0 0 0 90 0", textOf(mDisplay.getBandLevels()));
}

TEST(UiFftDisplay, IgnoresAudioBeforeItsFirstFormatAndKeepsItsSettingsInRange) {
    UiFftDisplay display("c_band_out");
    unavclInOutPipe source;
    source.addConsumer(&display, false);
    ASSERT_TRUE(source.setActive(true));
    Bytes const audio = sine(1500, 16384, 4800);
    source.dataProduced(audio.data(), unsigned(audio.size()), nullptr);
    EXPECT_EQ("0 0 0 0 0 0 0", textOf(display.getBandLevels()));
    EXPECT_EQ(0, display.getPcmFormat().formatTag);

    EXPECT_FALSE(display.setSteps(0));
    EXPECT_FALSE(display.setSteps(UiFftDisplay::MAX_STEPS + 1));
    EXPECT_FALSE(display.setInterval(0));
    EXPECT_TRUE(display.setSteps(UiFftDisplay::MAX_STEPS));
    EXPECT_EQ(UiFftDisplay::MAX_STEPS, display.getBandLevels().size());
    EXPECT_EQ(300u, display.getInterval());
}
