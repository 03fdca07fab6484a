/*
 * Checks a thread pool's run order, queue limit, shutdown and ownership of tasks by having tasks
 * write their ids into a mutex-guarded Journal. Several tests start from a BusyPool, whose single
 * worker is held inside task 0 by a semaphore, so the queue can be filled, reordered or cleared
 * while nothing drains it. Opening the gate then lets the backlog run on that one worker in a
 * predictable order. The run lists are compared after waitForTasksFinished or after the pool's
 * deletion, because the workers fill them from other threads. Tasks are handed over to the pool,
 * which deletes them; the destructor of JournalTask records that.
 */
#include "support/countingallocator.h"
#include "support/testsupport.h"

#include <vesk/common/interface.h>
#include <vesk/common/platform/threadcontrol.h>
#include <vesk/common/threading/semaphore.h>
#include <vesk/common/threading/task.h>
#include <vesk/common/threading/thread.h>
#include <vesk/common/threading/threadpool.h>

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace VESK::Common;
using Threading::Semaphore;
using Threading::ThreadPool;
using VeskTest::CountingAllocator;

namespace {

// What the tasks of a test did, in order.
struct Journal {
    // The guard matters even with one worker, because the test thread reads the lists while a
    // worker may still be adding to them.
    void ran(int id) {
        std::lock_guard<std::mutex> guard(lock);
        runs.push_back(id);
    }
    void deleted(int id) {
        std::lock_guard<std::mutex> guard(lock);
        deletions.push_back(id);
    }
    // Returns a copy made under the lock and clears nothing, so a later call still includes the
    // earlier ids: a test that saw 0 to 3 first expects 0 to 6 at its end.
    std::vector<int> takeRuns() {
        std::lock_guard<std::mutex> guard(lock);
        return runs;
    }
    std::vector<int> takeDeletions() {
        std::lock_guard<std::mutex> guard(lock);
        return deletions;
    }

    std::mutex lock;
    std::vector<int> runs;
    std::vector<int> deletions;
};

// A task that logs its run and its deletion; optionally it announces its start and waits at
// a gate, so that a test can hold a worker busy.
struct JournalTask : Threading::Task {
    // A null semaphore skips its step. The journal and the semaphores are borrowed, so they must
    // outlive the task.
    JournalTask(Journal& journal, int id, Semaphore* started = nullptr, Semaphore* gate = nullptr)
        : mJournal(journal), mId(id), mStarted(started), mGate(gate) {}
    // Logged whether or not the task ever ran, which is how a test sees that clearing the queue
    // deleted its tasks.
    ~JournalTask() override { mJournal.deleted(mId); }
    void run() override {
        // The start is announced before the wait at the gate. The other way round, a test that
        // waits for the start before it opens the gate would hang.
        if (mStarted != nullptr) {
            mStarted->release();
        }
        if (mGate != nullptr) {
            mGate->wait();
        }
        // Logged after the gate, so a task that is still held does not appear among the runs.
        mJournal.ran(mId);
    }
    Journal& mJournal;
    int mId;
    Semaphore* mStarted;
    Semaphore* mGate;
};

// A pool of one worker kept busy by task 0 until the test opens the gate.
struct BusyPool {
    // Returns once the worker is inside task 0. That task has then left the queue, so the full
    // capacity is open to the test: with capacity 1, one more append fits without waiting.
    explicit BusyPool(unsigned int capacity)
        : allocator(Interface::getGlobalAllocator()),
          pool(ThreadPool::createThreadPool(allocator, 1, capacity)),
          started(0),
          gate(0) {
        pool->appendTask(task(0, &started, &gate));
        started.wait();
    }
    // The pool goes first, while the journal and the semaphores its tasks point to still exist;
    // members are destroyed after this body. The gate must have been opened by then, or task 0
    // cannot end.
    ~BusyPool() { delete pool; }

    // The caller owns the returned task until it passes it to the pool.
    Threading::Task* task(int id, Semaphore* startedSignal = nullptr, Semaphore* gateToWait = nullptr) {
        return new (allocator) JournalTask(journal, id, startedSignal, gateToWait);
    }

    SharedPtr<Memory::Allocator> allocator;
    Journal journal;
    ThreadPool* pool;
    Semaphore started;
    Semaphore gate;
};

// With the worker held at the gate and the queue full: an append from another thread waits
// until the gate opens and the worker takes a task.
void expectAppendWaitsForAPlace(BusyPool& busy, int id) {
    // Set after appendTask returns, so false means that the appender has not started or is still
    // waiting for a place.
    std::atomic<bool> queued(false);
    std::thread appender([&] {
        busy.pool->appendTask(busy.task(id));
        queued = true;
    });
    // Gives the appender time to reach the full queue. If the thread starts late, the check below
    // passes without proving the wait, but it cannot fail wrongly.
    Threading::Thread::sleep(50);
    EXPECT_FALSE(queued.load());
    busy.gate.release();  // the worker finishes its task and takes the next
    // Joining before the last check makes the flag final, and it keeps the thread from outliving
    // the locals it captured by reference.
    appender.join();
    EXPECT_TRUE(queued.load());
}

}  // namespace

TEST(ThreadPool, DeletingAPoolRunsEveryQueuedTaskOnceAndFreesEverything) {
    // Declared outside the block because the allocator is destroyed when the block's last shared
    // pointer goes, and the count is read after that.
    std::atomic<int> allocatorsDestroyed(0);
    CountingAllocator* counting = new CountingAllocator(&allocatorsDestroyed);
    {
        SharedPtr<Memory::Allocator> allocator(counting);
        // A capacity of 0 asks for the default, which is a number of places per worker times the 2
        // workers.
        ThreadPool* pool = ThreadPool::createThreadPool(allocator, 2, 0);
        ASSERT_NE(nullptr, pool);
        EXPECT_STREQ("ThreadSafe", pool->getAllocator()->getName());  // the counting one is not
        EXPECT_EQ(2 * ThreadPool::DEFAULT_PLACES_PER_WORKER, pool->getQueueCapacity());

        Journal journal;
        Semaphore started(0);
        Semaphore gate(0);
        for (int id = 0; id < 2; ++id) {
            pool->appendTask(new (allocator) JournalTask(journal, id, &started, &gate));
        }
        // Both tasks release the same semaphore once, so two waits are needed to know that both
        // workers are occupied.
        started.wait();
        started.wait();  // both workers are held: the next four wait in the queue
        for (int id = 2; id < 6; ++id) {
            pool->appendTask(new (allocator) JournalTask(journal, id));
        }
        // One release lets one task through, so two held tasks need two releases.
        gate.release();
        gate.release();
        // Deleted with up to four tasks still queued. The checks below need the destructor to run
        // them, delete them and return after the last one.
        delete pool;

        std::vector<int> runs = journal.takeRuns();
        // Two workers may finish in either order, so the ids are compared sorted.
        std::sort(runs.begin(), runs.end());
        EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5}), runs);
        EXPECT_EQ(6u, journal.takeDeletions().size());
        // Read inside the block, while the local shared pointer still keeps the counting allocator
        // alive.
        EXPECT_EQ(0u, counting->liveBlocks());
        EXPECT_TRUE(counting->mForeignFrees.empty());
    }
    EXPECT_EQ(1, allocatorsDestroyed.load());
}

TEST(ThreadPool, AFullQueueHoldsTheAppenderUntilAWorkerTakesATask) {
    // Capacity 1 with task 0 held: task 1 fills the place and task 2 has to wait. One worker and a
    // first-in, first-out queue then give the order 0, 1, 2.
    BusyPool busy(1);
    busy.pool->appendTask(busy.task(1));  // takes the only place
    expectAppendWaitsForAPlace(busy, 2);
    busy.pool->waitForTasksFinished();
    EXPECT_EQ((std::vector<int>{0, 1, 2}), busy.journal.takeRuns());
}

TEST(ThreadPool, ATaskQueuesPastAFullQueueOfItsOwnPoolInsteadOfWaiting) {
    // One worker and one place: the task's second append used to wait for a place that only
    // its own worker could free.
    struct Spawning : Threading::Task {
        explicit Spawning(BusyPool& busy) : mBusy(busy) {}
        // When the worker takes this task the queue is empty. Task 1 fills the one place, and
        // tasks 2 and 3 must go past the limit, since the thread that would make room is the one
        // appending. This task logs nothing itself, so the journal shows 0, 1, 2, 3.
        void run() override {
            for (int id = 1; id <= 3; ++id) {
                getThreadPool()->appendTask(mBusy.task(id));
            }
        }
        BusyPool& mBusy;
    };
    BusyPool busy(1);
    busy.pool->appendTask(new (busy.allocator) Spawning(busy));
    busy.gate.release();
    busy.pool->waitForTasksFinished();
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), busy.journal.takeRuns());

    // The host's appends are bounded by the one place again.
    busy.pool->appendTask(busy.task(4, &busy.started, &busy.gate));
    // Task 0 used up the earlier release of the gate, so task 4 is held there in the same way.
    // Task 5 then fills the place and task 6 has to wait.
    busy.started.wait();
    busy.pool->appendTask(busy.task(5));
    expectAppendWaitsForAPlace(busy, 6);
    busy.pool->waitForTasksFinished();
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 6}), busy.journal.takeRuns());
}

TEST(ThreadPool, PrependedTasksRunBeforeTheQueuedOnes) {
    // Roomy enough for three queued tasks. An append to a full queue would block this thread,
    // which is the one that opens the gate later.
    BusyPool busy(8);
    busy.pool->appendTask(busy.task(1));
    busy.pool->appendTask(busy.task(2));
    // Goes to the front of the waiting tasks, turning 1, 2 into 3, 1, 2; task 0 is already with
    // the worker and stays first.
    busy.pool->prependTask(busy.task(3));
    busy.gate.release();
    busy.pool->waitForTasksFinished();
    EXPECT_EQ((std::vector<int>{0, 3, 1, 2}), busy.journal.takeRuns());
}

TEST(ThreadPool, ClearingDeletesOnlyTheTasksNoWorkerTook) {
    BusyPool busy(2);
    busy.pool->appendTask(busy.task(1));
    busy.pool->appendTask(busy.task(2));
    busy.pool->clearTasks();
    // Checked right after clearTasks with the gate still closed, so the deletions must be complete
    // when that call returns, in queue order.
    EXPECT_EQ((std::vector<int>{1, 2}), busy.journal.takeDeletions());
    EXPECT_TRUE(busy.journal.takeRuns().empty());

    // Their places are free again: two more fit while task 0 still runs.
    busy.pool->appendTask(busy.task(3));
    // If clearing had not given the places back, these appends would block this thread before it
    // could open the gate.
    busy.pool->appendTask(busy.task(4));
    busy.gate.release();
    busy.pool->waitForTasksFinished();
    EXPECT_EQ((std::vector<int>{0, 3, 4}), busy.journal.takeRuns());
    busy.pool->clearTasks();  // nothing queued: nothing happens
    // Tasks 1 and 2 were deleted by the clearing, then 0, 3 and 4 as the worker finished them. The
    // wait above therefore has to cover a task's deletion as well as its run.
    EXPECT_EQ((std::vector<int>{1, 2, 0, 3, 4}), busy.journal.takeDeletions());
}

TEST(ThreadPool, NullTasksAreRefused) {
    BusyPool busy(1);
    busy.pool->appendTask(nullptr);
    busy.pool->prependTask(nullptr);
    // Two equal reports, one from the append and one from the prepend.
    std::vector<std::string> expected(2, "task\nError Message: Cannot add null-pointer task");
    EXPECT_EQ(expected, VeskTest::takeAssertions());
    busy.pool->appendTask(busy.task(1));  // the place is still free
    busy.gate.release();
    busy.pool->waitForTasksFinished();
    EXPECT_EQ((std::vector<int>{0, 1}), busy.journal.takeRuns());
}

TEST(ThreadPool, WorkersAndQueuePlacesDefaultToTheProcessorCount) {
    struct Case {
        unsigned int workers, capacity, expectedWorkers, expectedCapacity;
    };
    unsigned int processors = Platform::ThreadControl::processorCount();
    // A 0 asks for a default, and the default capacity follows the workers in use: 3 workers with
    // capacity 0 get 3 times the places per worker, while 2 and 5 are taken as given.
    Case const cases[] = {{0, 0, processors, ThreadPool::DEFAULT_PLACES_PER_WORKER * processors},
                          {3, 0, 3, 3 * ThreadPool::DEFAULT_PLACES_PER_WORKER},
                          {2, 5, 2, 5}};
    for (Case const& c : cases) {
        ThreadPool* pool = ThreadPool::createThreadPool(Interface::getGlobalAllocator(), c.workers, c.capacity);
        ASSERT_NE(nullptr, pool);
        EXPECT_EQ(c.expectedWorkers, pool->getWorkerCount());
        EXPECT_EQ(c.expectedCapacity, pool->getQueueCapacity());
        EXPECT_EQ(Interface::getGlobalAllocator().get(), pool->getAllocator());  // thread-safe: used as is
        delete pool;
    }
}

TEST(ThreadPool, ATaskRunsOnANamedLowPriorityWorkerWithItsPrivateAllocator) {
    // Filled on the worker's thread and read by the test after waitForTasksFinished, so it needs
    // no lock of its own.
    struct Seen {
        std::string threadName, allocatorName;
        int nice = 0;
        bool running = false, allocated = false;
        ThreadPool* pool = nullptr;
    } seen;
    struct Probe : Threading::Task {
        explicit Probe(Seen& seen) : mSeen(seen) {}
        void run() override {
            // Linux limits a thread name to 16 bytes including the terminating zero.
            char name[16] = {0};
            pthread_getname_np(pthread_self(), name, sizeof(name));
            mSeen.threadName = name;
            // On Linux a thread ID passed with PRIO_PROCESS yields that thread's own nice value; a
            // higher value means a lower priority.
            mSeen.nice = getpriority(PRIO_PROCESS, static_cast<id_t>(Threading::Thread::getCurrentID()));
            mSeen.running = isRunning() && !isFinished();
            mSeen.pool = getThreadPool();
            mSeen.allocatorName = getWorkerAllocator()->getName();
            void* block = getWorkerAllocator()->alloc(24);
            mSeen.allocated = block != nullptr;
            getWorkerAllocator()->free(block);
        }
        Seen& mSeen;
    };
    ThreadPool* pool = ThreadPool::createThreadPool(Interface::getGlobalAllocator(), 1, 1);
    pool->appendTask(new (Interface::getGlobalAllocator()) Probe(seen));
    pool->waitForTasksFinished();
    EXPECT_EQ("Worker", seen.threadName);
    EXPECT_EQ("FreeList", seen.allocatorName);
    EXPECT_GE(seen.nice, 5);  // below normal
    EXPECT_TRUE(seen.running);
    EXPECT_TRUE(seen.allocated);
    EXPECT_EQ(pool, seen.pool);
    delete pool;
}

TEST(ThreadPool, ATaskNoWorkerHasTakenHasNeitherAllocatorNorPool) {
    struct Idle : Threading::Task {
        void run() override {}
    };
    // It is never handed to a pool, so the test deletes it itself.
    Idle* task = new (Interface::getGlobalAllocator()) Idle();
    EXPECT_TRUE(task->getWorkerAllocator().isNull());
    EXPECT_EQ(nullptr, task->getThreadPool());
    delete task;
}

TEST(ThreadPool, ATaskWaitingForItsOwnPoolIsStoppedWithAnAssertion) {
    struct Waiting : Threading::Task {
        // The waiting task is itself unfinished, so a real wait would be for its own end. The call
        // has to report and return, otherwise the outer wait of the test would hang too.
        void run() override { getThreadPool()->waitForTasksFinished(); }
    };
    ThreadPool* pool = ThreadPool::createThreadPool(Interface::getGlobalAllocator(), 1, 1);
    pool->appendTask(new (Interface::getGlobalAllocator()) Waiting());
    pool->waitForTasksFinished();
    EXPECT_EQ("Worker::currentPool() != this\nError Message: A task cannot wait for the tasks of its own thread pool",
              VeskTest::takeSingleAssertion());
    delete pool;
}

TEST(ThreadPool, ManyProducersAndWaitersAgreeOnTheCount) {
    std::atomic<int> runs(0);
    struct Counting : Threading::Task {
        explicit Counting(std::atomic<int>& counter) : mCounter(counter) {}
        void run() override { ++mCounter; }
        std::atomic<int>& mCounter;
    };
    SharedPtr<Memory::Allocator> allocator = Interface::getGlobalAllocator();
    ThreadPool* pool = ThreadPool::createThreadPool(allocator, 3, 4);
    std::vector<std::thread> producers;
    for (int p = 0; p < 4; ++p) {
        // The producer number is captured by value because the loop changes it while the threads
        // run.
        producers.emplace_back([&, p] {
            for (int i = 0; i < 200; ++i) {
                Threading::Task* task = new (allocator) Counting(runs);
                // Shifting by the producer number makes the producers prepend at different steps:
                // producer 0 at 0, 3, 6 and producer 1 at 2, 5, 8.
                if ((i + p) % 3 == 0) {
                    pool->prependTask(task);
                } else {
                    pool->appendTask(task);
                }
                // Waits at steps 0, 50, 100 and 150, while other producers may still be adding
                // tasks.
                if (i % 50 == 0) {
                    pool->waitForTasksFinished();
                }
            }
        });
    }
    for (std::thread& producer : producers) {
        producer.join();
    }
    // After the joins no one adds tasks, so this wait covers all 4 times 200 = 800 of them.
    pool->waitForTasksFinished();
    EXPECT_EQ(800, runs.load());
    delete pool;
}
