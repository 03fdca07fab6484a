// Decodes arbitrary bytes as GSM 6.10 WAV49 blocks (audio frames from the network) through
// the codec registry's stream, in chunks of arbitrary sizes taken from the input, and encodes
// the input as PCM: any bytes must code and decode without a fault.

#include "codecs/acmcodecregistry.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

using namespace VESK::VoiceClient;

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    std::vector<uint8_t> const bytes(data, data + size);
    AcmDriver const& gsm = *AcmCodecRegistry::instance().findDriver(WaveFormat::TAG_GSM610);
    WaveFormat const pcm = WaveFormat::pcm(8000, 16, 1);
    std::unique_ptr<AcmStream> decoder = gsm.openStream(WaveFormat::gsm610(), pcm);
    std::unique_ptr<AcmStream> encoder = gsm.openStream(pcm, WaveFormat::gsm610());
    std::vector<uint8_t> out;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t const chunk = std::min<std::size_t>(bytes[at] + 1u, bytes.size() - at);
        out.clear();
        if (decoder->convert(bytes.data() + at, static_cast<unsigned>(chunk), out) % 640 != 0) {
            __builtin_trap();
        }
        at += chunk;
    }
    out.clear();
    encoder->convert(bytes.data(), static_cast<unsigned>(bytes.size()), out);
    if (out.size() != bytes.size() / 640 * 65) {
        __builtin_trap();
    }
    return 0;
}
