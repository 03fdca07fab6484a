#ifndef VESK_VOICECLIENT_CODECS_GSM610ENCODER_H
#define VESK_VOICECLIENT_CODECS_GSM610ENCODER_H

#include "api.h"
#include "codecs/gsm610frame.h"

#include <cstdint>

namespace VESK {
namespace VoiceClient {

/// The GSM 6.10 full-rate speech encoder (RPE-LTP), in the bit-exact fixed-point arithmetic of
/// the standard: 160 samples of 8000 Hz, 16-bit linear speech (of which the 13 most significant
/// bits count) give one frame of parameters; two frames give one 65-byte WAV49 block.
///
///     Gsm610Encoder encoder;
///     uint8_t block[Gsm610Frame::BLOCK_BYTES];
///     encoder.encodeBlock(samples, block);      // 320 samples, 40 ms
///
/// The encoder keeps the filter states of the speech it has seen: one encoder per stream, and
/// reset() where a stream starts again. No allocation; about 1.5 KB of state.
/// Threads: one thread at a time per encoder.
class TOLVARVOICE_API Gsm610Encoder {
public:
    Gsm610Encoder() { reset(); }

    /// Forgets the speech seen so far: the next frame is coded as the first of a stream.
    void reset();
    /// Codes `samples` (in, Gsm610Frame::FRAME_SAMPLES samples) into `frame` (out).
    void encodeFrame(int16_t const* samples, Gsm610Frame& frame);
    /// Codes `samples` (in, Gsm610Frame::BLOCK_SAMPLES samples) into two frames packed in
    /// `block` (out, Gsm610Frame::BLOCK_BYTES bytes).
    void encodeBlock(int16_t const* samples, uint8_t* block);

private:
    void preprocess(int16_t const* in, int16_t* out);
    void analyseShortTerm(int16_t const* LARc, int16_t* s);
    void encodeSubframe(int16_t const* d, int16_t* dp, Gsm610Frame& frame, unsigned j);

    // Offset compensation and pre-emphasis.
    int16_t mZ1;
    int32_t mLZ2;
    int16_t mMp;
    // Short-term analysis: the previous frame's decoded log-area ratios, the lattice's memory.
    int16_t mLARppPrev[8];
    int16_t mU[8];
    // Reconstructed short-term residual: 120 samples of history, then the current frame's 160.
    int16_t mDp[280];
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
