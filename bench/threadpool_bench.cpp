// Task throughput of the kit's thread pool, side by side with a std::thread per task and with
// one mutex + condition-variable queue served by as many std::threads as the pool has
// workers. Each iteration queues a batch of tasks and waits until all of them have run;
// items per second is tasks per second. Two workloads: empty tasks (pure overhead) and tasks
// that spin for one microsecond.
#include <vesk/common/interface.h>
#include <vesk/common/platform/threadcontrol.h>
#include <vesk/common/threading/task.h>
#include <vesk/common/threading/threadpool.h>

#include <benchmark/benchmark.h>

#include "support/benchmain.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using namespace VESK::Common;

namespace {

constexpr int BATCH = 1000;

void noWork() {}

void spinOneMicrosecond() {
    auto const end = std::chrono::steady_clock::now() + std::chrono::microseconds(1);
    while (std::chrono::steady_clock::now() < end) {
    }
}

unsigned int workerCount() {
    return Platform::ThreadControl::processorCount();
}

struct CallTask : Threading::Task {
    explicit CallTask(void (*work)()) : mWork(work) {}
    void run() override { mWork(); }
    void (*mWork)();
};

// queueCapacity 0 is the pool's default (twice the workers); BATCH lets a whole batch queue
// up without the producer ever waiting, as in the unbounded mutex queue.
void kitThreadPool(benchmark::State& state, void (*work)(), unsigned int queueCapacity) {
    SharedPtr<Memory::Allocator> allocator = Interface::getGlobalAllocator();
    Threading::ThreadPool* pool = Threading::ThreadPool::createThreadPool(allocator, workerCount(), queueCapacity);
    for (auto _ : state) {
        for (int i = 0; i < BATCH; ++i) {
            pool->appendTask(new (allocator) CallTask(work));
        }
        pool->waitForTasksFinished();
    }
    delete pool;
    state.SetItemsProcessed(state.iterations() * BATCH);
}

void threadPerTask(benchmark::State& state, void (*work)()) {
    std::vector<std::thread> threads;
    threads.reserve(BATCH);
    for (auto _ : state) {
        for (int i = 0; i < BATCH; ++i) {
            threads.emplace_back(work);
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        threads.clear();
    }
    state.SetItemsProcessed(state.iterations() * BATCH);
}

// The textbook pool: one unbounded queue under one mutex, workers woken by a condition
// variable, and a second condition variable for "all done".
class MutexQueuePool {
public:
    explicit MutexQueuePool(unsigned int workers) {
        for (unsigned int i = 0; i < workers; ++i) {
            mWorkers.emplace_back([this] { serve(); });
        }
    }
    ~MutexQueuePool() {
        {
            std::lock_guard<std::mutex> guard(mLock);
            mStopping = true;
        }
        mWork.notify_all();
        for (std::thread& worker : mWorkers) {
            worker.join();
        }
    }
    void push(std::function<void()> task) {
        {
            std::lock_guard<std::mutex> guard(mLock);
            mQueue.push_back(std::move(task));
            ++mPending;
        }
        mWork.notify_one();
    }
    void waitAll() {
        std::unique_lock<std::mutex> guard(mLock);
        mDone.wait(guard, [this] { return mPending == 0; });
    }

private:
    void serve() {
        std::unique_lock<std::mutex> guard(mLock);
        for (;;) {
            mWork.wait(guard, [this] { return mStopping || !mQueue.empty(); });
            if (mQueue.empty()) {
                return;
            }
            std::function<void()> task = std::move(mQueue.front());
            mQueue.pop_front();
            guard.unlock();
            task();
            guard.lock();
            if (--mPending == 0) {
                mDone.notify_all();
            }
        }
    }

    std::mutex mLock;
    std::condition_variable mWork;
    std::condition_variable mDone;
    std::deque<std::function<void()>> mQueue;
    long mPending = 0;
    bool mStopping = false;
    std::vector<std::thread> mWorkers;
};

void mutexQueue(benchmark::State& state, void (*work)()) {
    MutexQueuePool pool(workerCount());
    for (auto _ : state) {
        for (int i = 0; i < BATCH; ++i) {
            pool.push(work);
        }
        pool.waitAll();
    }
    state.SetItemsProcessed(state.iterations() * BATCH);
}

}  // namespace

int main(int argc, char** argv) {
    VeskBench::CommonLibrary common;
    struct Workload {
        char const* name;
        void (*work)();
    };
    Workload const workloads[] = {{"EmptyTask", &noWork}, {"Task1us", &spinOneMicrosecond}};
    for (Workload const& workload : workloads) {
        std::string prefix = workload.name;
        benchmark::RegisterBenchmark((prefix + "/KitThreadPool").c_str(), kitThreadPool, workload.work, 0u)
            ->UseRealTime();
        benchmark::RegisterBenchmark((prefix + "/KitThreadPoolBatchQueue").c_str(), kitThreadPool, workload.work,
                                     static_cast<unsigned int>(BATCH))
            ->UseRealTime();
        benchmark::RegisterBenchmark((prefix + "/ThreadPerTask").c_str(), threadPerTask, workload.work)->UseRealTime();
        benchmark::RegisterBenchmark((prefix + "/MutexCondQueue").c_str(), mutexQueue, workload.work)->UseRealTime();
    }
    return VeskBench::runBenchmarks(argc, argv);
}
