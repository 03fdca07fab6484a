#ifndef VESK_VOICECLIENT_PLATFORM_SYSTEMCLOCK_H
#define VESK_VOICECLIENT_PLATFORM_SYSTEMCLOCK_H

#include "platform/clock.h"

namespace VESK {
namespace VoiceClient {

/// The system's monotonic clock (milliseconds of CLOCK_MONOTONIC): the Clock installed by
/// default. Waits sleep in real time. Threads: as Clock.
class TOLVARVOICE_API SystemClock : public Clock {
public:
    SystemClock() = default;

    int64_t nowMs() override;

protected:
    void enroll(ClockWait&) override {}
    void withdraw(ClockWait&) override {}
    bool sleepUntil(ClockWait& wait, int64_t deadlineMs) override;
    void interrupt(ClockWait& wait) override;
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
