#ifndef VESK_TESTS_VOICECLIENT_SUPPORT_BOUNDEDCALL_H
#define VESK_TESTS_VOICECLIENT_SUPPORT_BOUNDEDCALL_H

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace VoiceTest {

/// Runs `work` on a thread of its own and waits up to `timeoutMs` for it to return. When it has
/// not, `release` is called every 10 ms until it has (`release` lets a blocked `work` go on, e.g.
/// by opening the FIFOs it waits on), so that a call that blocks fails the test instead of
/// hanging it. Returns whether `work` returned in time.
inline bool returnsWithin(unsigned timeoutMs, std::function<void()> const& work,
                          std::function<void()> const& release) {
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    std::thread worker([&] {
        work();
        std::lock_guard<std::mutex> guard(lock);
        done = true;
        changed.notify_all();
    });
    std::unique_lock<std::mutex> guard(lock);
    bool const inTime = changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return done; });
    while (!done) {
        guard.unlock();
        release();
        guard.lock();
        changed.wait_for(guard, std::chrono::milliseconds(10), [&] { return done; });
    }
    guard.unlock();
    worker.join();
    return inTime;
}

/// Opens the FIFO at `path` for writing, without waiting, and closes it again: a reader blocked
/// in opening it goes on (and then reads its end). Does nothing when there is no such FIFO or
/// no reader.
inline void openFifoForWriting(std::string const& path) {
    int const fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
    }
}

}  // namespace VoiceTest

#endif
