/*
 * Checks the life of a worker thread: start, wake-up, stop, restart, and a body that ends by
 * itself or by an exception. The test thread sets flags, wakes the body and spins on atomic
 * counters or on the status until the effect shows.
 */
#include "platform/thread.h"
#include "voiceclient/support/errorlogcapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

using namespace VESK::VoiceClient;

namespace {

/// Counts its wake-ups; stops itself or throws when told to.
class CountingThread : public Thread {
public:
    CountingThread() : Thread("CountingThread with a long name") {}
    // The body uses the members of this class, so it must have ended before they are destroyed; a
    // stop in the base destructor would come too late.
    ~CountingThread() override { stop(); }

    std::atomic<int> wakeUps{0};
    std::atomic<int> runs{0};
    std::atomic<bool> stopItself{false};
    std::atomic<bool> throwNow{false};

protected:
    void execute() override {
        ++runs;
        while (!shouldStop()) {
            // stop() wakes the body too, so the second check keeps that from being counted as a
            // wake-up.
            if (waitForWakeUp(WAIT_FOREVER) && !shouldStop()) {
                ++wakeUps;
                if (throwNow) {
                    throw std::runtime_error("body failed");
                }
                if (stopItself) {
                    stop();
                }
            }
        }
    }
};

void waitUntil(std::atomic<int> const& value, int expected) {
    while (value.load() < expected) {
        std::this_thread::yield();
    }
}

void waitForStatus(Thread const& thread, Thread::Status status) {
    while (thread.getStatus() != status) {
        std::this_thread::yield();
    }
}

}  // namespace

TEST(Thread, RunsItsBodyUntilStoppedAndCanRunAgain) {
    CountingThread thread;
    EXPECT_EQ(Thread::STATUS_STOPPED, thread.getStatus());
    ASSERT_TRUE(thread.start());
    EXPECT_EQ(Thread::STATUS_RUNNING, thread.getStatus());
    EXPECT_TRUE(thread.start());  // already running: nothing more
    thread.wakeUp();
    waitUntil(thread.wakeUps, 1);
    thread.stop();  // a body that waits forever is woken by the stop
    EXPECT_EQ(Thread::STATUS_STOPPED, thread.getStatus());
    // Still one run, so the second start() did not begin another body.
    EXPECT_EQ(1, thread.runs.load());

    ASSERT_TRUE(thread.start());
    thread.wakeUp();
    // The counters go on across runs, so the second run's first wake-up makes 2.
    waitUntil(thread.wakeUps, 2);
    thread.stop();
    EXPECT_EQ(2, thread.runs.load());
    thread.stop();  // again: nothing
}

TEST(Thread, ABodyThatStopsItselfOrThrowsEndsAndIsJoinedLater) {
    CountingThread thread;
    thread.stopItself = true;
    ASSERT_TRUE(thread.start());
    thread.wakeUp();
    // stop() was called on the thread itself, which cannot join itself; the join is left to a
    // later start() or stop().
    waitForStatus(thread, Thread::STATUS_STOPPED);
    EXPECT_EQ(1, thread.wakeUps.load());

    thread.stopItself = false;
    thread.throwNow = true;
    VoiceTest::ErrorLogCapture errors;
    ASSERT_TRUE(thread.start());  // joins the ended body first
    thread.wakeUp();
    waitForStatus(thread, Thread::STATUS_STOPPED);
    EXPECT_EQ(2, thread.runs.load());
    thread.stop();
    EXPECT_EQ(1u, errors.countOf("thread CountingThread with a long name failed: body failed")) << errors.text();
}
