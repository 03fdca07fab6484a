#ifndef VESK_TESTS_CONTROL_SUPPORT_THREADJOBS_H
#define VESK_TESTS_CONTROL_SUPPORT_THREADJOBS_H

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace VeskTest {

/// Runs `jobs` on threads of their own; false when they have not all ended within `limit`.
/// Threads that hang are left behind, and the caller ends the process: nothing can be shut
/// down under them.
inline bool allEndWithin(std::chrono::seconds limit, std::vector<std::function<void()>> const& jobs) {
    struct Shared {
        std::mutex lock;
        std::condition_variable ended;
        size_t count = 0;
    };
    auto shared = std::make_shared<Shared>();
    std::vector<std::thread> threads;
    for (std::function<void()> const& job : jobs) {
        threads.emplace_back([shared, job] {
            job();
            std::lock_guard<std::mutex> guard(shared->lock);
            ++shared->count;
            shared->ended.notify_all();
        });
    }
    std::unique_lock<std::mutex> guard(shared->lock);
    bool const ended = shared->ended.wait_for(guard, limit, [&] { return shared->count == jobs.size(); });
    guard.unlock();
    for (std::thread& thread : threads) {
        if (ended) {
            thread.join();
        } else {
            thread.detach();
        }
    }
    return ended;
}

/// allEndWithin with 120 s (a guard against a hang only); when the jobs have not all ended, writes `hang` (what waits for
/// ever) on standard error and ends the process with 1, so that ctest reports the test failed
/// instead of waiting on it.
inline void allEndOrExit(char const* hang, std::vector<std::function<void()>> const& jobs) {
    if (!allEndWithin(std::chrono::seconds(120), jobs)) {
        std::fprintf(stderr, "%s\n", hang);
        std::_Exit(1);
    }
}

}  // namespace VeskTest

#endif
