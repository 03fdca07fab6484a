/*
 * Checks the kit's Thread against real system threads: exit codes, exceptions, names, stacks,
 * priorities, handles and lifetimes. A thread runs either a plain function with a void pointer
 * argument or the run method of a Threaded object, and join hands back the int result. Arguments
 * and bodies mostly live on the test's stack, so a test has to join the thread, or wait for its
 * last access, before it returns. Misuse is expected to raise an assertion, which is collected
 * right after the call that provokes it, before the next one can add another.
 */
#include "support/logcapture.h"
#include "support/testsupport.h"

#include <vesk/common/exceptions/exception.h>
#include <vesk/common/interface.h>
#include <vesk/common/platform/threadcontrol.h>
#include <vesk/common/threading/semaphore.h>
#include <vesk/common/threading/thread.h>
#include <vesk/common/threading/threaded.h>

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>
#include <thread>

using namespace VESK::Common;
using Threading::Thread;

namespace {

// Reads the int when the thread runs, not when it is created, so the caller must keep the value
// alive until the join.
int returnArgument(void* argument) {
    return *static_cast<int*>(argument);
}

int returnZero(void*) {
    return 0;
}

// A body that waits at a gate before it returns, so that tests can look at a thread that is
// still running.
struct GatedBody : Threading::Threaded {
    explicit GatedBody(int result) : mResult(result), mGate(0) {}
    int run() override {
        // The gate starts at 0, so run blocks here until a test releases it once; without that
        // release a join would hang.
        mGate.wait();
        return mResult;
    }
    int mResult;
    Threading::Semaphore mGate;
};

// What a thread sees of itself, filled in by inspectSelf. A stackSize still at 0 means that the
// attributes could not be read.
struct SelfView {
    std::string systemName;
    size_t stackSize = 0;
};

int inspectSelf(void* argument) {
    SelfView* view = static_cast<SelfView*>(argument);
    char name[32] = {0};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    view->systemName = name;
    pthread_attr_t attributes;
    // On success this call fills in the attributes of the running thread, and they must be
    // destroyed afterwards; on failure there is nothing to read or destroy.
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        pthread_attr_getstacksize(&attributes, &view->stackSize);
        pthread_attr_destroy(&attributes);
    }
    return 0;
}

// Expected assertion texts: the failed condition, a line break, then the message. This one is for
// using a Thread without a handle, the next for a start that failed.
std::string const INVALID_HANDLE = "mHandle != THREAD_INVALID_HANDLE\nError Message: Invalid thread handle";
std::string const CANNOT_CREATE = "mHandle != THREAD_INVALID_HANDLE\nError Message: cannot create new thread";

}  // namespace

TEST(Thread, JoinAnswersTheExitCodeAgainAndToSeveralThreadsAtOnce) {
    GatedBody body(42);
    // The body answers -1 until its run has returned.
    EXPECT_EQ(-1, body.getReturnValue());
    Thread thread(&body, "Gated", 0);
    ASSERT_TRUE(thread.hasHandle());

    std::atomic<int> results[2] = {{0}, {0}};
    std::thread joinerA([&] { results[0] = thread.join(); });
    std::thread joinerB([&] { results[1] = thread.join(); });
    EXPECT_EQ(-1, body.getReturnValue());  // still at the gate
    body.mGate.release();
    joinerA.join();
    joinerB.join();
    EXPECT_EQ(42, results[0].load());
    EXPECT_EQ(42, results[1].load());
    // Joining does not use up the handle or the exit code, so a third join still answers 42.
    EXPECT_EQ(42, thread.join());
    EXPECT_EQ(42, body.getReturnValue());
}

TEST(Thread, FunctionResultAndExitCodeReachTheJoiner) {
    // A negative value shows that the whole int, sign included, reaches the joiner.
    int value = -7;
    Thread plain(&returnArgument, &value, "Plain", 0);
    EXPECT_EQ(-7, plain.join());

    struct Exiting : Threading::Threaded {
        int run() override {
            // The destructor sets the flag only if Thread::exit unwinds the stack of run, so
            // mUnwound tells that apart from an abrupt end.
            struct Unwound {
                bool* flag;
                ~Unwound() { *flag = true; }
            } unwound{&mUnwound};
            Thread::exit(99);
        }
        bool mUnwound = false;
    } exiting;
    Thread thread(&exiting, "Exiting", 0);
    EXPECT_EQ(99, thread.join());
    EXPECT_TRUE(exiting.mUnwound);
    EXPECT_EQ(-1, exiting.getReturnValue());  // run never returned
}

TEST(Thread, AnExceptionLeavingTheEntryEndsOnlyItsThreadAndIsLogged) {
    struct Throwing {
        // Throws a pointer to a kit exception, while the function below throws a standard
        // exception by value; the thread's entry has to handle both forms.
        static int kit(void*) { throw new Exceptions::Exception("kit failure"); }
        static int standard(void*) { throw std::runtime_error("standard failure"); }
    };
    VeskTest::LogCapture log;
    Thread kit(&Throwing::kit, nullptr, "KitThrower", 0);
    EXPECT_EQ(Platform::ThreadControl::EXCEPTION_EXIT_CODE, kit.join());
    Thread standard(&Throwing::standard, nullptr, "StdThrower", 0);
    EXPECT_EQ(Platform::ThreadControl::EXCEPTION_EXIT_CODE, standard.join());
    // The order is fixed because the first thread is joined before the second is started.
    std::vector<std::string> const expected = {"Thread \"KitThrower\" ended by an exception: Exception: kit failure",
                                               "Thread \"StdThrower\" ended by an exception: standard failure"};
    EXPECT_EQ(expected, log.messages());
    EXPECT_EQ(unsigned(Debug::LT_ERROR), log.entries.at(0).type);
}

TEST(Thread, NamesAreCutForDebuggersAndTheSystem) {
    SelfView view;
    std::string const longName = "A thread name of forty characters, long.";
    ASSERT_EQ(40u, longName.size());
    Thread thread(&inspectSelf, &view, longName.c_str(), 0);
    thread.join();
    // Two limits apply to the same name: the Thread object keeps 26 characters, while the Linux
    // kernel keeps 15 and a terminator.
    EXPECT_EQ(longName.substr(0, 26), thread.getName());
    EXPECT_EQ(longName.substr(0, 15), view.systemName);

    Thread shortOne(&inspectSelf, &view, "Worker", 0);
    shortOne.join();
    EXPECT_STREQ("Worker", shortOne.getName());
    EXPECT_EQ("Worker", view.systemName);
}

TEST(Thread, SmallStackRequestsAreRaised) {
    // A request of 0 stays 0 and is not raised to the minimum, unlike the 16000 below, which
    // becomes 262144.
    EXPECT_EQ(0u, Platform::ThreadControl::effectiveStackSize(0));
    EXPECT_EQ(256u * 1024, Platform::ThreadControl::effectiveStackSize(16000));
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Above the minimum, the size is rounded up to whole pages. With pages of 4096 bytes, 1048577
    // + 4095 = 1052672, which is exactly 257 pages.
    EXPECT_EQ((1024 * 1024 + 1 + page - 1) / page * page, Platform::ThreadControl::effectiveStackSize(1024 * 1024 + 1));

    SelfView view;
    Thread thread(&inspectSelf, &view, "Stack", 65536);
    thread.join();
    EXPECT_GE(view.stackSize, 256u * 1024);
}

TEST(Thread, PriorityIsStoredAndAppliedAsNiceValue) {
    GatedBody body(0);
    Thread thread(&body, "Prio", 0);
    EXPECT_EQ(Thread::TPRIO_NORMAL, thread.getPriority());
    thread.setPriority(Thread::TPRIO_IDLE);  // lowering is always allowed
    EXPECT_EQ(Thread::TPRIO_IDLE, thread.getPriority());

    // One above the highest accepted priority is refused with an assertion, and the stored value
    // stays at TPRIO_IDLE.
    thread.setPriority(static_cast<Thread::ThreadPriority>(16));
    EXPECT_EQ("priority <= TPRIO_TIME_CRITICAL\nError Message: priority out of range", VeskTest::takeSingleAssertion());
    EXPECT_EQ(Thread::TPRIO_IDLE, thread.getPriority());

    // Raising may be refused (it needs a privilege); the value is remembered either way.
    thread.setPriority(Thread::TPRIO_TIME_CRITICAL);
    EXPECT_EQ(Thread::TPRIO_TIME_CRITICAL, thread.getPriority());
    body.mGate.release();
    thread.join();

    struct NiceProbe : Threading::Threaded {
        int run() override {
            Thread::getCurrentThread().setPriority(Thread::TPRIO_IDLE);
            errno = 0;
            // On Linux each thread has its own nice value, and PRIO_PROCESS with a kernel thread
            // id asks for that one thread. The result leaves as the exit code, so join answers the
            // 19 that TPRIO_IDLE maps to.
            return getpriority(PRIO_PROCESS, static_cast<id_t>(Thread::getCurrentID()));
        }
    } probe;
    Thread probing(&probe, "Nice", 0);
    EXPECT_EQ(19, probing.join());

    EXPECT_EQ(5, Platform::ThreadControl::niceValueOf(Thread::TPRIO_BELOW_NORMAL));
    EXPECT_EQ(-20, Platform::ThreadControl::niceValueOf(Thread::TPRIO_TIME_CRITICAL));
}

TEST(Thread, WithoutAHandleEveryUseAsserts) {
    // A null body and, below, a negative stack size both make the constructor assert and leave an
    // object without a handle.
    Thread failed(static_cast<Threading::Threaded*>(nullptr), "none", 0);
    EXPECT_EQ(CANNOT_CREATE, VeskTest::takeSingleAssertion());
    int value = 1;
    Thread negativeStack(&returnArgument, &value, "none", -1);
    EXPECT_EQ(CANNOT_CREATE, VeskTest::takeSingleAssertion());
    EXPECT_FALSE(negativeStack.hasHandle());

    EXPECT_EQ(-1, failed.join());
    EXPECT_EQ(INVALID_HANDLE, VeskTest::takeSingleAssertion());
    failed.setPriority(Thread::TPRIO_LOWEST);
    EXPECT_EQ(INVALID_HANDLE, VeskTest::takeSingleAssertion());
    // Without a handle the getter falls back to TPRIO_NORMAL, and it asserts on its own in
    // addition to the refused setter.
    EXPECT_EQ(Thread::TPRIO_NORMAL, failed.getPriority());
    EXPECT_EQ(INVALID_HANDLE, VeskTest::takeSingleAssertion());
    failed.closeHandle();  // nothing to close: no assertion
    EXPECT_EQ(nullptr, failed.releaseHandle());

    Thread closed(&returnZero, nullptr, "closed", 0);  // never joined: it must not use our stack
    closed.closeHandle();
    EXPECT_FALSE(closed.hasHandle());
    EXPECT_EQ(-1, closed.join());
    EXPECT_EQ(INVALID_HANDLE, VeskTest::takeSingleAssertion());
}

TEST(Thread, PseudoInstancesJoinButDoNotClose) {
    int value = 5;
    Thread owner(&returnArgument, &value, "Owner", 0);
    // Ownership of the handle passes to the test, which must release it once, after the pseudo
    // instance below has finished with it.
    void* handle = owner.releaseHandle();
    ASSERT_NE(nullptr, handle);
    EXPECT_FALSE(owner.hasHandle());
    {
        Thread pseudo(handle);
        EXPECT_EQ(5, pseudo.join());
        EXPECT_STREQ("Owner", pseudo.getName());
        pseudo.closeHandle();
        EXPECT_EQ("!mPsydoInstance\nError Message: cannot close pysdo instances of thread classes",
                  VeskTest::takeSingleAssertion());
        EXPECT_TRUE(pseudo.hasHandle());
    }
    static_cast<Platform::ThreadControl*>(handle)->release();

    // The calling thread's pseudo instance: joining oneself fails instead of hanging.
    Thread self = Thread::getCurrentThread();
    EXPECT_EQ(-1, self.join());
    EXPECT_EQ("retVal != WAIT_FAILED\nError Message: cannot join thread", VeskTest::takeSingleAssertion());

    // A thread the kit did not start counts as ended with its thread-local storage.
    int otherId = 0;
    void* foreign = nullptr;
    std::thread([&] {
        otherId = Thread::getCurrentID();
        // The handle outlives the thread it stands for, so it can still be joined below and must
        // be released by the test.
        foreign = Thread::getCurrentThread().releaseHandle();
    }).join();
    EXPECT_NE(Thread::getCurrentID(), otherId);
    Thread ended(foreign);
    EXPECT_EQ(0, ended.join());
    static_cast<Platform::ThreadControl*>(foreign)->release();
}

TEST(Thread, DeletingTheObjectLeavesTheThreadRunning) {
    struct Orphaned {
        Threading::Semaphore gate{0};
        Threading::Semaphore finished{0};
        std::atomic<int> kernelId{0};
        static int run(void* self) {
            Orphaned* orphaned = static_cast<Orphaned*>(self);
            orphaned->gate.wait();
            orphaned->kernelId = Thread::getCurrentID();
            orphaned->finished.release();  // the last touch of the test's memory
            return 0;
        }
    } orphaned;
    Thread* thread = new (Interface::getGlobalAllocator()) Thread(&Orphaned::run, &orphaned, "Orphan", 0);
    delete thread;  // nobody holds the thread now: it reaps itself when it ends
    // The gate opens only after the delete, so the thread cannot have ended before its Thread
    // object was gone.
    orphaned.gate.release();
    // Once this returns, kernelId is set and the thread no longer needs the test's locals; leaving
    // the test earlier would destroy the semaphores under it.
    orphaned.finished.wait();
    int kernelId = orphaned.kernelId.load();
    // The kernel reaps the thread soon after its last touch; the time is only a hang guard.
    auto const giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // Signal 0 delivers nothing and only asks whether the id still names a thread of this process,
    // so the loop ends when the thread is gone or the time is up.
    while (syscall(SYS_tgkill, getpid(), kernelId, 0) == 0 && std::chrono::steady_clock::now() < giveUp) {
        Thread::sleep(1);
    }
    // Tells the two ways out of the loop apart: if the time ran out, the thread still exists and
    // the call answers 0.
    EXPECT_NE(0, syscall(SYS_tgkill, getpid(), kernelId, 0));
}
