/*
 * Drives the hand-moved clock and the real one through ClockWait, the object a thread waits on.
 * Worker threads wait for deadlines while the test thread moves the time with advance() or ends
 * the waits with cancel(). A thread has to be cancelled before it is joined, since its next
 * deadline may lie beyond any time the test reaches. The installed clock is state shared through
 * static calls, so the test that replaces it puts the default back.
 */
#include "platform/clock.h"
#include "platform/manualclock.h"
#include "platform/systemclock.h"
#include "voiceclient/support/recordingpipe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace VESK::VoiceClient;
using VoiceTest::Journal;
using VoiceTest::Latch;

namespace {

/// Periodic work: a thread that records "<name>@<time>" every `periodMs` on `wait`'s clock
/// until the wait is cancelled.
class Ticker {
public:
    Ticker(std::shared_ptr<Clock> const& clock, std::string name, int64_t periodMs, Journal& journal)
        : mWait(clock), mThread([this, name, periodMs, &journal] {
              // The next deadline is counted from the last deadline, not from the time of waking,
              // so the steps do not drift: 1030, 1060, 1090 and so on.
              for (int64_t next = mWait.now() + periodMs; mWait.waitUntil(next); next += periodMs) {
                  journal.add(name + "@" + std::to_string(mWait.now()));
              }
          }) {}
    ~Ticker() {
        // Without the cancel the loop would go on to its next wait and the join would not return.
        mWait.cancel();
        mThread.join();
    }

private:
    ClockWait mWait;  // made before the thread, so that advance() waits for its first wait
    std::thread mThread;
};

}  // namespace

TEST(ManualClock, AdvanceRunsEveryDueStepInDeadlineOrderBeforeItReturns) {
    auto const clock = std::make_shared<ManualClock>(1000);
    Journal journal;
    {
        Ticker a(clock, "A", 30, journal);
        Ticker b(clock, "B", 50, journal);
        Ticker c(clock, "C", 70, journal);
        ASSERT_TRUE(clock->advance(150));
        // At 1150 B comes before A: B began that wait at 1100, A only at 1120.
        EXPECT_EQ("A@1030, B@1050, A@1060, C@1070, A@1090, B@1100, A@1120, C@1140, B@1150, A@1150", journal.text());
        EXPECT_EQ(1150, clock->nowMs());
        // All three threads are waiting again when advance() returns, so the journal can be read
        // and cleared without a step still running.
        EXPECT_EQ(3u, clock->getWaitingCount());

        journal.clear();
        // A's last deadline was 1150, so its next is 1180: 29 ms reach 1179 and wake nobody, and
        // one more wakes A alone.
        ASSERT_TRUE(clock->advance(29));
        EXPECT_EQ("", journal.text());
        EXPECT_EQ(1179, clock->nowMs());
        ASSERT_TRUE(clock->advance(1));
        EXPECT_EQ("A@1180", journal.text());
    }
    EXPECT_EQ(0u, clock->getWaitingCount());
    EXPECT_TRUE(clock->advance(1000));  // nobody left to wait for
}

TEST(ManualClock, AdvanceGivesUpOnAStepThatDoesNotEnd) {
    auto const clock = std::make_shared<ManualClock>();
    Latch release;
    ClockWait wait(clock);
    std::thread stuck([&] {
        if (wait.waitUntil(10)) {
            release.wait();
        }
        // This far deadline holds the thread in a wait until the cancel, so the later advance()
        // meets a thread that is waiting.
        wait.waitUntil(1000000);
    });
    // The step to 10 must begin with the thread waiting, not still starting on a loaded machine.
    while (clock->getWaitingCount() == 0) {
        std::this_thread::yield();
    }
    EXPECT_FALSE(clock->advance(20, 50));
    EXPECT_EQ(10, clock->nowMs());  // stopped at the step that hangs
    release.open();
    EXPECT_TRUE(clock->advance(10));
    EXPECT_EQ(20, clock->nowMs());
    wait.cancel();
    stuck.join();
}

TEST(ManualClock, CancellingEndsAWaitAndEveryLaterOne) {
    auto const clock = std::make_shared<ManualClock>();
    ClockWait wait(clock);
    std::atomic<int> answers{-1};
    // Each wait has its own digit: 1 would mean the first reached its time, 10 the second, 11
    // both. 0 means both were cancelled, and -1 that the thread gave no answer.
    std::thread waiter([&] { answers = (wait.waitUntil(100) ? 1 : 0) + (wait.waitUntil(200) ? 10 : 0); });
    while (clock->getWaitingCount() == 0) {
        std::this_thread::yield();
    }
    wait.cancel();
    waiter.join();
    EXPECT_EQ(0, answers.load());
    EXPECT_EQ(0, clock->nowMs());
}

TEST(SystemClock, IsTheDefaultAndWaitsInRealTimeUntilCancelled) {
    std::shared_ptr<Clock> const installed = Clock::current();
    ASSERT_NE(nullptr, std::dynamic_pointer_cast<SystemClock>(installed));
    auto const manual = std::make_shared<ManualClock>(5);
    Clock::install(manual);
    EXPECT_EQ(5, Clock::now());
    Clock::install(nullptr);
    EXPECT_NE(nullptr, std::dynamic_pointer_cast<SystemClock>(Clock::current()));

    ClockWait wait;
    // A deadline already past counts as reached, so the answer is true at once.
    EXPECT_TRUE(wait.waitUntil(wait.now() - 1));
    int64_t const before = wait.now();
    EXPECT_TRUE(wait.waitUntil(before + 2));
    EXPECT_GE(wait.now(), before + 2);
    // The cancel may come before or after the wait begins; a cancel also ends later waits, so
    // either order gives false.
    std::thread canceller([&] { wait.cancel(); });
    EXPECT_FALSE(wait.waitUntil(wait.now() + 60000));
    canceller.join();
}
