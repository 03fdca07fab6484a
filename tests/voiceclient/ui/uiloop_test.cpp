// The headless window runtime's threads: the loop that runs a window's tasks and the timers
// that tick on it, under a ManualClock.

#include "platform/clock.h"
#include "platform/manualclock.h"
#include "ui/uiloop.h"
#include "ui/uitimer.h"
#include "voiceclient/support/errorlogcapture.h"
#include "voiceclient/support/recordingpipe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

using namespace VESK::VoiceClient;
using VoiceTest::Journal;
using VoiceTest::Latch;

// Each task journals its number and adds "!" if it ran on the wrong thread, so one comparison
// checks both the order and the thread.
TEST(UiLoop, RunsPostedTasksInOrderOnItsOwnThread) {
    UiLoop loop;
    Journal journal;
    std::thread::id const caller = std::this_thread::get_id();
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(loop.post([&journal, &loop, caller, i] {
            journal.add(std::to_string(i) + (loop.isLoopThread() && std::this_thread::get_id() != caller ? "" : "!"));
        }));
    }
    // invoke waits for its task, which is queued behind the three posted ones. When it returns
    // they have all run, and the journal can be read without another wait.
    ASSERT_TRUE(loop.invoke([&journal] { journal.add("invoked"); }));
    EXPECT_EQ("1, 2, 3, invoked", journal.text());
    EXPECT_FALSE(loop.isLoopThread());
    // An empty function is refused when it is posted, not when its turn comes.
    EXPECT_FALSE(loop.post(nullptr));
}

TEST(UiLoop, InvokeFromTheLoopsOwnThreadRunsAtOnce) {
    UiLoop loop;
    Journal journal;
    // "inner" between "outer" and "after" shows that the nested call runs on the spot; a queued
    // one would come after "after".
    ASSERT_TRUE(loop.invoke([&] {
        journal.add("outer");
        EXPECT_TRUE(loop.invoke([&] { journal.add("inner"); }));  // waiting here would never end
        journal.add("after");
    }));
    EXPECT_EQ("outer, inner, after", journal.text());
}

TEST(UiLoop, ATaskThatThrowsIsAbandonedAndTheLoopGoesOn) {
    UiLoop loop;
    // The exception stays on the loop's thread, and the caller learns of it only through the false
    // result. The next invoke proves that the thread survived.
    EXPECT_FALSE(loop.invoke([] { throw std::runtime_error("task failed"); }));
    std::atomic<bool> ran{false};
    EXPECT_TRUE(loop.invoke([&ran] { ran = true; }));
    EXPECT_TRUE(ran.load());
}

TEST(UiLoop, StoppingDropsTheTasksThatWait) {
    UiLoop loop;
    Latch release;
    std::atomic<bool> dropped{false};
    // This task holds the loop at the latch, so the second one is surely still waiting when the
    // stop comes.
    ASSERT_TRUE(loop.post([&] {
        release.wait();
        loop.stop();  // on the loop's own thread: only asks
    }));
    ASSERT_TRUE(loop.post([&dropped] { dropped = true; }));
    release.open();
    // The task may already have asked for the stop; a second request from another thread must be
    // harmless. Whichever comes first, the waiting task must not start.
    loop.stop();
    EXPECT_FALSE(dropped.load());
    EXPECT_FALSE(loop.isRunning());
    // After the stop both calls answer false at once; invoke must not wait for a task that nobody
    // will run.
    EXPECT_FALSE(loop.post([] {}));
    EXPECT_FALSE(loop.invoke([&dropped] { dropped = true; }));
    EXPECT_FALSE(dropped.load());
}

namespace {

/// Timers on a ManualClock that log "<name>@<time>" for each tick.
class UiTimerTest : public testing::Test {
protected:
    // Time stands still until a test calls advance, so the tick times in the journal are exact and
    // not subject to the machine's load.
    void SetUp() override { Clock::install(mClock); }
    void TearDown() override { Clock::install(nullptr); }

    // A tick on the wrong thread adds words to its entry, so the comparison of the journal fails
    // and names the cause.
    void logTicks(UiTimer& timer, std::string const& name, bool onLoop = true) {
        timer.setOnTimer([this, name, onLoop](UiTimer&) {
            bool const rightThread = onLoop ? mLoop.isLoopThread() : !mLoop.isLoopThread();
            mJournal.add(name + "@" + std::to_string(Clock::now()) + (rightThread ? "" : " on the wrong thread"));
        });
    }

    std::shared_ptr<ManualClock> mClock = std::make_shared<ManualClock>();
    Journal mJournal;
    // Declared last and therefore destroyed first, while the journal that its ticks write to still
    // exists.
    UiLoop mLoop;
};

}  // namespace

TEST_F(UiTimerTest, TicksRunOnTheLoopInDeadlineOrder) {
    UiTimer fast(&mLoop, 200, false);
    UiTimer slow(&mLoop, 500, false);
    logTicks(fast, "fast");
    logTicks(slow, "slow");
    slow.setEnabled(true);
    fast.setEnabled(true);
    // One advance has to play all deadlines on the way and let their handlers finish, because the
    // journal is read right after it. For 1000, slow has waited since 500 and fast since 800.
    ASSERT_TRUE(mClock->advance(1000));
    // At 1000 both are due: the one that began waiting for it first goes first.
    EXPECT_EQ("fast@200, fast@400, slow@500, fast@600, fast@800, slow@1000, fast@1000", mJournal.text());
}

TEST_F(UiTimerTest, ATimerStartsAWholeIntervalAfterItIsEnabledOrChanged) {
    UiTimer timer(&mLoop, 100, false);
    logTicks(timer, "t");
    ASSERT_TRUE(mClock->advance(250));
    EXPECT_EQ("", mJournal.text());  // disabled

    // Counting starts here and not at 0, so the ticks fall at 350 and 450 instead of 300 and 400.
    timer.setEnabled(true);  // at 250
    ASSERT_TRUE(mClock->advance(200));
    // The change starts a new interval at 450, so the next tick comes at 750. The clock stops at
    // 850, before the one due at 1050.
    timer.setInterval(300);  // at 450
    ASSERT_TRUE(mClock->advance(400));
    timer.setEnabled(false);
    // Disabling a timer twice must do no harm.
    timer.setEnabled(false);
    ASSERT_TRUE(mClock->advance(1000));
    EXPECT_EQ("t@350, t@450, t@750", mJournal.text());

    timer.setInterval(0);
    timer.setEnabled(true);
    ASSERT_TRUE(mClock->advance(1000));
    EXPECT_EQ("t@350, t@450, t@750", mJournal.text());  // an interval of 0 never ticks
    EXPECT_TRUE(timer.getEnabled());
    EXPECT_EQ(0u, timer.getInterval());
}

TEST_F(UiTimerTest, WithoutALoopTicksRunOnTheTimersThreadAndMayStopIt) {
    UiTimer timer(nullptr, 40, true);
    int ticks = 0;
    timer.setOnTimer([&](UiTimer& sender) {
        mJournal.add("t@" + std::to_string(Clock::now()) + (mLoop.isLoopThread() ? " on the loop" : ""));
        // The handler stops its own timer from the timer's thread, so setEnabled must not wait
        // there for the running handler to end. Of the ten ticks that fit into 400, three come.
        if (++ticks == 3) {
            sender.setEnabled(false);
        }
    });
    ASSERT_TRUE(mClock->advance(400));
    EXPECT_EQ("t@40, t@80, t@120", mJournal.text());
    EXPECT_FALSE(timer.getEnabled());
}

TEST_F(UiTimerTest, AHandlerThatThrowsIsReportedAndTheNextTickStillComes) {
    for (bool onLoop : {false, true}) {
        SCOPED_TRACE(onLoop ? "on the loop" : "on the timer's thread");
        VoiceTest::ErrorLogCapture errors;
        // The journal belongs to the fixture and would still hold the entries of the first round.
        mJournal.clear();
        UiTimer timer(onLoop ? &mLoop : nullptr, 40, true);
        int ticks = 0;
        timer.setOnTimer([&](UiTimer&) {
            mJournal.add("t" + std::to_string(++ticks));
            if (ticks == 1) {
                throw std::runtime_error("tick failed");
            }
        });
        // Two intervals of 40: the first tick throws, the second shows that the timer goes on.
        ASSERT_TRUE(mClock->advance(80));
        // The handler refers to ticks, which is destroyed before the timer, so ticking ends here
        // first.
        timer.setEnabled(false);
        EXPECT_EQ("t1, t2", mJournal.text());
        EXPECT_EQ(1u, errors.countOf("failed: tick failed")) << errors.text();
    }
}

TEST_F(UiTimerTest, AHandlerMayDestroyItsOwnTimer) {
    auto timer = std::make_unique<UiTimer>(&mLoop, 100, true);
    timer->setOnTimer([&](UiTimer&) {
        mJournal.add("t@" + std::to_string(Clock::now()));
        // The timer is destroyed while its handler is still running, so the code that called the
        // handler must not touch the timer afterwards. Only the first of five possible ticks
        // comes.
        timer.reset();
    });
    ASSERT_TRUE(mClock->advance(500));
    EXPECT_EQ("t@100", mJournal.text());
    EXPECT_EQ(nullptr, timer);
}

TEST_F(UiTimerTest, ATickWaitingForAStoppedLoopDoesNotHoldTheClock) {
    UiTimer timer(&mLoop, 100, true);
    logTicks(timer, "t");
    // Stopped before the first deadline. advance must still return true at 300 instead of waiting
    // for a tick that the loop will not run.
    mLoop.stop();
    ASSERT_TRUE(mClock->advance(300));
    EXPECT_EQ("", mJournal.text());
}
