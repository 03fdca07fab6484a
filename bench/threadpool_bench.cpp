// Task throughput of the kit's thread pool at 1, 2, 4 and 8 workers, with its default queue
// capacity and with room for a whole batch, side by side with one mutex + condition-variable
// queue served by as many std::threads (and, once per workload, with a std::thread per task).
// Each iteration queues a batch of 1 000 tasks from the benchmark's thread and waits until
// all of them have run; items per second is tasks per second. Two workloads: empty tasks
// (pure hand-off) and tasks that spin for 10 microseconds.
//
// Both pools do the same work per task, so that the comparison is one of the queues: the
// producer allocates one CallTask from the kit's global allocator, the queue hands the
// pointer over, and the worker runs the task and deletes it (returning it to that allocator).
// The kit's pool links the queue through the tasks; the mutex queue keeps the pointers in a
// std::deque. The mutex queue's workers take the kit's workers' below-normal priority, so that
// on a loaded machine both get the same share of the processors. Each compared benchmark runs
// VeskBench::ROUNDS times; the wall-time ratios of the medians, kit / mutex queue, are
// printed last, with the load average before and after the run.
#include <vesk/common/interface.h>
#include <vesk/common/platform/threadcontrol.h>
#include <vesk/common/threading/thread.h>
#include <vesk/common/threading/task.h>
#include <vesk/common/threading/threadpool.h>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "support/benchmain.h"
#include "support/ratioreporter.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace VESK::Common;

namespace {

constexpr int BATCH = 1000;

void noWork() {}

void spinTenMicroseconds() {
    auto const end = std::chrono::steady_clock::now() + std::chrono::microseconds(10);
    while (std::chrono::steady_clock::now() < end) {
    }
}

struct CallTask : Threading::Task {
    explicit CallTask(void (*work)()) : mWork(work) {}
    void run() override { mWork(); }
    void (*mWork)();
};

// queueCapacity 0 is the pool's default (DEFAULT_PLACES_PER_WORKER per worker); BATCH lets a
// whole batch queue up without the producer ever waiting, as in the unbounded mutex queue.
void kitThreadPool(benchmark::State& state, void (*work)(), unsigned int workers, unsigned int queueCapacity) {
    SharedPtr<Memory::Allocator> allocator = Interface::getGlobalAllocator();
    Threading::ThreadPool* pool = Threading::ThreadPool::createThreadPool(allocator, workers, queueCapacity);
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

// The textbook pool: one unbounded queue of task pointers under one mutex, workers woken by a
// condition variable, and a second condition variable for "all done". It owns the tasks it is
// given and deletes each after running it, as the kit's pool does.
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
    void push(Threading::Task* task) {
        {
            std::lock_guard<std::mutex> guard(mLock);
            mQueue.push_back(task);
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
        setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)),
                    Platform::ThreadControl::niceValueOf(Threading::Thread::TPRIO_BELOW_NORMAL));
        std::unique_lock<std::mutex> guard(mLock);
        for (;;) {
            mWork.wait(guard, [this] { return mStopping || !mQueue.empty(); });
            if (mQueue.empty()) {
                return;
            }
            Threading::Task* task = mQueue.front();
            mQueue.pop_front();
            guard.unlock();
            task->run();
            delete task;
            guard.lock();
            if (--mPending == 0) {
                mDone.notify_all();
            }
        }
    }

    std::mutex mLock;
    std::condition_variable mWork;
    std::condition_variable mDone;
    std::deque<Threading::Task*> mQueue;
    long mPending = 0;
    bool mStopping = false;
    std::vector<std::thread> mWorkers;
};

void mutexQueue(benchmark::State& state, void (*work)(), unsigned int workers) {
    SharedPtr<Memory::Allocator> allocator = Interface::getGlobalAllocator();
    MutexQueuePool pool(workers);
    for (auto _ : state) {
        for (int i = 0; i < BATCH; ++i) {
            pool.push(new (allocator) CallTask(work));
        }
        pool.waitAll();
    }
    state.SetItemsProcessed(state.iterations() * BATCH);
}

}  // namespace

int main(int argc, char** argv) {
    if (!VeskBench::readFlags(argc, argv)) {
        return 1;
    }
    VeskBench::CommonLibrary common;
    struct Workload {
        char const* name;
        void (*work)();
    };
    Workload const workloads[] = {{"EmptyTask", &noWork}, {"Task10us", &spinTenMicroseconds}};
    unsigned int const workerCounts[] = {1, 2, 4, 8};
    for (Workload const& workload : workloads) {
        for (unsigned int workers : workerCounts) {
            std::string prefix = std::string(workload.name) + "/" + std::to_string(workers) + "workers/";
            benchmark::RegisterBenchmark((prefix + "KitThreadPool").c_str(), kitThreadPool, workload.work, workers, 0u)
                ->UseRealTime()
                ->Repetitions(VeskBench::ROUNDS);
            benchmark::RegisterBenchmark((prefix + "KitThreadPoolBatchQueue").c_str(), kitThreadPool, workload.work,
                                         workers, static_cast<unsigned int>(BATCH))
                ->UseRealTime()
                ->Repetitions(VeskBench::ROUNDS);
            benchmark::RegisterBenchmark((prefix + "MutexCondQueue").c_str(), mutexQueue, workload.work, workers)
                ->UseRealTime()
                ->Repetitions(VeskBench::ROUNDS);
        }
        benchmark::RegisterBenchmark((std::string(workload.name) + "/ThreadPerTask").c_str(), threadPerTask,
                                     workload.work)
            ->UseRealTime();
    }
    VeskBench::RatioReporter reporter;
    double loadBefore[3] = {0, 0, 0};
    double loadAfter[3] = {0, 0, 0};
    getloadavg(loadBefore, 3);
    int result = VeskBench::runBenchmarks(&reporter);
    getloadavg(loadAfter, 3);
    std::printf("load average before %.2f %.2f %.2f, after %.2f %.2f %.2f\n", loadBefore[0], loadBefore[1],
                loadBefore[2], loadAfter[0], loadAfter[1], loadAfter[2]);
    for (Workload const& workload : workloads) {
        for (unsigned int workers : workerCounts) {
            std::string prefix = std::string(workload.name) + "/" + std::to_string(workers) + "workers/";
            reporter.printTimeRatio(prefix + "default capacity, mutex queue", prefix + "KitThreadPool",
                                    prefix + "MutexCondQueue", true);
            reporter.printTimeRatio(prefix + "capacity 1000, mutex queue", prefix + "KitThreadPoolBatchQueue",
                                    prefix + "MutexCondQueue", true);
        }
    }
    return result;
}
