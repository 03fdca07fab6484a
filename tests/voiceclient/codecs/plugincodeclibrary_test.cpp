/*
 * Loads a codec library from a test plugin and follows it from its codec list to a round trip of
 * sound, then tries names that give no library. The index of a listed codec opens an encoder and a
 * decoder as two separate streams, and the encoder's output is the decoder's only input.
 */
#include "codecs/plugincodeclibrary.h"
#include "voiceclient/support/audiotest.h"

#include <gtest/gtest.h>

using namespace VESK::VoiceClient;
using VoiceTest::Bytes;

TEST(PluginCodecLibrary, ListsTheEncodersOfL16WithTheirDecoders) {
    std::shared_ptr<PluginCodecLibrary> const library = PluginCodecLibrary::load(VESK_TEST_MULAW_PLUGIN);
    ASSERT_NE(nullptr, library);
    EXPECT_EQ(library, PluginCodecLibrary::load(VESK_TEST_MULAW_PLUGIN));  // one per name while held
    ASSERT_EQ(1u, library->getCodecCount());  // the decoder is the encoder's counterpart, not a codec
    PluginCodecLibrary::Codec const& codec = library->getCodec(0);
    EXPECT_EQ("mu-law 64k", codec.description);
    EXPECT_EQ("G.711-uLaw-64k", codec.codedFormat);
    EXPECT_EQ(8000u, codec.sampleRate);
    EXPECT_EQ(160u, codec.samplesPerFrame);
    EXPECT_TRUE(codec.canDecode);

    std::unique_ptr<AcmStream> encoder = library->openStream(0, true);
    std::unique_ptr<AcmStream> decoder = library->openStream(0, false);
    ASSERT_NE(nullptr, encoder);
    ASSERT_NE(nullptr, decoder);
    EXPECT_EQ(nullptr, library->openStream(1, true));
    // 200 samples are 400 bytes of 16-bit PCM and a frame takes 160 samples, or 320 bytes. The
    // encoder therefore codes one frame into 160 bytes and keeps 400 - 320 = 80 bytes pending.
    Bytes const pcm = VoiceTest::bytesOfSamples(VoiceTest::squareWave(200, 1000));
    Bytes coded;
    EXPECT_EQ(160u, encoder->convert(pcm.data(), static_cast<unsigned>(pcm.size()), coded));  // one frame
    EXPECT_EQ(80u, encoder->getPendingBytes());
    Bytes decoded;
    EXPECT_EQ(320u, decoder->convert(coded.data(), static_cast<unsigned>(coded.size()), decoded));
    EXPECT_EQ(VoiceTest::Samples(160, 0).size(), VoiceTest::samplesOfBytes(decoded).size());
    // Mu-law is lossy: near 1000 its steps are 64 apart, so a sample can move by up to 32 and is
    // compared with a tolerance.
    EXPECT_NEAR(1000, VoiceTest::samplesOfBytes(decoded)[0], 40);
}

TEST(PluginCodecLibrary, LibrariesThatDoNotLoadOrHaveNoTableGiveNone) {
    EXPECT_EQ(nullptr, PluginCodecLibrary::load(""));
    EXPECT_EQ(nullptr, PluginCodecLibrary::load("/no/such/plugin.so"));
    EXPECT_EQ(nullptr, PluginCodecLibrary::load("libc.so.6"));  // loads, but exports no table
}
