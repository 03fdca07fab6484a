#ifndef VESK_VOICECLIENT_PLATFORM_EVENT_H
#define VESK_VOICECLIENT_PLATFORM_EVENT_H

#include "api.h"
#include "platform/waittime.h"

#include <condition_variable>
#include <mutex>

namespace VESK {
namespace VoiceClient {

/// A signal that threads wait for with a time-out. An auto-reset event lets one waiter through
/// per set() and clears itself; a manual-reset event stays set, letting every waiter through,
/// until reset().
///
/// Threads: every operation may be called from any thread.
class TOLVARVOICE_API Event {
public:
    /// `manualReset`: in, true for an event that stays set until reset().
    explicit Event(bool manualReset = false);

    Event(Event const&) = delete;
    Event& operator=(Event const&) = delete;

    /// Sets the event and wakes its waiters (one of them for an auto-reset event).
    void set();
    /// Clears the event.
    void reset();
    /// Waits until the event is set. Returns true when it was (an auto-reset event is cleared
    /// by this waiter), false when `timeoutMs` (real milliseconds, WAIT_FOREVER for no limit)
    /// passed first; 0 only looks.
    bool wait(unsigned timeoutMs);

private:
    bool const mManualReset;
    bool mSet = false;
    std::mutex mLock;
    std::condition_variable mChanged;
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
