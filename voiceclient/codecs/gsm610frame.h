#ifndef VESK_VOICECLIENT_CODECS_GSM610FRAME_H
#define VESK_VOICECLIENT_CODECS_GSM610FRAME_H

#include "api.h"

#include <cstdint>

namespace VESK {
namespace VoiceClient {

/// The parameters of one GSM 6.10 full-rate frame (160 samples, 20 ms at 8000 Hz), as the encoder
/// computes them and the decoder reads them, and their WAV49 packing: two frames in one 65-byte
/// block (the block of the wave format tag 49), each field written least significant bit first,
/// the first frame's 260 bits followed at once by the second's.
///
/// Field order and widths within a frame: LARc[0..7] (6, 6, 5, 5, 4, 4, 3, 3 bits), then for each
/// of the four 40-sample subframes Nc (7), bc (2), Mc (2), xmaxc (6) and xMc[0..12] (3 each).
/// Every bit pattern unpacks to a frame that the decoder accepts.
struct TOLVARVOICE_API Gsm610Frame {
    /// Samples of one frame.
    static constexpr unsigned FRAME_SAMPLES = 160;
    /// Samples of one WAV49 block: two frames, 40 ms at 8000 Hz.
    static constexpr unsigned BLOCK_SAMPLES = 2 * FRAME_SAMPLES;
    /// Bytes of one WAV49 block (two frames of 260 bits).
    static constexpr unsigned BLOCK_BYTES = 65;

    int16_t LARc[8];     ///< coded log-area ratios
    int16_t Nc[4];       ///< long-term prediction lag per subframe, 40..120
    int16_t bc[4];       ///< long-term prediction gain code, 0..3
    int16_t Mc[4];       ///< grid position of the pulses, 0..3
    int16_t xmaxc[4];    ///< block amplitude code, 0..63
    int16_t xMc[4][13];  ///< pulse codes, 0..7

    /// Packs `first` and `second` into the 65 bytes at `block` (out, at least BLOCK_BYTES).
    /// Fields are cut to their widths.
    static void packWav49(Gsm610Frame const& first, Gsm610Frame const& second, uint8_t* block);
    /// Unpacks the 65 bytes at `block` (in, at least BLOCK_BYTES) into `first` and `second`.
    static void unpackWav49(uint8_t const* block, Gsm610Frame& first, Gsm610Frame& second);
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
