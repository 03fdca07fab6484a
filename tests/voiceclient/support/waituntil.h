#ifndef VESK_TESTS_VOICECLIENT_SUPPORT_WAITUNTIL_H
#define VESK_TESTS_VOICECLIENT_SUPPORT_WAITUNTIL_H

#include <chrono>
#include <functional>
#include <thread>

namespace VoiceTest {

/// Polls `condition` every 2 ms for up to `timeoutMs` (long: sanitizer runs on a busy machine
/// are slow). Returns whether it came true.
inline bool waitUntil(std::function<bool()> const& condition, unsigned timeoutMs = 120000) {
    auto const end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace VoiceTest

#endif
