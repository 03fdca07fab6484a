#include <vesk/common/debug/assert.h>
#include <vesk/common/memory/freelistallocator.h>
#include <vesk/common/memory/threadsafeallocator.h>
#include <vesk/common/platform/threadcontrol.h>
#include <vesk/common/threading/semaphore.h>
#include <vesk/common/threading/task.h>
#include <vesk/common/threading/thread.h>
#include <vesk/common/threading/threadpool.h>

#include "threading/worker.h"

#include <thread>

namespace VESK {
namespace Common {
namespace Threading {

namespace {

/// Pauses a waiting thread spends polling before it sleeps on its condition variable: enough
/// for a hand-off between busy threads (well under a microsecond), short enough that an idle
/// thread gives its processor back soon. Longer spins only delay the sleep that follows.
constexpr int SPIN_ROUNDS = 100;
/// Pauses a worker that has just run a task polls for the next one: a host that queued one
/// task usually queues another within a microsecond or two, and a worker gone to sleep costs
/// the host a wake-up system call and the next task the worker's wake-up latency.
constexpr int SPIN_ROUNDS_AFTER_TASK = 2000;
/// Tries for the pool's lock before sleeping on it: it is held for a few instructions, and
/// more tries would only fight over its cache line.
constexpr int LOCK_TRIES = 64;

inline void pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

/// Polls `waiting` up to `rounds` times; true as soon as it turns false.
template <class Condition>
bool spinWhile(Condition waiting, int rounds = SPIN_ROUNDS) {
    for (int round = 0; round < rounds; ++round) {
        if (!waiting()) {
            return true;
        }
        pause();
    }
    return false;
}

/// Takes the lock of `guard`, trying LOCK_TRIES times before the thread sleeps on it.
void lockSpinning(std::unique_lock<std::mutex>& guard) {
    for (int round = 0; round < LOCK_TRIES; ++round) {
        if (guard.try_lock()) {
            return;
        }
        pause();
    }
    guard.lock();
}

}  // namespace

ThreadPool::ThreadPool(SharedPtr<Memory::Allocator> const& allocator, unsigned int queueCapacity)
    : mHead(nullptr),
      mTail(nullptr),
      mQueued(0),
      mPlacesUsed(0),
      mQueueCapacity(queueCapacity),
      mPastCapacity(0),
      mRunning(0),
      mSleepingWorkers(0),
      mSpinningWorkers(0),
      mSleepingAppenders(0),
      mDrainWaiters(0),
      mStopping(false),
      mThreads(allocator),
      mWorkers(allocator) {}

ThreadPool* ThreadPool::createThreadPool(SharedPtr<Memory::Allocator> const& allocator, unsigned int workerCount,
                                         unsigned int queueCapacity) {
    VESK_ASSERT(!allocator.isNull(), "A thread pool needs an allocator");
    if (allocator.isNull()) {
        return nullptr;
    }
    SharedPtr<Memory::Allocator> poolAllocator = allocator;
    if (!allocator->isThreadSafe()) {
        poolAllocator = SharedPtr<Memory::Allocator>(new (allocator) Memory::ThreadSafeAllocator(allocator));
        if (poolAllocator.isNull()) {
            return nullptr;
        }
    }

    if (workerCount == 0) {
        workerCount = Platform::ThreadControl::processorCount();
    }
    unsigned int const maximum = static_cast<unsigned int>(Semaphore::MAXIMUM_COUNT);
    if (queueCapacity == 0) {
        // A few places per worker make a producer wait for the workers at nearly every task.
        queueCapacity = workerCount <= maximum / DEFAULT_PLACES_PER_WORKER ? workerCount * DEFAULT_PLACES_PER_WORKER
                                                                           : maximum;
    }
    queueCapacity = queueCapacity < maximum ? queueCapacity : maximum;

    ThreadPool* pool = new (poolAllocator) ThreadPool(poolAllocator, queueCapacity);
    if (pool == nullptr) {
        return nullptr;
    }
    pool->mThreads.reserve(workerCount);
    pool->mWorkers.reserve(workerCount);
    BasicString<char> const workerName("Worker");
    for (unsigned int i = 0; i < workerCount; ++i) {
        // Only its worker uses the free-list allocator, so it needs no lock of its own.
        SharedPtr<Memory::Allocator> freeList(new (poolAllocator) Memory::FreeListAllocator(poolAllocator));
        Worker* worker = freeList.isNull() ? nullptr : new (poolAllocator) Worker(pool, freeList);
        Thread* thread = worker == nullptr ? nullptr : new (poolAllocator) Thread(worker, workerName, WORKER_STACK_SIZE);
        if (thread == nullptr || !thread->hasHandle()) {
            // Out of memory, or the thread could not be made (that raised its own assertion):
            // the pool goes on with the workers it has.
            delete thread;
            delete worker;
            continue;
        }
        pool->mWorkers.push_back(worker);
        pool->mThreads.push_back(thread);
        thread->setPriority(Thread::TPRIO_BELOW_NORMAL);  // the worker may be running already
    }
    if (pool->mWorkers.empty()) {
        delete pool;
        return nullptr;
    }
    return pool;
}

ThreadPool::~ThreadPool() {
    waitForTasksFinished();
    {
        std::lock_guard<std::mutex> guard(mLock);
        mStopping = true;
    }
    mWorkQueued.notify_all();
    for (Thread* thread : mThreads) {
        thread->join();
        delete thread;
    }
    for (Worker* worker : mWorkers) {
        delete worker;
    }
}

void ThreadPool::appendTask(Task* task) {
    queueTask(task, false);
}

void ThreadPool::prependTask(Task* task) {
    queueTask(task, true);
}

void ThreadPool::queueTask(Task* task, bool atFront) {
    VESK_ASSERT(task, "Cannot add null-pointer task");
    if (task == nullptr) {
        return;
    }
    // A worker of this pool that waited for a place could wait for ever: it may be the one
    // that would take a task. Its tasks go past the capacity instead.
    bool ownWorker = Worker::currentPool() == this;
    std::unique_lock<std::mutex> guard(mLock, std::defer_lock);
    lockSpinning(guard);
    if (ownWorker && mPlacesUsed.load(std::memory_order_relaxed) >= mQueueCapacity) {
        ++mPastCapacity;
    } else {
        while (mPlacesUsed.load(std::memory_order_relaxed) >= mQueueCapacity) {
            guard.unlock();
            spinWhile([this] { return mPlacesUsed.load(std::memory_order_relaxed) >= mQueueCapacity; },
                      SPIN_ROUNDS_AFTER_TASK);
            lockSpinning(guard);
            if (mPlacesUsed.load(std::memory_order_relaxed) < mQueueCapacity) {
                break;
            }
            ++mSleepingAppenders;
            mPlaceFreed.wait(guard);
            --mSleepingAppenders;
        }
        mPlacesUsed.fetch_add(1, std::memory_order_relaxed);
    }
    task->mNextQueued = nullptr;
    if (mHead == nullptr) {
        mHead = mTail = task;
    } else if (atFront) {
        task->mNextQueued = mHead;
        mHead = task;
    } else {
        mTail->mNextQueued = task;
        mTail = task;
    }
    mQueued.fetch_add(1, std::memory_order_relaxed);
    bool wakeWorker = mSleepingWorkers > 0;
    guard.unlock();
    if (wakeWorker) {
        mWorkQueued.notify_one();
    }
}

Task* ThreadPool::unlinkFrontLocked(bool& freesPlace) {
    Task* task = mHead;
    mHead = task->mNextQueued;
    if (mHead == nullptr) {
        mTail = nullptr;
    }
    task->mNextQueued = nullptr;
    mQueued.fetch_sub(1, std::memory_order_relaxed);
    // Entries past the capacity took no place. Whichever entry leaves, the queue first
    // shrinks back to its capacity before a place is free again.
    if (mPastCapacity > 0) {
        --mPastCapacity;
        freesPlace = false;
    } else {
        mPlacesUsed.fetch_sub(1, std::memory_order_relaxed);
        freesPlace = true;
    }
    return task;
}

void ThreadPool::notifyIfDrainedLocked() {
    if (mHead == nullptr && mRunning == 0 && mDrainWaiters > 0) {
        mDrained.notify_all();
    }
}

void ThreadPool::serve(Worker& worker) {
    std::unique_lock<std::mutex> guard(mLock, std::defer_lock);
    lockSpinning(guard);
    bool ranTask = false;
    for (;;) {
        while (mHead == nullptr && !mStopping) {
            // One idle worker at a time spins for the next task; the others sleep at once,
            // so that idle workers do not take the processors from the busy ones.
            unsigned int noSpinner = 0;
            if (mSpinningWorkers.compare_exchange_strong(noSpinner, 1, std::memory_order_relaxed)) {
                guard.unlock();
                spinWhile([this] { return mQueued.load(std::memory_order_relaxed) == 0; },
                          ranTask ? SPIN_ROUNDS_AFTER_TASK : SPIN_ROUNDS);
                ranTask = false;
                mSpinningWorkers.store(0, std::memory_order_relaxed);
                lockSpinning(guard);
                if (mHead != nullptr || mStopping) {
                    break;
                }
            }
            ++mSleepingWorkers;
            mWorkQueued.wait(guard);
            --mSleepingWorkers;
        }
        if (mHead == nullptr) {
            return;  // stopping, and the queue is empty
        }
        bool freesPlace = false;
        Task* task = unlinkFrontLocked(freesPlace);
        ++mRunning;
        bool wakeAppender = freesPlace && mSleepingAppenders > 0;
        guard.unlock();
        if (wakeAppender) {
            mPlaceFreed.notify_one();
        }

        task->mWorkerAllocator = &worker.getTaskAllocator();
        task->mThreadPool = this;
        task->mFinished = false;
        task->mRunning = true;
        task->run();
        task->mRunning = false;
        task->mFinished = true;
        delete task;

        ranTask = true;
        lockSpinning(guard);
        --mRunning;
        notifyIfDrainedLocked();
    }
}

void ThreadPool::waitForTasksFinished() {
    VESK_ASSERT(Worker::currentPool() != this, "A task cannot wait for the tasks of its own thread pool");
    if (Worker::currentPool() == this) {
        return;
    }
    std::unique_lock<std::mutex> guard(mLock);
    while (mHead != nullptr || mRunning > 0) {
        ++mDrainWaiters;
        mDrained.wait(guard);
        --mDrainWaiters;
    }
}

void ThreadPool::clearTasks() {
    Task* first = nullptr;
    Task* last = nullptr;
    bool wakeAppenders = false;
    {
        std::lock_guard<std::mutex> guard(mLock);
        bool freedAny = false;
        while (mHead != nullptr) {
            bool freesPlace = false;
            Task* task = unlinkFrontLocked(freesPlace);
            freedAny = freedAny || freesPlace;
            (last != nullptr ? last->mNextQueued : first) = task;
            last = task;
        }
        notifyIfDrainedLocked();
        wakeAppenders = freedAny && mSleepingAppenders > 0;
    }
    if (wakeAppenders) {
        mPlaceFreed.notify_all();
    }
    // Deleted outside the lock, in queue order: a task's destructor may be slow or use the pool.
    while (first != nullptr) {
        Task* next = first->mNextQueued;
        delete first;
        first = next;
    }
}

}  // namespace Threading
}  // namespace Common
}  // namespace VESK
