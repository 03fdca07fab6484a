#ifndef VESK_TESTS_SUPPORT_WORKERSTACK_H
#define VESK_TESTS_SUPPORT_WORKERSTACK_H

// Runs a piece of a test on a thread with the stack a thread-pool worker gets, so that a
// reader whose recursion does not fit what a task may use crashes the test instead of a
// host's worker.

#include <vesk/common/threading/thread.h>
#include <vesk/common/threading/threadpool.h>

#include <functional>

namespace VeskTest {

/// Stack of the thread runOnWorkerStack makes: the pool's own request (raised to 256 KiB by
/// the platform). Sanitized builds make frames several times larger and take 1 MiB.
inline int workerStackSize() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return 1024 * 1024;
#else
    return VESK::Common::Threading::ThreadPool::WORKER_STACK_SIZE;
#endif
}

/// Runs `body` on a new thread of workerStackSize() and waits for it. `body` must not let an
/// exception out; GoogleTest's checks may be used in it.
inline void runOnWorkerStack(std::function<void()> const& body) {
    struct Entry {
        static int run(void* argument) {
            (*static_cast<std::function<void()> const*>(argument))();
            return 0;
        }
    };
    VESK::Common::Threading::Thread thread(&Entry::run, const_cast<std::function<void()>*>(&body), "workerstack",
                                           workerStackSize());
    thread.join();
}

}  // namespace VeskTest

#endif
