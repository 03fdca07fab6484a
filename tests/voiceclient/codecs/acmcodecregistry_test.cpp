/*
 * Checks the codec registry, the drivers it finds by format tag, and the streams those drivers
 * open. A driver first tells which coded or PCM format matches a given one, then opens a stream
 * for the pair or returns null. A stream converts whole blocks, appends the result to the output
 * and keeps the unfinished rest of the input for the next call.
 */
#include "codecs/acmcodecregistry.h"
#include "codecs/gsm610encoder.h"
#include "voiceclient/support/audiotest.h"

#include <gtest/gtest.h>

#include <vector>

using namespace VESK::VoiceClient;
using VoiceTest::Bytes;

TEST(AcmCodecRegistry, KnowsPcmAndGsm610AndTheirFormats) {
    AcmCodecRegistry const& registry = AcmCodecRegistry::instance();
    EXPECT_EQ(&registry, &AcmCodecRegistry::instance());
    ASSERT_NE(nullptr, registry.findDriver(1));
    ASSERT_NE(nullptr, registry.findDriver(49));
    EXPECT_EQ(nullptr, registry.findDriver(2));
    EXPECT_EQ("GSM 6.10", registry.findDriver(49)->getName());
    // The GSM 6.10 record is the longest, with 18 bytes and 2 extra ones.
    EXPECT_EQ(20u, registry.getMaxFormatSize());

    std::vector<AcmFormatChoice> const formats = registry.getFormats();
    ASSERT_FALSE(formats.empty());
    // The order of the list matters here: PCM formats come first and GSM 6.10 last.
    EXPECT_EQ(WaveFormat::gsm610(), formats.back().format);
    EXPECT_EQ("GSM 6.10 8000 Hz, mono", formats.back().description);
    EXPECT_EQ("PCM 8000 Hz, 8 bit, mono", formats.front().description);
}

TEST(AcmCodecRegistry, Gsm610CodesOnlyEightKilohertzSixteenBitMono) {
    AcmDriver const& gsm = *AcmCodecRegistry::instance().findDriver(49);
    WaveFormat coded;
    ASSERT_TRUE(gsm.codedFormatFor(WaveFormat::pcm(8000, 16, 1), coded));
    EXPECT_EQ(WaveFormat::gsm610(), coded);
    // Each format differs from the accepted one in a single property: rate, bits or channels.
    for (WaveFormat const& other :
         {WaveFormat::pcm(16000, 16, 1), WaveFormat::pcm(8000, 8, 1), WaveFormat::pcm(8000, 16, 2)}) {
        EXPECT_FALSE(gsm.codedFormatFor(other, coded)) << other.describe();
        EXPECT_EQ(nullptr, gsm.openStream(other, WaveFormat::gsm610())) << other.describe();
    }
    WaveFormat pcm;
    ASSERT_TRUE(gsm.pcmFormatFor(WaveFormat::gsm610(), pcm));
    EXPECT_EQ(WaveFormat::pcm(8000, 16, 1), pcm);
    WaveFormat wrongBlocks = WaveFormat::gsm610();
    // The tag still says GSM 6.10, but a block of 33 bytes instead of 65 is refused.
    wrongBlocks.blockAlign = 33;
    EXPECT_FALSE(gsm.pcmFormatFor(wrongBlocks, pcm));
}

TEST(AcmStream, BuffersInputAcrossChunkBorders) {
    AcmDriver const& gsm = *AcmCodecRegistry::instance().findDriver(49);
    std::unique_ptr<AcmStream> encoder = gsm.openStream(WaveFormat::pcm(8000, 16, 1), WaveFormat::gsm610());
    ASSERT_NE(nullptr, encoder);
    // The 960 samples are 1920 bytes, or three blocks of 640 bytes that code to 65 bytes each.
    Bytes const pcm = VoiceTest::bytesOfSamples(VoiceTest::speechLike(3 * 320));

    Bytes out;
    EXPECT_EQ(65u, encoder->convert(pcm.data(), 1000, out));  // one block, 360 bytes kept
    EXPECT_EQ(360u, encoder->getPendingBytes());
    EXPECT_EQ(0u, encoder->convert(pcm.data() + 1000, 100, out));
    EXPECT_EQ(460u, encoder->getPendingBytes());
    // The 460 bytes kept and the 820 passed here make 1280, exactly two blocks, so nothing is left
    // over.
    EXPECT_EQ(130u, encoder->convert(pcm.data() + 1100, static_cast<unsigned>(pcm.size() - 1100), out));
    EXPECT_EQ(0u, encoder->getPendingBytes());

    // The same bytes as three whole blocks at once.
    Gsm610Encoder direct;
    Bytes expected(3 * 65);
    VoiceTest::Samples const samples = VoiceTest::samplesOfBytes(pcm);
    for (int b = 0; b < 3; ++b) {
        // One encoder codes the blocks in order, because GSM 6.10 carries its filter state from
        // block to block.
        direct.encodeBlock(&samples[320 * b], &expected[65 * b]);
    }
    EXPECT_EQ(expected, out);

    std::unique_ptr<AcmStream> decoder = gsm.openStream(WaveFormat::gsm610(), WaveFormat::pcm(8000, 16, 1));
    ASSERT_NE(nullptr, decoder);
    Bytes decoded;
    // One byte short of a block gives no output, but the 64 bytes are kept and count in the next
    // call.
    EXPECT_EQ(0u, decoder->convert(out.data(), 64, decoded));
    EXPECT_EQ(1280u, decoder->convert(out.data() + 64, 70, decoded));  // 134 bytes: two blocks
    EXPECT_EQ(4u, decoder->getPendingBytes());
    // Resetting throws away the 4 bytes of the unfinished block.
    decoder->reset();
    EXPECT_EQ(0u, decoder->getPendingBytes());
}

TEST(AcmStream, PcmPassesThroughUnchangedAndOnlyToItself) {
    AcmDriver const& pcm = *AcmCodecRegistry::instance().findDriver(1);
    WaveFormat const stereo = WaveFormat::pcm(22050, 16, 2);
    // The driver copies but does not mix channels, so stereo to mono opens no stream.
    EXPECT_EQ(nullptr, pcm.openStream(stereo, WaveFormat::pcm(22050, 16, 1)));
    std::unique_ptr<AcmStream> copy = pcm.openStream(stereo, stereo);
    ASSERT_NE(nullptr, copy);
    Bytes const in{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    Bytes out;
    EXPECT_EQ(8u, copy->convert(in.data(), 10, out));  // two 4-byte frames, two bytes kept
    EXPECT_EQ(Bytes(in.begin(), in.begin() + 8), out);
    EXPECT_EQ(2u, copy->getPendingBytes());
}
