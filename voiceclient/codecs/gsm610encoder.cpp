#include "codecs/gsm610encoder.h"
#include "codecs/gsm610math.h"

#include <cstring>

namespace VESK {
namespace VoiceClient {

using namespace Gsm610;

namespace {

/// Weighting filter of the pulse excitation.
constexpr int16_t H[11] = {-134, -374, 0, 2054, 5741, 8192, 5741, 2054, 0, -374, -134};

/// Autocorrelation of the frame `s` (scaled in place to keep the sums in range and scaled
/// back, losing the bits that the scaling dropped, as the standard does).
void autocorrelation(int16_t* s, int32_t* ACF) {
    int16_t const smax = maxAbs(s, 160);
    int scalauto = smax == 0 ? 0 : 4 - norm(int32_t(smax) << 16);
    if (scalauto > 0) {
        int16_t const factor = static_cast<int16_t>(16384 >> (scalauto - 1));
        for (unsigned k = 0; k < 160; ++k) {
            s[k] = multR(s[k], factor);
        }
    }
    // After the scaling every |s| <= 2^11, so 160 doubled products stay below 2^31: the
    // saturating sum of the standard never saturates and a plain one gives the same bits.
    for (unsigned k = 0; k < 9; ++k) {
        int32_t sum = 0;
        for (unsigned i = k; i < 160; ++i) {
            sum += int32_t(s[i]) * s[i - k];
        }
        ACF[k] = sum * 2;
    }
    if (scalauto > 0) {
        for (unsigned k = 0; k < 160; ++k) {
            s[k] = static_cast<int16_t>(shiftLeft(s[k], static_cast<unsigned>(scalauto)));
        }
    }
}

/// Schur recursion: reflection coefficients r[0..7] from the autocorrelation.
void reflectionFromAutocorrelation(int32_t const* LACF, int16_t* r) {
    if (LACF[0] == 0) {
        for (unsigned i = 0; i < 8; ++i) {
            r[i] = 0;
        }
        return;
    }
    int const temp = norm(LACF[0]);
    int16_t ACF[9];
    for (unsigned k = 0; k < 9; ++k) {
        ACF[k] = static_cast<int16_t>(shiftLeft(LACF[k], static_cast<unsigned>(temp)) >> 16);
    }
    int16_t P[9];
    int16_t K[9];
    for (unsigned i = 1; i < 8; ++i) {
        K[i] = ACF[i];
    }
    for (unsigned i = 0; i < 9; ++i) {
        P[i] = ACF[i];
    }
    for (unsigned n = 1; n <= 8; ++n) {
        if (P[0] < absW(P[1])) {
            for (unsigned i = n; i <= 8; ++i) {
                r[i - 1] = 0;
            }
            return;
        }
        int16_t rn = divide(absW(P[1]), P[0]);
        if (P[1] > 0) {
            rn = sub(0, rn);
        }
        r[n - 1] = rn;
        if (n == 8) {
            return;
        }
        P[0] = add(P[0], multR(P[1], rn));
        for (unsigned m = 1; m <= 8 - n; ++m) {
            P[m] = add(P[m + 1], multR(K[m], rn));
            K[m] = add(K[m], multR(P[m + 1], rn));
        }
    }
}

/// Reflection coefficients to quantised, coded log-area ratios.
void codeLar(int16_t const* r, int16_t* LARc) {
    for (unsigned i = 0; i < 8; ++i) {
        int16_t temp = absW(r[i]);
        if (temp < 22118) {
            temp = static_cast<int16_t>(temp >> 1);
        } else if (temp < 31130) {
            temp = sub(temp, 11059);
        } else {
            temp = static_cast<int16_t>(sub(temp, 26112) << 2);
        }
        int16_t const LAR = r[i] < 0 ? sub(0, temp) : temp;
        temp = mult(LAR_A[i], LAR);
        temp = add(temp, LAR_B[i]);
        temp = add(temp, 256);
        temp = static_cast<int16_t>(temp >> 9);
        LARc[i] = static_cast<int16_t>(temp > LAR_MAC[i] ? LAR_MAC[i] - LAR_MIC[i]
                                                         : (temp < LAR_MIC[i] ? 0 : temp - LAR_MIC[i]));
    }
}

/// Long-term prediction: lag Nc and gain code bc of the subframe `d` against the residual
/// history `dp` (dp[-120..-1]).
void ltpParameters(int16_t const* d, int16_t const* dp, int16_t& bc, int16_t& Nc) {
    int16_t const dmax = maxAbs(d, 40);
    int temp = 0;
    if (dmax != 0) {
        temp = norm(int32_t(dmax) << 16);
    }
    int const scal = temp > 6 ? 0 : 6 - temp;
    int16_t wt[40];
    for (unsigned k = 0; k < 40; ++k) {
        wt[k] = static_cast<int16_t>(d[k] >> scal);
    }
    // The scaling keeps |wt| < 2^9, so 40 doubled products with the residual stay below 2^31
    // (likewise the power of dp / 8): plain sums give the bits of the saturating ones.
    int32_t Lmax = 0;
    Nc = 40;
    for (int lambda = 40; lambda <= 120; ++lambda) {
        int16_t const* past = dp - lambda;
        int32_t sum = 0;
        for (int k = 0; k < 40; ++k) {
            sum += int32_t(wt[k]) * past[k];
        }
        if (sum * 2 > Lmax) {
            Nc = static_cast<int16_t>(lambda);
            Lmax = sum * 2;
        }
    }
    Lmax >>= (6 - scal);
    int32_t Lpower = 0;
    for (int k = 0; k < 40; ++k) {
        int32_t const w = dp[k - Nc] >> 3;
        Lpower += w * w;
    }
    Lpower *= 2;
    if (Lmax <= 0) {
        bc = 0;
        return;
    }
    if (Lmax >= Lpower) {
        bc = 3;
        return;
    }
    int const shift = norm(Lpower);
    int16_t const R = static_cast<int16_t>(shiftLeft(Lmax, static_cast<unsigned>(shift)) >> 16);
    int16_t const S = static_cast<int16_t>(shiftLeft(Lpower, static_cast<unsigned>(shift)) >> 16);
    for (bc = 0; bc <= 2; ++bc) {
        if (R <= mult(S, DLB[bc])) {
            return;
        }
    }
    bc = 3;
}

/// Regular pulse excitation: weighting, grid selection and APCM coding of the long-term
/// residual `e` (40 samples); `e` becomes the decoded excitation.
void encodeRpe(int16_t* e, int16_t& xmaxc, int16_t& Mc, int16_t* xMc) {
    // Weighting filter over e with five zeros on each side.
    int16_t wt[50] = {};
    std::memcpy(wt + 5, e, 40 * sizeof(int16_t));
    int16_t x[40];
    for (unsigned k = 0; k < 40; ++k) {
        int32_t sum = 4096;  // rounds at the shift below
        for (unsigned i = 0; i < 11; ++i) {
            sum += int32_t(wt[k + i]) * H[i];
        }
        x[k] = saturate(sum >> 13);
    }
    // Grid selection: the grid of the largest energy.
    int32_t EM = 0;
    Mc = 0;
    for (int16_t m = 0; m < 4; ++m) {
        int32_t sum = 0;  // |x / 4| <= 2^13: 13 doubled squares stay below 2^31
        for (unsigned i = 0; i < 13; ++i) {
            int32_t const temp = x[m + 3 * i] >> 2;
            sum += temp * temp * 2;
        }
        if (sum > EM) {
            Mc = m;
            EM = sum;
        }
    }
    int16_t xM[13];
    for (unsigned i = 0; i < 13; ++i) {
        xM[i] = x[Mc + 3 * i];
    }
    // Block amplitude: a 3-bit exponent and 3-bit mantissa.
    int16_t const xmax = maxAbs(xM, 13);
    int16_t exp = 0;
    int16_t temp = static_cast<int16_t>(xmax >> 9);
    bool itest = false;
    for (unsigned i = 0; i <= 5; ++i) {
        itest = itest || temp <= 0;
        temp = static_cast<int16_t>(temp >> 1);
        if (!itest) {
            ++exp;
        }
    }
    xmaxc = static_cast<int16_t>((xmax >> (exp + 5)) + (exp << 3));
    // Pulses, normalised by the decoded amplitude.
    int16_t mant;
    amplitudeExponent(xmaxc, exp, mant);
    int16_t const temp1 = static_cast<int16_t>(6 - exp);
    int16_t const temp2 = NRFAC[mant];
    for (unsigned i = 0; i < 13; ++i) {
        int16_t value = static_cast<int16_t>(shiftLeft(xM[i], static_cast<unsigned>(temp1)));
        value = mult(value, temp2);
        xMc[i] = static_cast<int16_t>((value >> 12) + 4);
    }
    decodePulses(xmaxc, Mc, xMc, e);
}

}  // namespace

void Gsm610Encoder::reset() {
    mZ1 = 0;
    mLZ2 = 0;
    mMp = 0;
    std::memset(mLARppPrev, 0, sizeof mLARppPrev);
    std::memset(mU, 0, sizeof mU);
    std::memset(mDp, 0, sizeof mDp);
}

void Gsm610Encoder::preprocess(int16_t const* in, int16_t* out) {
    for (unsigned k = 0; k < 160; ++k) {
        // The 13 bits of the input that count, at the scale the filters expect.
        int16_t const SO = static_cast<int16_t>((in[k] >> 3) * 4);
        // Offset compensation: a high-pass filter with its pole at 32735 / 32768.
        int16_t const s1 = sub(SO, mZ1);
        mZ1 = SO;
        int32_t Ls2 = int32_t(s1) * 32768;
        int16_t const msp = static_cast<int16_t>(mLZ2 >> 15);
        int16_t const lsp = static_cast<int16_t>(mLZ2 - int32_t(msp) * 32768);
        Ls2 += multR(lsp, 32735);
        mLZ2 = lAdd(int32_t(msp) * 32735, Ls2);
        int16_t const sof = static_cast<int16_t>(lAdd(mLZ2, 16384) >> 15);
        // Pre-emphasis.
        int16_t const emphasis = multR(mMp, -28180);
        mMp = sof;
        out[k] = add(sof, emphasis);
    }
}

void Gsm610Encoder::analyseShortTerm(int16_t const* LARc, int16_t* s) {
    int16_t LARpp[8];
    decodeLar(LARc, LARpp);
    for (unsigned segment = 0; segment < 4; ++segment) {
        int16_t rp[8];
        reflectionCoefficients(mLARppPrev, LARpp, SEGMENT_STARTS[segment], rp);
        for (unsigned k = SEGMENT_STARTS[segment]; k < SEGMENT_STARTS[segment + 1]; ++k) {
            int16_t di = s[k];
            int16_t sav = di;
            for (unsigned i = 0; i < 8; ++i) {
                int16_t const ui = mU[i];
                mU[i] = sav;
                sav = add(ui, multR(rp[i], di));
                di = add(di, multR(rp[i], ui));
            }
            s[k] = di;
        }
    }
    std::memcpy(mLARppPrev, LARpp, sizeof LARpp);
}

void Gsm610Encoder::encodeSubframe(int16_t const* d, int16_t* dp, Gsm610Frame& frame, unsigned j) {
    ltpParameters(d, dp, frame.bc[j], frame.Nc[j]);
    int16_t const bp = QLB[frame.bc[j]];
    int16_t dpp[40];
    int16_t e[40];
    for (int k = 0; k < 40; ++k) {
        dpp[k] = multR(bp, dp[k - frame.Nc[j]]);
        e[k] = sub(d[k], dpp[k]);
    }
    encodeRpe(e, frame.xmaxc[j], frame.Mc[j], frame.xMc[j]);
    for (unsigned k = 0; k < 40; ++k) {
        dp[k] = add(e[k], dpp[k]);
    }
}

void Gsm610Encoder::encodeFrame(int16_t const* samples, Gsm610Frame& frame) {
    int16_t s[160];
    preprocess(samples, s);
    int32_t ACF[9];
    autocorrelation(s, ACF);
    int16_t r[8];
    reflectionFromAutocorrelation(ACF, r);
    codeLar(r, frame.LARc);
    analyseShortTerm(frame.LARc, s);
    for (unsigned j = 0; j < 4; ++j) {
        encodeSubframe(s + 40 * j, mDp + 120 + 40 * j, frame, j);
    }
    std::memmove(mDp, mDp + 160, 120 * sizeof(int16_t));
}

void Gsm610Encoder::encodeBlock(int16_t const* samples, uint8_t* block) {
    Gsm610Frame first;
    Gsm610Frame second;
    encodeFrame(samples, first);
    encodeFrame(samples + Gsm610Frame::FRAME_SAMPLES, second);
    Gsm610Frame::packWav49(first, second, block);
}

}  // namespace VoiceClient
}  // namespace VESK
