#ifndef VESK_VOICECLIENT_AUDIO_PACEDTICKER_H
#define VESK_VOICECLIENT_AUDIO_PACEDTICKER_H

#include "platform/clock.h"
#include "platform/errorlog.h"
#include "platform/thread.h"

#include <cstdint>
#include <functional>

namespace VESK {
namespace VoiceClient {

/// The thread of a device that a clock paces in place of a sound card: it runs a step at the
/// end of every chunk of audio time on the installed Clock (chunk k at start + k × chunkBytes /
/// byteRate seconds, so rounding never drifts) until the step answers false or stop() is called.
/// Made on the opening thread, so that a ManualClock counts its wait from then on.
class PacedTicker : public Thread {
public:
    /// `step`: runs on the thread; false ends the ticking. `chunkBytes` and `bytesPerSecond`
    /// must be positive.
    PacedTicker(std::string name, unsigned chunkBytes, unsigned bytesPerSecond, std::function<bool()> step)
        : Thread(std::move(name)), mChunkBytes(chunkBytes), mBytesPerSecond(bytesPerSecond), mStep(std::move(step)),
          mStartMs(mWait.now()) {}
    ~PacedTicker() override { stop(); }

    /// Ends the ticking and waits for a running step.
    void stop() {
        mWait.cancel();
        Thread::stop();
    }

protected:
    void execute() override {
        for (uint64_t chunk = 1; !shouldStop(); ++chunk) {
            int64_t const due = mStartMs + static_cast<int64_t>(chunk * mChunkBytes * 1000 / mBytesPerSecond);
            if (!mWait.waitUntil(due)) {
                break;
            }
            // A step that throws is reported and the next one comes on time.
            bool more = true;
            ErrorLog::runGuarded(getName().c_str(), [this, &more] { more = mStep(); });
            if (!more) {
                break;
            }
        }
        mWait.cancel();  // no more steps: a ManualClock must not wait for this thread
    }

private:
    uint64_t const mChunkBytes;
    uint64_t const mBytesPerSecond;
    std::function<bool()> const mStep;
    ClockWait mWait;
    int64_t const mStartMs;
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
