#ifndef VESK_VOICECLIENT_PLATFORM_DEADLINE_H
#define VESK_VOICECLIENT_PLATFORM_DEADLINE_H

#include "platform/waittime.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace VESK {
namespace VoiceClient {

/// The real-time end of a time-out in milliseconds, taken when the wait begins, so that
/// spurious wake-ups do not lengthen it. WAIT_FOREVER never ends.
class Deadline {
public:
    explicit Deadline(unsigned timeoutMs)
        : mForever(timeoutMs == WAIT_FOREVER),
          mAt(std::chrono::steady_clock::now() + std::chrono::milliseconds(mForever ? 0 : timeoutMs)) {}

    /// Waits on `condition` until `ready()` holds or the deadline passes; answers `ready()`.
    template <typename Ready>
    bool wait(std::condition_variable& condition, std::unique_lock<std::mutex>& lock, Ready ready) const {
        if (mForever) {
            condition.wait(lock, ready);
            return true;
        }
        return condition.wait_until(lock, mAt, ready);
    }

    bool passed() const { return !mForever && std::chrono::steady_clock::now() > mAt; }

private:
    bool mForever;
    std::chrono::steady_clock::time_point mAt;
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
