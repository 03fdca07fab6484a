#include "support/testsupport.h"

#include <vesk/common/debugger/mutexgate.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using VESK::Common::Debugger::MutexGate;

namespace {

std::string const ASSERTED = "\nError Message: ";
std::string const NO_WAITER = ASSERTED + "A public thread has to be waiting at the gate to allow a secure public pass";

// The owner's lock of a public thread. Its unlock runs while the thread is already announced
// at the gate and has not yet waited, so it marks the moment a controller may pass it.
class OwnerLock {
public:
    void lock() {
        mMutex.lock();
        ++mLocks;
    }
    void unlock() {
        ++mUnlocks;
        mMutex.unlock();
        if (mOnAnnounced) {
            mOnAnnounced();
        }
        std::lock_guard<std::mutex> guard(mStateLock);
        ++mAnnounced;
        mStateChanged.notify_all();
    }
    // Waits until the thread was announced `count` times in all.
    void awaitAnnounced(int count) {
        std::unique_lock<std::mutex> guard(mStateLock);
        mStateChanged.wait(guard, [&] { return mAnnounced >= count; });
    }

    std::function<void()> mOnAnnounced;
    int mLocks = 0;
    int mUnlocks = 0;

private:
    std::mutex mMutex;
    std::mutex mStateLock;
    std::condition_variable mStateChanged;
    int mAnnounced = 0;
};

// A public thread that enters the gate `entries` times and counts its passes.
class PublicThread {
public:
    PublicThread(MutexGate& gate, int entries)
        : mThread([this, &gate, entries] {
              for (int i = 0; i < entries; ++i) {
                  mLock.lock();
                  gate.enterPublic(mLock);
                  mLock.unlock();
                  ++mPasses;
              }
          }) {}
    ~PublicThread() {
        if (mThread.joinable()) {
            mThread.join();
        }
    }
    // Waits until the thread waits at the gate for its entry number `entry` (1 for the first).
    void awaitWaiting(int entry) { mLock.awaitAnnounced(2 * entry - 1); }
    // A thread held at the gate stays held: it has not passed after a generous pause.
    bool staysHeldAt(int passes) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return mPasses.load() == passes;
    }
    void join() { mThread.join(); }
    int passes() const { return mPasses.load(); }

private:
    OwnerLock mLock;
    std::atomic<int> mPasses{0};
    std::thread mThread;
};

}  // namespace

TEST(MutexGate, AnInactiveGateLetsThreadsThroughWithoutTouchingTheirLock) {
    MutexGate gate;
    EXPECT_FALSE(gate.isActivated());
    gate.enterPublic();
    OwnerLock lock;
    lock.lock();
    gate.enterPublic(lock);
    EXPECT_EQ(1, lock.mLocks);
    EXPECT_EQ(0, lock.mUnlocks);
    lock.unlock();
}

TEST(MutexGate, EachPassLetsTheWaiterThroughOnceAndTheGateClosesBehindIt) {
    MutexGate gate;
    gate.activate();
    EXPECT_TRUE(gate.isActivated());
    PublicThread waiter(gate, 2);
    waiter.awaitWaiting(1);
    EXPECT_TRUE(waiter.staysHeldAt(0));
    EXPECT_TRUE(gate.allowOnePublicPass());
    waiter.awaitWaiting(2);
    EXPECT_EQ(1, waiter.passes());
    EXPECT_TRUE(waiter.staysHeldAt(1));
    EXPECT_TRUE(gate.allowOnePublicPass());
    waiter.join();
    EXPECT_EQ(2, waiter.passes());
    EXPECT_TRUE(gate.isActivated());
}

TEST(MutexGate, APassWithNobodyWaitingFailsAndLeavesTheGateClosed) {
    MutexGate gate;
    gate.activate();
    EXPECT_FALSE(gate.allowOnePublicPass());
    EXPECT_EQ(NO_WAITER, VeskTest::takeSingleAssertion());
    PublicThread waiter(gate, 1);
    waiter.awaitWaiting(1);
    EXPECT_TRUE(waiter.staysHeldAt(0));
    EXPECT_TRUE(gate.allowOnePublicPass());
    waiter.join();
    // A second pass for the same wait is refused.
    EXPECT_FALSE(gate.allowOnePublicPass());
    EXPECT_EQ(NO_WAITER, VeskTest::takeSingleAssertion());
}

TEST(MutexGate, DeactivateKeepsTheWaiterUntilItsPassAndThenTheGateStaysOpen) {
    MutexGate gate;
    gate.activate();
    PublicThread waiter(gate, 3);
    waiter.awaitWaiting(1);
    gate.deactivate();
    EXPECT_FALSE(gate.isActivated());
    EXPECT_TRUE(waiter.staysHeldAt(0));
    EXPECT_TRUE(gate.allowOnePublicPass());
    waiter.join();  // the later two entries pass at once
    EXPECT_EQ(3, waiter.passes());
}

TEST(MutexGate, CloseReleasesTheWaiterAndLaterEntriesPassAtOnce) {
    MutexGate gate;
    gate.activate();
    PublicThread waiter(gate, 3);
    waiter.awaitWaiting(1);
    gate.close();
    waiter.join();
    EXPECT_EQ(3, waiter.passes());
    EXPECT_FALSE(gate.isActivated());
    // Closing a gate nobody waits at just opens it.
    gate.activate();
    gate.close();
    gate.enterPublic();
}

TEST(MutexGate, APassGrantedBeforeTheAnnouncedThreadWaitsIsKeptForIt) {
    MutexGate gate;
    gate.activate();
    OwnerLock lock;
    bool granted = false;
    bool first = true;
    lock.mOnAnnounced = [&] {
        if (first) {
            first = false;
            granted = gate.allowOnePublicPass();
        }
    };
    lock.lock();
    gate.enterPublic(lock);  // would wait for ever if the pass were lost
    EXPECT_TRUE(granted);
    EXPECT_EQ(2, lock.mLocks);
    lock.unlock();
}

TEST(MutexGate, MisuseIsReportedAndTheGateGoesOn) {
    MutexGate gate;
    gate.deactivate();
    EXPECT_EQ("mActive == true" + ASSERTED + "Tried to deactivate MutexGate that wasn't active",
              VeskTest::takeSingleAssertion());
    gate.activate();
    gate.activate();
    EXPECT_EQ("mActive == false" + ASSERTED + "Tried to activate MutexGate for second time",
              VeskTest::takeSingleAssertion());
    EXPECT_TRUE(gate.isActivated());

    // A second public thread is reported and waits as well; with two inside no single pass is
    // possible, and close lets both go.
    PublicThread first(gate, 1);
    first.awaitWaiting(1);
    PublicThread second(gate, 1);
    second.awaitWaiting(1);
    EXPECT_EQ("mPublicCount == 0" + ASSERTED + "Public gate is already occupied", VeskTest::takeSingleAssertion());
    EXPECT_FALSE(gate.allowOnePublicPass());
    EXPECT_EQ(NO_WAITER, VeskTest::takeSingleAssertion());
    gate.close();
    first.join();
    second.join();
}

TEST(MutexGate, DestroyingTheGateReleasesAWaiterFirst) {
    auto* gate = new MutexGate;
    gate->activate();
    PublicThread waiter(*gate, 1);
    waiter.awaitWaiting(1);
    delete gate;
    waiter.join();
    EXPECT_EQ(1, waiter.passes());
}
