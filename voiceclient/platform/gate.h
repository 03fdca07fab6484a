#ifndef VESK_VOICECLIENT_PLATFORM_GATE_H
#define VESK_VOICECLIENT_PLATFORM_GATE_H

#include "api.h"
#include "platform/waittime.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace VESK {
namespace VoiceClient {

/// A re-entrant lock entered with a time-out: one thread at a time owns the gate, and the owner
/// may enter it again, leaving it once per entry.
///
///     if (gate.enter(100)) {
///         ...                      // the guarded work
///         gate.leave();
///     }
///
/// Threads: any thread may enter; only the owner leaves. A leave() by a thread that does not own
/// the gate changes nothing.
class TOLVARVOICE_API Gate {
public:
    Gate() = default;
    Gate(Gate const&) = delete;
    Gate& operator=(Gate const&) = delete;

    /// Enters the gate, waiting while another thread owns it. Returns true when the caller owns
    /// it (at once when it already did), false when `timeoutMs` (real milliseconds, WAIT_FOREVER
    /// for no limit; 0 only tries) passed first.
    bool enter(unsigned timeoutMs);
    /// Leaves one entry; the gate is free again after the owner's last leave().
    void leave();
    /// True when the calling thread owns the gate.
    bool isEnteredByCaller();

private:
    std::mutex mLock;
    std::condition_variable mFreed;
    std::thread::id mOwner;   ///< default id when free
    unsigned mDepth = 0;      ///< entries of the owner
};

/// Leaves a gate entered with a time-out when the scope ends.
///
///     GateEntry entry(gate, 100);
///     if (!entry) return false;   // not entered in time
class GateEntry {
public:
    GateEntry(Gate& gate, unsigned timeoutMs) : mGate(gate), mEntered(gate.enter(timeoutMs)) {}
    ~GateEntry() {
        if (mEntered) {
            mGate.leave();
        }
    }
    GateEntry(GateEntry const&) = delete;
    GateEntry& operator=(GateEntry const&) = delete;

    explicit operator bool() const { return mEntered; }

private:
    Gate& mGate;
    bool const mEntered;
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
