#ifndef VESK_VOICECLIENT_CODECS_ACMSTREAM_H
#define VESK_VOICECLIENT_CODECS_ACMSTREAM_H

#include "api.h"

#include <cstdint>
#include <vector>

namespace VESK {
namespace VoiceClient {

/// One open conversion between two formats, made by an AcmDriver or a PluginCodecLibrary. The
/// input arrives in chunks of any size; it is converted in whole input blocks and the rest is
/// kept for the next chunk (with GSM 6.10, 1000 PCM bytes give one 65-byte block and keep 360).
///
///     std::vector<uint8_t> out;
///     stream->convert(chunk, len, out);    // appends the output of every whole block
///
/// No allocation once `out` and the kept input have grown to the largest chunk.
/// Threads: one thread at a time.
class TOLVARVOICE_API AcmStream {
public:
    virtual ~AcmStream();
    AcmStream(AcmStream const&) = delete;
    AcmStream& operator=(AcmStream const&) = delete;

    /// Converts the kept input followed by `len` bytes at `data` (null only with `len` 0);
    /// appends the output of every whole block to `out` and keeps the rest of the input.
    /// Returns the bytes appended.
    unsigned convert(void const* data, unsigned len, std::vector<uint8_t>& out);
    /// Input bytes kept for the next chunk (less than one block).
    unsigned getPendingBytes() const { return static_cast<unsigned>(mPending.size()); }
    /// Drops the kept input and starts the conversion anew.
    void reset();
    unsigned getInputBlockBytes() const { return mInputBlock; }
    /// The most one input block gives.
    unsigned getOutputBlockBytes() const { return mOutputBlock; }

protected:
    /// `inputBlock`, `outputBlock`: bytes of one input block and the most it gives (> 0).
    AcmStream(unsigned inputBlock, unsigned outputBlock);
    /// Converts `blocks` whole input blocks at `in` into `out` (room for `blocks` output
    /// blocks). Returns the bytes written.
    virtual unsigned convertBlocks(uint8_t const* in, unsigned blocks, uint8_t* out) = 0;
    /// Starts the conversion's own state anew.
    virtual void resetState() {}

private:
    unsigned const mInputBlock;
    unsigned const mOutputBlock;
    std::vector<uint8_t> mPending;
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
