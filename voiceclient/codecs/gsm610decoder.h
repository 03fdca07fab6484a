#ifndef VESK_VOICECLIENT_CODECS_GSM610DECODER_H
#define VESK_VOICECLIENT_CODECS_GSM610DECODER_H

#include "api.h"
#include "codecs/gsm610frame.h"

#include <cstdint>

namespace VESK {
namespace VoiceClient {

/// The GSM 6.10 full-rate speech decoder, the counterpart of Gsm610Encoder: one frame of
/// parameters gives 160 samples of 8000 Hz, 16-bit linear speech (the 3 least significant bits
/// zero); one 65-byte WAV49 block gives 320.
///
///     Gsm610Decoder decoder;
///     decoder.decodeBlock(block, samples);      // 65 bytes in, 320 samples out
///
/// Any bytes decode (a lag outside 40..120 repeats the previous one), so damaged or hostile
/// blocks give noise, never a fault. The decoder keeps its filter states: one decoder per stream.
/// No allocation. Threads: one thread at a time per decoder.
class TOLVARVOICE_API Gsm610Decoder {
public:
    Gsm610Decoder() { reset(); }

    /// Forgets the frames seen so far.
    void reset();
    /// Decodes `frame` (in) into `samples` (out, Gsm610Frame::FRAME_SAMPLES samples). Fields
    /// are taken within their widths.
    void decodeFrame(Gsm610Frame const& frame, int16_t* samples);
    /// Decodes `block` (in, Gsm610Frame::BLOCK_BYTES bytes) into `samples` (out,
    /// Gsm610Frame::BLOCK_SAMPLES samples).
    void decodeBlock(uint8_t const* block, int16_t* samples);

private:
    void synthesiseLongTerm(int16_t Ncr, int16_t bcr, int16_t const* erp, int16_t* drp);

    int16_t mLARppPrev[8];
    int16_t mV[9];
    int16_t mNrp;
    int16_t mMsr;
    // Reconstructed short-term residual: 120 samples of history, then the current subframe's.
    int16_t mDrp[160];
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
