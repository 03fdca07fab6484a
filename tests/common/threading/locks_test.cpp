/*
 * Runs several threads against SpinLock, Mutex and Semaphore to check exclusion, recursion,
 * ownership, wake-ups and destruction right after the last use. Another thread's view is mostly
 * taken by a temporary std::thread that is joined at once, so a plain local can carry its answer
 * back. Assertions provoked on purpose are collected with takeSingleAssertion after the call that
 * raises them. A lost wake-up shows up as a join or wait that hangs rather than as a failed
 * expectation.
 */
#include "support/testsupport.h"

#include <vesk/common/threading/mutex.h>
#include <vesk/common/threading/semaphore.h>
#include <vesk/common/threading/spinlock.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace VESK::Common::Threading;

TEST(SpinLock, OwnerReentersAndOthersWaitForTheLastUnlock) {
    SpinLock lock;
    lock.lock();
    lock.lock();
    // Starts as true, so the false expected below can only have been written by the other thread's
    // tryLock. The probe needs its own thread because the owner's tryLock would simply add a
    // level.
    bool otherGotIt = true;
    std::thread([&] { otherGotIt = lock.tryLock(); }).join();
    EXPECT_FALSE(otherGotIt);
    // Two levels were taken, so this unlock leaves one and the second probe must still fail.
    lock.unlock();
    std::thread([&] { otherGotIt = lock.tryLock(); }).join();
    EXPECT_FALSE(otherGotIt);
    lock.unlock();
    std::thread([&] {
        otherGotIt = lock.tryLock();
        if (otherGotIt) {
            // The lock now belongs to this thread, so it has to give it back before it ends.
            lock.unlock();
        }
    }).join();
    EXPECT_TRUE(otherGotIt);
}

TEST(SpinLock, ContendedCounterStaysExact) {
    SpinLock lock(100);
    // A plain long, so the exact total of 4 * 50000 = 200000 rests on the lock alone: two
    // unguarded increments could read the same value and lose one.
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 50000; ++i) {
                SpinLockGuard guard(lock);
                ++counter;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(200000, counter);
}

TEST(SpinLock, ThreadsThatSleptAreWokenOneByOneAndNoneIsLost) {
    // Spin count 0: a thread that finds the lock held goes to sleep at once.
    SpinLock lock(0);
    lock.lock();
    std::atomic<int> waiting(0);
    int inside = 0;  // guarded by the lock
    int most = 0;
    std::vector<std::thread> sleepers;
    for (int t = 0; t < 4; ++t) {
        sleepers.emplace_back([&] {
            ++waiting;
            for (int i = 0; i < 1000; ++i) {
                SpinLockGuard guard(lock);
                // A lone thread raises inside from 0 to 1 and back. If two were in the guarded
                // section together, one could see 2, and most would keep it until the check at the
                // end.
                most = std::max(most, ++inside);
                --inside;
            }
        });
    }
    // The counter tells only that all four threads have started, not that they have reached the
    // lock. The pause after the loop gives them time to fall asleep; a late one does not break the
    // test, it only covers less.
    while (waiting.load() < 4) {
        std::this_thread::yield();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    lock.unlock();
    for (std::thread& sleeper : sleepers) {
        sleeper.join();
    }
    EXPECT_EQ(1, most);
    EXPECT_TRUE(lock.tryLock());
    lock.unlock();
}

TEST(SpinLock, TheLastUserMayDestroyItRightAfterItsUnlock) {
    // The first holder may still be inside its unlock, waking the second; the sanitizers see
    // any access after the second has destroyed the lock.
    for (int i = 0; i < 100; ++i) {
        SpinLock* lock = new SpinLock(0);
        lock->lock();
        std::atomic<bool> started(false);
        std::thread last([&] {
            started = true;
            lock->lock();
            lock->unlock();
            delete lock;
        });
        // Without this wait the unlock could come before the other thread even runs, and then
        // there would be nobody to wake.
        while (!started.load()) {
            std::this_thread::yield();
        }
        // The main thread must not touch the lock after this call: the other thread may already
        // have locked, unlocked and deleted it.
        lock->unlock();
        last.join();
    }
}

TEST(Mutex, TryLockFromAnotherThreadAndUnlockByNonOwner) {
    Mutex mutex;
    mutex.lock();
    mutex.lock();  // recursive
    bool otherGotIt = true;
    std::thread([&] {
        otherGotIt = mutex.tryLock();
        // The main thread holds the mutex, so this unlock comes from a non-owner. It raises the
        // assertion checked below and must leave both of the owner's levels in place.
        mutex.unlock();
    }).join();
    EXPECT_FALSE(otherGotIt);
    EXPECT_EQ("res\nError Message: Mutex is not owned, so it cannot be unlocked", VeskTest::takeSingleAssertion());
    mutex.unlock();
    mutex.unlock();
    EXPECT_TRUE(mutex.tryLock());
    mutex.unlock();
}

TEST(Mutex, AbandonedMutexIsTakenOverWithAnAssertion) {
    Mutex mutex;
    std::thread([&] { mutex.lock(); }).join();  // ends while holding it
    // Succeeds although nobody ever unlocked the mutex; the assertion is the only sign of the
    // takeover.
    mutex.lock();
    EXPECT_EQ(
        "\nError Message: Previously owning thread of the mutex has been destroyed before he could unlock the mutex",
        VeskTest::takeSingleAssertion());
    EXPECT_TRUE(mutex.isHeldByCurrentThread());  // one level, not the dead owner's count
    mutex.unlock();
    EXPECT_FALSE(mutex.isHeldByCurrentThread());
    EXPECT_TRUE(mutex.tryLock());
    mutex.unlock();
}

TEST(Mutex, KnowsItsOwnerAndGivesUpEveryLevelForAWait) {
    Mutex mutex;
    EXPECT_FALSE(mutex.isHeldByCurrentThread());
    EXPECT_EQ(0u, mutex.unlockFully());
    mutex.lock();
    mutex.lock();
    // An owner's tryLock counts as a level just like lock, so two locks and this one make the 3
    // that unlockFully answers below.
    ASSERT_TRUE(mutex.tryLock());
    bool otherHolds = true;
    unsigned int otherLevels = 99;
    std::thread([&] {
        otherHolds = mutex.isHeldByCurrentThread();
        otherLevels = mutex.unlockFully();  // not the owner: gives up nothing
    }).join();
    EXPECT_FALSE(otherHolds);
    EXPECT_EQ(0u, otherLevels);

    // Drops all levels at once. The answer has to be kept, because relock needs it to restore the
    // same depth.
    unsigned int const levels = mutex.unlockFully();
    EXPECT_EQ(3u, levels);
    EXPECT_FALSE(mutex.isHeldByCurrentThread());
    bool otherGotIt = false;
    std::thread([&] {
        otherGotIt = mutex.tryLock();
        if (otherGotIt) {
            // Without this unlock the thread would end as the owner and leave the mutex abandoned
            // before relock.
            mutex.unlock();
        }
    }).join();
    EXPECT_TRUE(otherGotIt);

    // Restores 3 levels in one call: the mutex is held before each of the three unlocks and free
    // only after the last.
    mutex.relock(levels);
    for (unsigned int i = 0; i < levels; ++i) {
        EXPECT_TRUE(mutex.isHeldByCurrentThread()) << i;
        mutex.unlock();
    }
    EXPECT_FALSE(mutex.isHeldByCurrentThread());
}

TEST(Semaphore, CountsGrantsAndReleasesAcrossThreads) {
    Semaphore semaphore(2);
    EXPECT_TRUE(semaphore.tryWait());
    EXPECT_TRUE(semaphore.tryWait());
    EXPECT_FALSE(semaphore.tryWait());

    std::atomic<bool> passed(false);
    std::thread waiter([&] {
        semaphore.wait();
        passed = true;
    });
    // The count is 0 here, so the waiter gets through by this release alone, whether it comes
    // before or after the thread reaches wait.
    semaphore.release();
    waiter.join();
    EXPECT_TRUE(passed.load());

    Semaphore full(Semaphore::MAXIMUM_COUNT);
    full.release();
    EXPECT_EQ("res > 0\nError Message: Cannot release the semaphore", VeskTest::takeSingleAssertion());
}

TEST(Semaphore, EachReleaseWakesOneSleeperAndNoCountIsLostOrMadeUp) {
    // Threads that have long gone to sleep: every release must wake exactly one of them.
    Semaphore semaphore(0);
    std::atomic<int> woken(0);
    std::vector<std::thread> sleepers;
    for (int i = 0; i < 4; ++i) {
        sleepers.emplace_back([&] {
            semaphore.wait();
            ++woken;
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (int i = 0; i < 4; ++i) {
        semaphore.release();
    }
    for (std::thread& sleeper : sleepers) {
        sleeper.join();
    }
    EXPECT_EQ(4, woken.load());
    // Four releases were used up by four waits; a count left over would mean that one had been
    // made up.
    EXPECT_FALSE(semaphore.tryWait());

    // A fast ping-pong mixes spinning and sleeping on both sides; a lost wake-up hangs it.
    Semaphore ping(0);
    Semaphore pong(0);
    constexpr int ROUNDS = 20000;
    std::thread partner([&] {
        for (int i = 0; i < ROUNDS; ++i) {
            ping.wait();
            pong.release();
        }
    });
    // Each side waits for the other's release, so neither count goes above 1, and after 20000
    // rounds both must be back at 0.
    for (int i = 0; i < ROUNDS; ++i) {
        ping.release();
        pong.wait();
    }
    partner.join();
    EXPECT_FALSE(ping.tryWait());
    EXPECT_FALSE(pong.tryWait());
}

TEST(Semaphore, WaiterMayDestroyItAsSoonAsItsWaitReturns) {
    // The releasing thread may still be inside release(); the sanitizers see any late access.
    for (int i = 0; i < 500; ++i) {
        Semaphore* done = new Semaphore(0);
        std::thread releaser([done] { done->release(); });
        done->wait();
        // The delete has to come before the join: joined first, the releaser would always have
        // left release() and the overlap would never occur.
        delete done;
        releaser.join();
    }
}
