// GSM 6.10 speed: encoding and decoding one 40 ms frame (320 samples of 8000 Hz speech to a
// 65-byte WAV49 block and back) with the voice client's codec, next to libgsm doing the same
// with the same samples when the build found it; frames per second, each side run
// VeskBench::ROUNDS times, the time ratio of the medians (kit / libgsm) printed last.
// The speech is generated: two tones under a swell with noise from a fixed seed, 1 s long.

#include "codecs/gsm610decoder.h"
#include "codecs/gsm610encoder.h"
#include "support/ratioreporter.h"

#if defined(VESK_BENCH_WITH_LIBGSM)
#include <gsm.h>
#endif

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

using namespace VESK::VoiceClient;

namespace {

constexpr unsigned FRAMES = 25;  // one second

std::vector<int16_t> makeSpeech() {
    std::vector<int16_t> samples(FRAMES * Gsm610Frame::BLOCK_SAMPLES);
    uint32_t noise = 12345;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        double const t = double(i) / 8000.0;
        noise = noise * 1103515245u + 12345u;
        samples[i] = static_cast<int16_t>((6000 * std::sin(2 * M_PI * 220 * t) + 2500 * std::sin(2 * M_PI * 1450 * t)) *
                                              (0.6 + 0.4 * std::sin(2 * M_PI * 1.5 * t)) +
                                          double(int32_t(noise >> 16) % 400 - 200));
    }
    return samples;
}

void setFrameRate(benchmark::State& state) {
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Gsm610EncodeDecode(benchmark::State& state) {
    std::vector<int16_t> const speech = makeSpeech();
    Gsm610Encoder encoder;
    Gsm610Decoder decoder;
    uint8_t block[Gsm610Frame::BLOCK_BYTES];
    int16_t out[Gsm610Frame::BLOCK_SAMPLES];
    unsigned frame = 0;
    for (auto _ : state) {
        encoder.encodeBlock(&speech[frame * Gsm610Frame::BLOCK_SAMPLES], block);
        decoder.decodeBlock(block, out);
        benchmark::DoNotOptimize(out);
        frame = (frame + 1) % FRAMES;
    }
    setFrameRate(state);
}
BENCHMARK(BM_Gsm610EncodeDecode)->Repetitions(VeskBench::ROUNDS);

#if defined(VESK_BENCH_WITH_LIBGSM)
void BM_LibgsmEncodeDecode(benchmark::State& state) {
    std::vector<int16_t> const speech = makeSpeech();
    gsm encoder = gsm_create();
    gsm decoder = gsm_create();
    int one = 1;
    gsm_option(encoder, GSM_OPT_WAV49, &one);
    gsm_option(decoder, GSM_OPT_WAV49, &one);
    gsm_signal in[Gsm610Frame::BLOCK_SAMPLES];
    gsm_byte block[Gsm610Frame::BLOCK_BYTES];
    gsm_signal out[Gsm610Frame::BLOCK_SAMPLES];
    unsigned frame = 0;
    for (auto _ : state) {
        for (unsigned i = 0; i < Gsm610Frame::BLOCK_SAMPLES; ++i) {
            in[i] = speech[frame * Gsm610Frame::BLOCK_SAMPLES + i];
        }
        gsm_encode(encoder, in, block);  // WAV49: 33 bytes at 0, completed by the call at 32
        gsm_encode(encoder, in + 160, block + 32);
        gsm_decode(decoder, block, out);  // the halves at 0 and 33
        gsm_decode(decoder, block + 33, out + 160);
        benchmark::DoNotOptimize(out);
        frame = (frame + 1) % FRAMES;
    }
    gsm_destroy(encoder);
    gsm_destroy(decoder);
    setFrameRate(state);
}
BENCHMARK(BM_LibgsmEncodeDecode)->Repetitions(VeskBench::ROUNDS);
#endif

}  // namespace

int main(int argc, char** argv) {
    VeskBench::readColourFlag(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    VeskBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    double ratio = 0;
    if (reporter.timeRatio("BM_Gsm610EncodeDecode", "BM_LibgsmEncodeDecode", ratio)) {
        std::printf("GSM 6.10 40 ms frames, libgsm: kit / peer time = %.2f\n", ratio);
    } else {
        std::printf("libgsm not found at build time, or a run was filtered out: no comparison\n");
    }
    return 0;
}
