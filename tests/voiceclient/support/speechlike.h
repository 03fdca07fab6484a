#ifndef VESK_TESTS_VOICECLIENT_SUPPORT_SPEECHLIKE_H
#define VESK_TESTS_VOICECLIENT_SUPPORT_SPEECHLIKE_H

// Shared by the voice client's tests and benchmarks, so it needs no test framework.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace VoiceTest {

/// Something like speech at 8000 Hz for codec tests and benchmarks: two tones under a slow
/// swell, with a little noise from a fixed generator, `count` samples.
inline std::vector<int16_t> speechLike(std::size_t count) {
    std::vector<int16_t> samples(count);
    uint32_t noise = 12345;
    for (std::size_t i = 0; i < count; ++i) {
        double const t = double(i) / 8000.0;
        noise = noise * 1103515245u + 12345u;
        double const value = (6000 * std::sin(2 * M_PI * 220 * t) + 2500 * std::sin(2 * M_PI * 1450 * t)) *
                                 (0.6 + 0.4 * std::sin(2 * M_PI * 1.5 * t)) +
                             double(int32_t(noise >> 16) % 400 - 200);
        samples[i] = static_cast<int16_t>(value);
    }
    return samples;
}

}  // namespace VoiceTest

#endif
