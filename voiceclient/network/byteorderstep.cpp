/*
 * Repairs the byte order of 16-bit audio that arrives in chunks of arbitrary length. Chunks
 * collect in a shared buffer under the gate; once enough are waiting, a reading is picked, either
 * fixed by the mode or by comparing how smooth the samples sound in four interpretations, and the
 * whole 4-byte groups are rewritten into the output. The remembered reading and the waiting bytes
 * carry over from call to call until a reset.
 */
#include "network/byteorderstep.h"

#include <cstdlib>

namespace VESK {
namespace VoiceClient {

namespace {

/// The smoothness of `count` samples that start at `data`, with bytes swapped when `swapped`:
/// the sum of the absolute differences between neighbours.
uint64_t roughness(uint8_t const* data, unsigned count, bool swapped) {
    // A wrong byte order turns small steps into large ones: bytes 01 00 02 00 give 1 and 2 (sum 1)
    // as they are, but 256 and 512 (sum 256) swapped.
    uint64_t sum = 0;
    int previous = 0;
    for (unsigned i = 0; i < count; ++i) {
        uint8_t const low = data[2 * i + (swapped ? 1 : 0)];
        uint8_t const high = data[2 * i + (swapped ? 0 : 1)];
        int const sample = static_cast<int16_t>(static_cast<uint16_t>(low | high << 8));
        if (i > 0) {
            sum += static_cast<uint64_t>(std::abs(sample - previous));
        }
        previous = sample;
    }
    return sum;
}

}  // namespace

bool ByteOrderStep::process(unavclStreamByteOrder mode, void const* data, unsigned len, std::vector<uint8_t>& out) {
    out.clear();
    uint8_t const* bytes = static_cast<uint8_t const*>(data);
    if (bytes == nullptr) {
        len = 0;
    }
    // This path neither takes the gate nor touches the waiting bytes, so leftovers from another
    // mode stay queued.
    if (mode == unasbo_dontCare) {
        out.assign(bytes, bytes + len);
        return true;
    }
    GateEntry entry(mGate, GATE_TIMEOUT_MS);
    if (!entry) {
        return false;
    }
    mWaiting.insert(mWaiting.end(), bytes, bytes + len);
    if (mWaiting.size() <= MIN_BYTES) {
        return true;
    }
    // With 106 bytes waiting, 104 are handled and 2 stay for the next call.
    unsigned const handled = static_cast<unsigned>(mWaiting.size() / 4 * 4);
    Reading reading = READ_SWAPPED;
    // Continuous detection also sets the decision, so a later switch to unasbo_autoDetectOnce
    // keeps its last reading.
    if (mode == unasbo_autoDetectCont || (mode == unasbo_autoDetectOnce && !mDecided)) {
        mReading = detect(mWaiting.data(), handled);
        mDecided = true;
    }
    if (mode != unasbo_swap) {
        reading = mReading;
    }
    apply(reading, mWaiting.data(), handled, out);
    mWaiting.erase(mWaiting.begin(), mWaiting.begin() + handled);
    return true;
}

void ByteOrderStep::reset() {
    GateEntry entry(mGate, WAIT_FOREVER);
    mWaiting.clear();
    mDecided = false;
    mReading = READ_AS_IS;
}

ByteOrderStep::Reading ByteOrderStep::getReading() {
    GateEntry entry(mGate, WAIT_FOREVER);
    return mReading;
}

ByteOrderStep::Reading ByteOrderStep::detect(uint8_t const* data, unsigned len) {
    unsigned const samples = len / 2;
    // The shifted readings start one byte later, so they cover one sample less to stay inside the
    // buffer.
    uint64_t const rates[4] = {
        roughness(data, samples, false),
        roughness(data, samples, true),
        roughness(data + 1, samples - 1, false),
        roughness(data + 1, samples - 1, true),
    };
    unsigned best = 0;
    for (unsigned i = 1; i < 4; ++i) {
        if (rates[i] < rates[best]) {
            best = i;
        }
    }
    return static_cast<Reading>(best);
}

void ByteOrderStep::apply(Reading reading, uint8_t const* data, unsigned len, std::vector<uint8_t>& out) {
    bool const shifted = reading == READ_SHIFTED || reading == READ_SHIFTED_SWAPPED;
    bool const swapped = reading == READ_SWAPPED || reading == READ_SHIFTED_SWAPPED;
    uint8_t const* from = shifted ? data + 1 : data;
    unsigned const bytes = shifted ? len - 2 : len;
    std::size_t const at = out.size();
    out.resize(at + bytes);
    for (unsigned i = 0; i + 1 < bytes; i += 2) {
        out[at + i] = from[i + (swapped ? 1 : 0)];
        out[at + i + 1] = from[i + (swapped ? 0 : 1)];
    }
}

}  // namespace VoiceClient
}  // namespace VESK
