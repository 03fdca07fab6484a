/*
 * Checks the two blocking primitives, a re-entrant lock and an event, from one or two threads. A
 * gate belongs to a thread, so whether it is closed can be seen from a second thread alone; the
 * helper starts one and joins it before it answers.
 */
#include "platform/event.h"
#include "platform/gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace VESK::VoiceClient;

namespace {

/// Whether another thread enters `gate` within `timeoutMs` (and leaves it again).
bool otherThreadEnters(Gate& gate, unsigned timeoutMs) {
    std::atomic<bool> entered{false};
    std::thread other([&] {
        entered = gate.enter(timeoutMs);
        if (entered) {
            gate.leave();
        }
    });
    other.join();
    return entered;
}

}  // namespace

TEST(Gate, TheOwnerReentersAndOthersWaitUntilItsLastLeave) {
    Gate gate;
    ASSERT_TRUE(gate.enter(0));
    // Entered twice, so it takes two leaves to open: after the first, others are still kept out.
    ASSERT_TRUE(gate.enter(0));
    EXPECT_TRUE(gate.isEnteredByCaller());
    EXPECT_FALSE(otherThreadEnters(gate, 20));
    gate.leave();
    EXPECT_FALSE(otherThreadEnters(gate, 0));
    gate.leave();
    EXPECT_FALSE(gate.isEnteredByCaller());
    EXPECT_TRUE(otherThreadEnters(gate, 0));
}

TEST(Gate, AWaiterGetsTheGateWhenTheOwnerLeaves) {
    Gate gate;
    ASSERT_TRUE(gate.enter(WAIT_FOREVER));
    std::atomic<bool> entered{false};
    std::thread waiter([&] {
        entered = gate.enter(WAIT_FOREVER);
        gate.leave();
    });
    // Gives the waiter time to block first. The outcome is the same if it comes late, as it then
    // finds the gate free.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    gate.leave();
    waiter.join();
    EXPECT_TRUE(entered);
}

TEST(Gate, ALeaveByAThreadThatDoesNotOwnItChangesNothing) {
    Gate gate;
    ASSERT_TRUE(gate.enter(0));
    std::thread stranger([&] { gate.leave(); });
    stranger.join();
    EXPECT_FALSE(otherThreadEnters(gate, 0));
    gate.leave();
}

TEST(Event, AnAutoResetEventLetsOneWaitThroughPerSet) {
    Event event;
    EXPECT_FALSE(event.wait(0));
    event.set();
    // Sets are not counted: two in a row let one wait through, and the second wait times out.
    event.set();
    EXPECT_TRUE(event.wait(0));
    EXPECT_FALSE(event.wait(10));

    std::atomic<bool> woken{false};
    std::thread waiter([&] { woken = event.wait(WAIT_FOREVER); });
    // The set is kept if the waiter has not begun to wait, so no wake-up is lost.
    event.set();
    waiter.join();
    EXPECT_TRUE(woken);
}

TEST(Event, AManualResetEventStaysSetUntilReset) {
    Event event(true);
    event.set();
    EXPECT_TRUE(event.wait(0));
    EXPECT_TRUE(event.wait(0));
    event.reset();
    EXPECT_FALSE(event.wait(0));
}
