#ifndef VESK_VOICECLIENT_CODECS_GSM610MATH_H
#define VESK_VOICECLIENT_CODECS_GSM610MATH_H

// The 16- and 32-bit fixed-point operations of GSM 6.10, with the saturation the standard
// prescribes, and the steps that the encoder and the decoder share. Every value the codec keeps
// is an int16_t or int32_t; results must be bit-exact, so nothing here may be "simplified" into
// wider or floating arithmetic.

#include <cstdint>

namespace VESK {
namespace VoiceClient {
namespace Gsm610 {

constexpr int32_t MAX_WORD = 32767;
constexpr int32_t MIN_WORD = -32768;
constexpr int64_t MAX_LONG = 2147483647;
constexpr int64_t MIN_LONG = -2147483647 - 1;

inline int16_t saturate(int32_t value) {
    return static_cast<int16_t>(value > MAX_WORD ? MAX_WORD : (value < MIN_WORD ? MIN_WORD : value));
}
inline int16_t add(int16_t a, int16_t b) { return saturate(int32_t(a) + b); }
inline int16_t sub(int16_t a, int16_t b) { return saturate(int32_t(a) - b); }
/// a × b in Q15, truncated.
inline int16_t mult(int16_t a, int16_t b) {
    return a == MIN_WORD && b == MIN_WORD ? int16_t(MAX_WORD) : static_cast<int16_t>((int32_t(a) * b) >> 15);
}
/// a × b in Q15, rounded.
inline int16_t multR(int16_t a, int16_t b) {
    return a == MIN_WORD && b == MIN_WORD ? int16_t(MAX_WORD) : static_cast<int16_t>((int32_t(a) * b + 16384) >> 15);
}
inline int16_t absW(int16_t a) { return a == MIN_WORD ? int16_t(MAX_WORD) : static_cast<int16_t>(a < 0 ? -a : a); }
/// The largest absW() of `count` values.
inline int16_t maxAbs(int16_t const* values, unsigned count) {
    int16_t largest = 0;
    for (unsigned i = 0; i < count; ++i) {
        int16_t const value = absW(values[i]);
        if (value > largest) {
            largest = value;
        }
    }
    return largest;
}
/// 2 × a × b; never called with both at MIN_WORD.
inline int32_t lMult(int16_t a, int16_t b) { return int32_t(a) * b * 2; }
inline int32_t lAdd(int32_t a, int32_t b) {
    int64_t const sum = int64_t(a) + b;
    return static_cast<int32_t>(sum > MAX_LONG ? MAX_LONG : (sum < MIN_LONG ? MIN_LONG : sum));
}
/// Left shift of a possibly negative value (a plain << on one is undefined before C++20).
inline int32_t shiftLeft(int32_t value, unsigned count) { return static_cast<int32_t>(uint32_t(value) << count); }
/// Left shifts that bring a positive `value` into [2^30, 2^31); 0 for 0.
inline int norm(int32_t value) {
    if (value <= 0) {
        return 0;
    }
    int count = 0;
    while (value < 0x40000000) {
        value <<= 1;
        ++count;
    }
    return count;
}
/// num / denum in Q15 for 0 <= num <= denum, denum > 0 (32767 when equal).
inline int16_t divide(int16_t num, int16_t denum) {
    if (num == 0) {
        return 0;
    }
    int32_t remainder = num;
    int16_t quotient = 0;
    for (int k = 0; k < 15; ++k) {
        quotient = static_cast<int16_t>(quotient << 1);
        remainder <<= 1;
        if (remainder >= denum) {
            remainder -= denum;
            ++quotient;
        }
    }
    return quotient;
}

/// Quantiser of the log-area ratios: scale A (Q10), offset B (Q9), range MIC..MAC, 1/A (Q18).
constexpr int16_t LAR_A[8] = {20480, 20480, 20480, 20480, 13964, 15360, 8534, 9036};
constexpr int16_t LAR_B[8] = {0, 0, 2048, -2560, 94, -1792, -341, -1144};
constexpr int16_t LAR_MIC[8] = {-32, -32, -16, -16, -8, -8, -4, -4};
constexpr int16_t LAR_MAC[8] = {31, 31, 15, 15, 7, 7, 3, 3};
constexpr int16_t LAR_INVA[8] = {13107, 13107, 13107, 13107, 19223, 17476, 31454, 29708};
/// Long-term gain: decision levels and quantised gains (Q15).
constexpr int16_t DLB[4] = {6554, 16384, 26214, 32767};
constexpr int16_t QLB[4] = {3277, 11469, 21299, 32767};
/// Normalised inverse mantissa and mantissa of the block amplitude.
constexpr int16_t NRFAC[8] = {29128, 26215, 23832, 21846, 20165, 18725, 17476, 16384};
constexpr int16_t FAC[8] = {18431, 20479, 22527, 24575, 26623, 28671, 30719, 32767};

/// Decodes coded log-area ratios into LARpp.
void decodeLar(int16_t const* LARc, int16_t* LARpp);
/// Interpolates the log-area ratios of the segment of a frame that starts at sample `start`
/// (0, 13, 27 or 40) between the previous and the current frame's, then turns them into
/// reflection coefficients `rp`.
void reflectionCoefficients(int16_t const* LARppPrev, int16_t const* LARpp, unsigned start, int16_t* rp);
/// Splits xmaxc into the exponent and mantissa of the block amplitude.
void amplitudeExponent(int16_t xmaxc, int16_t& exp, int16_t& mant);
/// Decodes the 13 pulse codes `xMc` at grid `Mc` into the 40-sample excitation `ep`.
void decodePulses(int16_t xmaxc, int16_t Mc, int16_t const* xMc, int16_t* ep);

/// The first sample of each interpolation segment, and the end of the last.
constexpr unsigned SEGMENT_STARTS[5] = {0, 13, 27, 40, 160};

}  // namespace Gsm610
}  // namespace VoiceClient
}  // namespace VESK

#endif
