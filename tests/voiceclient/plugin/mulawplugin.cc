// A small codec plug-in library for the codec tests: G.711 mu-law, one encoder from "L16" and
// its decoder, 160 samples (20 ms at 8000 Hz) a frame. The encoder's source format carries
// blanks, as some plug-ins write it, to show that it is trimmed.

#include <vesk/voiceclient/codecs/plugincodecabi.h>

#include <cstdint>

namespace {

constexpr unsigned FRAME_SAMPLES = 160;
int gContext = 0;

// Sample 1000 becomes 1132 with the bias; its top bit is bit 10, so the exponent is 3, the
// mantissa 1 and the code 0xCE, which decodeSample turns back into 988.
uint8_t encodeSample(int16_t sample) {
    int value = sample;
    int const sign = value < 0 ? 0x80 : 0;
    if (value < 0) {
        value = -value;
    }
    // The clip keeps the biased value within 32767, so bit 14 is its highest possible bit. The
    // bias makes it at least 132, so bit 7 is set even for silence and exponent 0 still has a
    // leading one.
    value = (value > 32635 ? 32635 : value) + 0x84;
    int exponent = 7;
    for (int mask = 0x4000; (value & mask) == 0 && exponent > 0; mask >>= 1) {
        --exponent;
    }
    int const mantissa = (value >> (exponent + 3)) & 0x0F;
    return static_cast<uint8_t>(~(sign | exponent << 4 | mantissa));
}

int16_t decodeSample(uint8_t code) {
    code = static_cast<uint8_t>(~code);
    int const exponent = (code >> 4) & 7;
    // 0x84 puts back the leading one (0x80) plus half a step (4), so the result lies mid-interval.
    // The largest magnitude is 32124, which fits int16_t.
    int const value = ((((code & 0x0F) << 3) + 0x84) << exponent) - 0x84;
    return static_cast<int16_t>(code & 0x80 ? -value : value);
}

// No state is kept between samples, so all instances share one address and destroy has nothing to
// free.
void* create(PluginCodec_Definition const*) {
    return &gContext;
}

void destroy(PluginCodec_Definition const*, void*) {}

int encode(PluginCodec_Definition const*, void*, void const* from, unsigned* fromLen, void* to, unsigned* toLen,
           unsigned*) {
    // Both lengths come in as bytes and go out as bytes used: 320 bytes in with room for 100 codes
    // gives 100 samples, so 200 and 100. An odd last byte is left unconsumed.
    unsigned const samples = *fromLen / 2 < *toLen ? *fromLen / 2 : *toLen;
    int16_t const* in = static_cast<int16_t const*>(from);
    uint8_t* out = static_cast<uint8_t*>(to);
    for (unsigned i = 0; i < samples; ++i) {
        out[i] = encodeSample(in[i]);
    }
    *fromLen = samples * 2;
    *toLen = samples;
    return 1;
}

int decode(PluginCodec_Definition const*, void*, void const* from, unsigned* fromLen, void* to, unsigned* toLen,
           unsigned*) {
    unsigned const samples = *fromLen < *toLen / 2 ? *fromLen : *toLen / 2;
    uint8_t const* in = static_cast<uint8_t const*>(from);
    int16_t* out = static_cast<int16_t*>(to);
    for (unsigned i = 0; i < samples; ++i) {
        out[i] = decodeSample(in[i]);
    }
    *fromLen = samples;
    *toLen = samples * 2;
    return 1;
}

PluginCodec_Definition gCodecs[] = {
    {PLUGIN_CODEC_VERSION, nullptr, 0, "mu-law 64k", "  L16 ", "G.711-uLaw-64k", nullptr, 8000, 64000, 20000,
     FRAME_SAMPLES, FRAME_SAMPLES, 1, 1, 0, "PCMU", create, destroy, encode, nullptr, 0, nullptr},
    {PLUGIN_CODEC_VERSION, nullptr, 0, "mu-law 64k", "G.711-uLaw-64k", "L16", nullptr, 8000, 64000, 20000,
     FRAME_SAMPLES, FRAME_SAMPLES, 1, 1, 0, "PCMU", create, destroy, decode, nullptr, 0, nullptr},
};

}  // namespace

// The table is static, so the caller must not free it.
extern "C" __attribute__((visibility("default"))) PluginCodec_Definition* OpalCodecPlugin_GetCodecs(unsigned* count,
                                                                                                  unsigned) {
    *count = sizeof gCodecs / sizeof gCodecs[0];
    return gCodecs;
}
