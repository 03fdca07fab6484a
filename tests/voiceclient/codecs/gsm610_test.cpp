#include "codecs/gsm610decoder.h"
#include "codecs/gsm610encoder.h"
#include "platform/crc32.h"
#include "voiceclient/support/audiotest.h"
#include "voiceclient/support/libgsmreference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace VESK::VoiceClient;
using VoiceTest::Samples;

namespace {

/// Signals that drive the codec through its corners: silence, speech-like tones, full-scale
/// squares (saturation), white noise at full scale, and quiet noise (tiny block amplitudes).
struct Signal {
    char const* name;
    Samples samples;
};

std::vector<Signal> testSignals() {
    std::mt19937 random(7);
    Samples noise(16000);
    Samples quiet(16000);
    for (std::size_t i = 0; i < noise.size(); ++i) {
        noise[i] = static_cast<int16_t>(int(random() % 65536) - 32768);
        quiet[i] = static_cast<int16_t>(int(random() % 41) - 20);
    }
    return {{"silence", Samples(3200, 0)},
            {"speech", VoiceTest::speechLike(16000)},
            {"square", VoiceTest::squareWave(16000, 32767, 37)},
            {"negative square", VoiceTest::squareWave(16000, -32768, 80)},
            {"noise", noise},
            {"quiet noise", quiet}};
}

std::vector<uint8_t> encodeAll(Samples const& samples) {
    Gsm610Encoder encoder;
    std::vector<uint8_t> coded(samples.size() / Gsm610Frame::BLOCK_SAMPLES * Gsm610Frame::BLOCK_BYTES);
    for (std::size_t b = 0; b * Gsm610Frame::BLOCK_SAMPLES < samples.size(); ++b) {
        encoder.encodeBlock(&samples[b * Gsm610Frame::BLOCK_SAMPLES], &coded[b * Gsm610Frame::BLOCK_BYTES]);
    }
    return coded;
}

Samples decodeAll(std::vector<uint8_t> const& coded) {
    Gsm610Decoder decoder;
    Samples samples(coded.size() / Gsm610Frame::BLOCK_BYTES * Gsm610Frame::BLOCK_SAMPLES);
    for (std::size_t b = 0; b * Gsm610Frame::BLOCK_BYTES < coded.size(); ++b) {
        decoder.decodeBlock(&coded[b * Gsm610Frame::BLOCK_BYTES], &samples[b * Gsm610Frame::BLOCK_SAMPLES]);
    }
    return samples;
}

}  // namespace

#ifdef VESK_TEST_WITH_LIBGSM
TEST(Gsm610, EncoderAndDecoderMatchLibgsmBitForBit) {
    for (Signal const& signal : testSignals()) {
        SCOPED_TRACE(signal.name);
        VoiceTest::LibGsm referenceEncoder;
        VoiceTest::LibGsm referenceDecoder;
        std::vector<uint8_t> const coded = encodeAll(signal.samples);
        Samples const decoded = decodeAll(coded);
        for (std::size_t b = 0; b < coded.size() / Gsm610Frame::BLOCK_BYTES; ++b) {
            uint8_t block[Gsm610Frame::BLOCK_BYTES];
            referenceEncoder.encodeBlock(&signal.samples[b * Gsm610Frame::BLOCK_SAMPLES], block);
            ASSERT_EQ(std::vector<uint8_t>(block, block + Gsm610Frame::BLOCK_BYTES),
                      std::vector<uint8_t>(&coded[b * Gsm610Frame::BLOCK_BYTES],
                                           &coded[(b + 1) * Gsm610Frame::BLOCK_BYTES]))
                << "block " << b;
            int16_t samples[Gsm610Frame::BLOCK_SAMPLES];
            referenceDecoder.decodeBlock(block, samples);
            ASSERT_EQ(Samples(samples, samples + Gsm610Frame::BLOCK_SAMPLES),
                      Samples(&decoded[b * Gsm610Frame::BLOCK_SAMPLES], &decoded[(b + 1) * Gsm610Frame::BLOCK_SAMPLES]))
                << "block " << b;
        }
    }
}

TEST(Gsm610, DecoderMatchesLibgsmOnArbitraryBlocks) {
    // Every bit pattern is a block: lags outside 40..120, extreme amplitudes and gains.
    std::mt19937 random(11);
    std::vector<uint8_t> coded(400 * Gsm610Frame::BLOCK_BYTES);
    for (uint8_t& byte : coded) {
        byte = static_cast<uint8_t>(random());
    }
    Samples const decoded = decodeAll(coded);
    VoiceTest::LibGsm reference;
    for (std::size_t b = 0; b < 400; ++b) {
        int16_t samples[Gsm610Frame::BLOCK_SAMPLES];
        reference.decodeBlock(&coded[b * Gsm610Frame::BLOCK_BYTES], samples);
        ASSERT_EQ(Samples(samples, samples + Gsm610Frame::BLOCK_SAMPLES),
                  Samples(&decoded[b * Gsm610Frame::BLOCK_SAMPLES], &decoded[(b + 1) * Gsm610Frame::BLOCK_SAMPLES]))
            << "block " << b;
    }
}
#endif

TEST(Gsm610, KnownAnswers) {
    // CRC-32 (the client's) of the coded blocks and of their decoding, as libgsm gives them,
    // so that the codec stays exact where libgsm is not installed. The speech-like signal is
    // left out: it goes through sin(), whose last bit may differ between C libraries.
    struct Case {
        std::string name;
        uint32_t coded;
        uint32_t decoded;
    };
    Case const cases[] = {
        {"silence", 0x741CA2BC, 0x21CE149C},         {"square", 0x3D7B545F, 0x8CCF1764},
        {"negative square", 0x507C8C09, 0xDBE0AAE3}, {"noise", 0xACC5FAF0, 0x6FF26009},
        {"quiet noise", 0x97CC449D, 0xA5F2C9B8},
    };
    std::vector<Signal> const signals = testSignals();
    for (Case const& expected : cases) {
        SCOPED_TRACE(expected.name);
        auto const signal = std::find_if(signals.begin(), signals.end(),
                                         [&expected](Signal const& s) { return expected.name == s.name; });
        ASSERT_NE(signals.end(), signal);
        std::vector<uint8_t> const coded = encodeAll(signal->samples);
        VoiceTest::Bytes const decoded = VoiceTest::bytesOfSamples(decodeAll(coded));
        EXPECT_EQ(expected.coded, crc32(coded.data(), coded.size()));
        EXPECT_EQ(expected.decoded, crc32(decoded.data(), decoded.size()));
    }
}

TEST(Gsm610, Wav49PackingPutsFieldsLeastSignificantBitFirst) {
    Gsm610Frame first{};
    Gsm610Frame second{};
    first.LARc[0] = 0x2A;    // 6 bits: 101010
    first.LARc[1] = 0x3F;    // 6 bits, so byte 1 takes its upper four
    second.xMc[3][12] = 5;   // the very last field: the top three bits of byte 64
    uint8_t block[Gsm610Frame::BLOCK_BYTES];
    Gsm610Frame::packWav49(first, second, block);
    EXPECT_EQ(0xEA, block[0]);  // LARc[0] in bits 0-5, LARc[1]'s low bits in 6-7
    EXPECT_EQ(0x0F, block[1] & 0x0F);
    EXPECT_EQ(5, block[64] >> 5);

    Gsm610Frame a;
    Gsm610Frame b;
    Gsm610Frame::unpackWav49(block, a, b);
    EXPECT_EQ(0x2A, a.LARc[0]);
    EXPECT_EQ(0x3F, a.LARc[1]);
    EXPECT_EQ(5, b.xMc[3][12]);
    EXPECT_EQ(0, b.xMc[3][11]);
}

TEST(Gsm610, CodingSpeechKeepsItsShape) {
    Samples const speech = VoiceTest::speechLike(16000);
    Samples const decoded = decodeAll(encodeAll(speech));
    // The codec delays nothing and loses some detail: compare the energy of the error with the
    // signal's after the filters have settled.
    double signal = 0;
    double error = 0;
    for (std::size_t i = 800; i < speech.size(); ++i) {
        signal += double(speech[i]) * speech[i];
        error += (double(speech[i]) - decoded[i]) * (double(speech[i]) - decoded[i]);
    }
    EXPECT_GT(signal / error, 4.0);  // better than 6 dB
}
