/*
 * Rebuilds speech from coded frames in two stages: pulses plus long-term prediction give a
 * residual, which a lattice filter then shapes into samples. Filter memories, the last lag and 120
 * residual samples carry over between frames, so frames must be decoded in stream order.
 */
#include "codecs/gsm610decoder.h"
#include "codecs/gsm610math.h"

#include <cstring>

namespace VESK {
namespace VoiceClient {

using namespace Gsm610;

void Gsm610Decoder::reset() {
    std::memset(mLARppPrev, 0, sizeof mLARppPrev);
    std::memset(mV, 0, sizeof mV);
    // The shortest valid lag, so a damaged first frame still has one to repeat.
    mNrp = 40;
    mMsr = 0;
    std::memset(mDrp, 0, sizeof mDrp);
}

void Gsm610Decoder::synthesiseLongTerm(int16_t Ncr, int16_t bcr, int16_t const* erp, int16_t* drp) {
    // A lag outside the coded range (a damaged frame) repeats the last good one.
    int16_t const Nr = Ncr < 40 || Ncr > 120 ? mNrp : Ncr;
    mNrp = Nr;
    int16_t const brp = QLB[bcr & 3];
    for (int k = 0; k < 40; ++k) {
        // Lags of 40..120 keep k - Nr within -120..-1, so this reads only history, never samples
        // being written.
        drp[k] = add(erp[k], multR(brp, drp[k - Nr]));
    }
}

void Gsm610Decoder::decodeFrame(Gsm610Frame const& frame, int16_t* samples) {
    int16_t* const drp = mDrp + 120;
    int16_t wt[160];
    for (unsigned j = 0; j < 4; ++j) {
        int16_t erp[40];
        decodePulses(static_cast<int16_t>(frame.xmaxc[j] & 63), frame.Mc[j], frame.xMc[j], erp);
        synthesiseLongTerm(static_cast<int16_t>(frame.Nc[j] & 127), frame.bc[j], erp, drp);
        std::memcpy(wt + 40 * j, drp, 40 * sizeof(int16_t));
        // Moves the newest 120 samples down in front of `drp` for the next subframe; the ranges
        // overlap, hence memmove.
        std::memmove(mDrp, mDrp + 40, 120 * sizeof(int16_t));
    }

    int16_t LARc[8];
    for (unsigned i = 0; i < 8; ++i) {
        // Within the field's width, as unpacking gives it.
        LARc[i] = static_cast<int16_t>(frame.LARc[i] & (LAR_MAC[i] - LAR_MIC[i]));
    }
    int16_t LARpp[8];
    decodeLar(LARc, LARpp);
    for (unsigned segment = 0; segment < 4; ++segment) {
        int16_t rrp[8];
        reflectionCoefficients(mLARppPrev, LARpp, SEGMENT_STARTS[segment], rrp);
        for (unsigned k = SEGMENT_STARTS[segment]; k < SEGMENT_STARTS[segment + 1]; ++k) {
            int16_t sri = wt[k];
            // Runs downwards so that mV[i] is read before the next step overwrites it.
            for (int i = 7; i >= 0; --i) {
                sri = sub(sri, multR(rrp[i], mV[i]));
                mV[i + 1] = add(mV[i], multR(rrp[i], sri));
            }
            mV[0] = sri;
            // De-emphasis, upscaling and truncation to the 13 bits the codec carries.
            mMsr = add(sri, multR(mMsr, 28180));
            // For example, mMsr 1001 doubles to 2002 and is cut to 2000.
            samples[k] = static_cast<int16_t>(add(mMsr, mMsr) & ~7);
        }
    }
    // Stored only after the last segment, as every segment needs the previous frame's values.
    std::memcpy(mLARppPrev, LARpp, sizeof LARpp);
}

void Gsm610Decoder::decodeBlock(uint8_t const* block, int16_t* samples) {
    Gsm610Frame first;
    Gsm610Frame second;
    Gsm610Frame::unpackWav49(block, first, second);
    decodeFrame(first, samples);
    decodeFrame(second, samples + Gsm610Frame::FRAME_SAMPLES);
}

}  // namespace VoiceClient
}  // namespace VESK
