#include <vesk/common/debug/assert.h>
#include <vesk/common/memory/freelistallocator.h>
#include <vesk/common/memory/threadsafeallocator.h>
#include <vesk/common/platform/threadcontrol.h>
#include <vesk/common/threading/task.h>
#include <vesk/common/threading/thread.h>
#include <vesk/common/threading/threadpool.h>

#include "threading/worker.h"

namespace VESK {
namespace Common {
namespace Threading {

ThreadPool::ThreadPool(SharedPtr<Memory::Allocator> const& allocator, unsigned int queueCapacity)
    : mLock(4000),
      mTaskQueue(allocator),
      mTaskSemaphore(0),
      mQueueCapacity(queueCapacity),
      mFreeSlots(static_cast<long>(queueCapacity)),
      mPastCapacity(0),
      mThreads(allocator),
      mWorkers(allocator),
      mDrainWaiters(0),
      mQueueDrained(0) {}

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
    if (queueCapacity == 0) {
        queueCapacity = workerCount <= Semaphore::MAXIMUM_COUNT / 2 ? workerCount * 2
                                                                     : static_cast<unsigned int>(Semaphore::MAXIMUM_COUNT);
    }
    if (queueCapacity > Semaphore::MAXIMUM_COUNT) {
        queueCapacity = static_cast<unsigned int>(Semaphore::MAXIMUM_COUNT);
    }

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
        SpinLockGuard guard(mLock);
        for (size_t i = 0; i < mThreads.size(); ++i) {
            mTaskQueue.push_back(nullptr);  // a stop request, queued past the capacity
            ++mPastCapacity;
            mTaskSemaphore.release();
        }
    }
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
    // The node is made before waiting and outside the lock; if that fails nothing is queued.
    Container::List<Task*> node(mTaskQueue.get_allocator().getAllocator());
    node.push_back(task);
    // A worker of this pool that waited for a place could wait for ever: it may be the one
    // that would take a task. Its tasks go past the capacity instead.
    bool pastCapacity = false;
    if (Worker::currentPool() == this) {
        pastCapacity = !mFreeSlots.tryWait();
    } else {
        mFreeSlots.wait();
    }
    {
        SpinLockGuard guard(mLock);
        mTaskQueue.splice(atFront ? mTaskQueue.begin() : mTaskQueue.end(), node);
        if (pastCapacity) {
            ++mPastCapacity;
        }
    }
    mTaskSemaphore.release();
}

bool ThreadPool::leaveQueueLocked() {
    // Entries past the capacity took no place. Whichever entry leaves, the queue first shrinks
    // back to its capacity before a place is free again.
    if (mPastCapacity > 0) {
        --mPastCapacity;
        return false;
    }
    return true;
}

Task* ThreadPool::takeTask(Container::List<Task*>& scratch) {
    unsigned int drainWaiters = 0;
    bool freesPlace = false;
    {
        SpinLockGuard guard(mLock);
        VESK_ASSERT(!mTaskQueue.empty(), "Task Queue is empty !");
        if (mTaskQueue.empty()) {
            return nullptr;
        }
        scratch.splice(scratch.begin(), mTaskQueue, mTaskQueue.begin());
        freesPlace = leaveQueueLocked();
        drainWaiters = takeDrainWaitersLocked();
    }
    if (freesPlace) {
        mFreeSlots.release();
    }
    wakeDrainWaiters(drainWaiters);
    Task* task = scratch.front();
    scratch.pop_front();
    return task;
}

unsigned int ThreadPool::takeDrainWaitersLocked() {
    if (!mTaskQueue.empty()) {
        return 0;
    }
    unsigned int waiters = mDrainWaiters;
    mDrainWaiters = 0;
    return waiters;
}

void ThreadPool::wakeDrainWaiters(unsigned int count) {
    for (unsigned int i = 0; i < count; ++i) {
        mQueueDrained.release();
    }
}

void ThreadPool::waitForTasksFinished() {
    VESK_ASSERT(Worker::currentPool() != this, "A task cannot wait for the tasks of its own thread pool");
    if (Worker::currentPool() == this) {
        return;
    }
    for (;;) {
        {
            SpinLockGuard guard(mLock);
            if (mTaskQueue.empty()) {
                break;
            }
            ++mDrainWaiters;
        }
        mQueueDrained.wait();
    }
    for (Worker* worker : mWorkers) {
        worker->waitUntilIdle();
    }
}

void ThreadPool::clearTasks() {
    unsigned int claimed = 0;
    while (mTaskSemaphore.tryWait()) {
        ++claimed;
    }
    if (claimed == 0) {
        return;
    }
    Container::List<Task*> cleared(mTaskQueue.get_allocator().getAllocator());
    unsigned int drainWaiters = 0;
    unsigned int freedPlaces = 0;
    {
        SpinLockGuard guard(mLock);
        for (unsigned int i = 0; i < claimed && !mTaskQueue.empty(); ++i) {
            cleared.splice(cleared.end(), mTaskQueue, mTaskQueue.begin());
            if (leaveQueueLocked()) {
                ++freedPlaces;
            }
        }
        drainWaiters = takeDrainWaitersLocked();
    }
    // Deleted outside the lock: a task's destructor may be slow or use the pool.
    for (Task* task : cleared) {
        delete task;
    }
    for (unsigned int i = 0; i < freedPlaces; ++i) {
        mFreeSlots.release();
    }
    wakeDrainWaiters(drainWaiters);
}

}  // namespace Threading
}  // namespace Common
}  // namespace VESK
