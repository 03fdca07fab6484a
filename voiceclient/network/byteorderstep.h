#ifndef VESK_VOICECLIENT_NETWORK_BYTEORDERSTEP_H
#define VESK_VOICECLIENT_NETWORK_BYTEORDERSTEP_H

#include "api.h"
#include "platform/gate.h"

#include <cstdint>
#include <vector>

namespace VESK {
namespace VoiceClient {

/// How an IP stream treats the byte order of the 16-bit samples it sends or receives.
enum unavclStreamByteOrder {
    unasbo_dontCare = 0,        ///< chunks pass unchanged
    unasbo_swap = 1,            ///< the two bytes of every sample are swapped
    unasbo_autoDetectOnce = 2,  ///< the reading is chosen on the first chunk and kept
    unasbo_autoDetectCont = 3,  ///< the reading is chosen anew on every chunk
};

/// The byte-order step of one direction of an IP stream, for 16-bit audio whose byte order or
/// alignment a peer may have got wrong.
///
/// Unless the mode is unasbo_dontCare, bytes are gathered until more than MIN_BYTES are at
/// hand; then the largest multiple of 4 of them is handled and the rest waits for the next
/// chunk. unasbo_swap swaps every sample's bytes. The detecting modes rate four readings of the
/// bytes (as they are, swapped, shifted by one byte, shifted and swapped) by the sum of the
/// absolute differences between neighbouring samples and take the smoothest (the first on a
/// tie); a shifted reading drops the first and the last byte, so it gives two bytes less and
/// the next chunk is read with the same alignment.
///
///     std::vector<uint8_t> ready;
///     if (step.process(unasbo_swap, chunk, len, ready) && !ready.empty()) { send(ready); }
///
/// Memory: the waiting bytes (at most MIN_BYTES + 3) and the caller's `out`.
/// Threads: process() and reset() may be called from any thread; they wait up to
/// GATE_TIMEOUT_MS for each other.
class TOLVARVOICE_API ByteOrderStep {
public:
    /// Bytes that must be passed before anything is handled.
    static constexpr unsigned MIN_BYTES = 100;
    /// Real milliseconds that process() waits for another thread's call to end.
    static constexpr unsigned GATE_TIMEOUT_MS = 50;

    /// The four readings of the detecting modes, in the order of preference on a tie.
    enum Reading { READ_AS_IS = 0, READ_SWAPPED = 1, READ_SHIFTED = 2, READ_SHIFTED_SWAPPED = 3 };

    ByteOrderStep() = default;
    ByteOrderStep(ByteOrderStep const&) = delete;
    ByteOrderStep& operator=(ByteOrderStep const&) = delete;

    /// Passes `len` bytes of `data` (null only with `len` 0) through the step in `mode`; `out`
    /// gets the bytes that are ready (for unasbo_dontCare all of them, unchanged; otherwise
    /// possibly none). False, `out` empty and the chunk dropped, when another thread held the
    /// step for GATE_TIMEOUT_MS.
    bool process(unavclStreamByteOrder mode, void const* data, unsigned len, std::vector<uint8_t>& out);
    /// Forgets the waiting bytes and the decision of unasbo_autoDetectOnce.
    void reset();
    /// The reading that the last detection chose (READ_AS_IS before any).
    Reading getReading();

    /// The reading of `len` bytes (a multiple of 4, at least 4) of `data` with the smallest sum
    /// of differences between neighbouring samples.
    static Reading detect(uint8_t const* data, unsigned len);
    /// Appends `len` bytes (a multiple of 4) of `data` read as `reading` to `out`.
    static void apply(Reading reading, uint8_t const* data, unsigned len, std::vector<uint8_t>& out);

private:
    Gate mGate;
    std::vector<uint8_t> mWaiting;  ///< guarded by mGate
    bool mDecided = false;          ///< guarded by mGate
    Reading mReading = READ_AS_IS;  ///< guarded by mGate
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
