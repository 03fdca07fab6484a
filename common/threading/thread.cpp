/*
 * Wraps a reference-counted platform thread control. Two constructors launch a thread through
 * start(); the other two wrap an existing control and mark the object as a pseudo instance. The
 * destructor gives back whatever reference is still held, while join and the priority calls first
 * check that there is a handle.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/platform/threadcontrol.h>
#include <vesk/common/threading/thread.h>
#include <vesk/common/threading/threaded.h>

#include <cstring>

namespace VESK {
namespace Common {
namespace Threading {

namespace {

constexpr char const* INVALID_HANDLE_CONDITION = "mHandle != THREAD_INVALID_HANDLE";

}  // namespace

Thread::Thread(ThreadFunction function, void* argument, BasicString<char> const& name, int stackSize)
    : mHandle(nullptr), mPsydoInstance(false) {
    start(function, argument, name, stackSize);
}

Thread::Thread(Threaded* body, BasicString<char> const& name, int stackSize)
    : mHandle(nullptr), mPsydoInstance(false) {
    // A null body becomes a null function, which start() refuses, so runThreaded never sees a null
    // pointer.
    start(body != nullptr ? &Thread::runThreaded : nullptr, body, name, stackSize);
}

// Takes a reference of its own, so the caller keeps the one it had; the AdoptHandle constructor
// takes over the caller's instead.
Thread::Thread(void* handle) : mHandle(static_cast<Platform::ThreadControl*>(handle)), mPsydoInstance(true) {
    if (mHandle != nullptr) {
        mHandle->addReference();
    }
}

Thread::Thread(Platform::ThreadControl* handle, AdoptHandle) : mHandle(handle), mPsydoInstance(true) {}

Thread::~Thread() {
    if (mHandle != nullptr) {
        mHandle->release();
    }
}

void Thread::start(ThreadFunction function, void* argument, BasicString<char> const& name, int stackSize) {
    char shortName[MAX_NAME_LENGTH + 1];
    std::strncpy(shortName, name.getCString(), MAX_NAME_LENGTH);
    // strncpy writes no terminator when the name has MAX_NAME_LENGTH or more characters; longer
    // names are cut.
    shortName[MAX_NAME_LENGTH] = 0;
    // With a null function or a negative stack size the handle stays null, and the assertion below
    // reports it.
    if (function != nullptr && stackSize >= 0) {
        mHandle = Platform::ThreadControl::start(function, argument, shortName, static_cast<std::size_t>(stackSize));
    }
    VESK_ASSERT_COND(mHandle != nullptr, INVALID_HANDLE_CONDITION, "cannot create new thread");
}

int Thread::runThreaded(void* raw) {
    Threaded* body = static_cast<Threaded*>(raw);
    int result = body->run();
    // Written after run() returns, on the new thread, so the body must outlive run() and this
    // store.
    body->mReturnValue = result;
    return result;
}

bool Thread::checkHandle() const {
    VESK_ASSERT_COND(mHandle != nullptr, INVALID_HANDLE_CONDITION, "Invalid thread handle");
    return mHandle != nullptr;
}

// Returns -1 on failure, which a caller cannot tell from a thread whose own exit code is -1.
int Thread::join() {
    if (!checkHandle()) {
        return -1;
    }
    int exitCode = -1;
    bool joined = mHandle->join(exitCode);
    VESK_ASSERT_COND(joined, "retVal != WAIT_FAILED", "cannot join thread");
    return joined ? exitCode : -1;
}

void Thread::closeHandle() {
    if (mHandle == nullptr) {
        return;
    }
    VESK_ASSERT(!mPsydoInstance, "cannot close pysdo instances of thread classes");
    // Repeats the asserted condition so that a pseudo instance keeps its handle even if execution
    // continues past the assertion.
    if (mPsydoInstance) {
        return;
    }
    mHandle->release();
    mHandle = nullptr;
}

// Passes the reference to the caller without releasing it; the destructor then finds null and does
// nothing.
void* Thread::releaseHandle() {
    Platform::ThreadControl* handle = mHandle;
    mHandle = nullptr;
    return handle;
}

void Thread::setPriority(ThreadPriority priority) {
    if (!checkHandle()) {
        return;
    }
    VESK_ASSERT(priority <= TPRIO_TIME_CRITICAL, "priority out of range");
    if (priority > TPRIO_TIME_CRITICAL) {
        return;
    }
    mHandle->setPriority(priority);
}

Thread::ThreadPriority Thread::getPriority() const {
    if (!checkHandle()) {
        return TPRIO_NORMAL;
    }
    return static_cast<ThreadPriority>(mHandle->getPriority());
}

char const* Thread::getName() const {
    return mHandle != nullptr ? mHandle->getName() : "";
}

Thread Thread::getCurrentThread() {
    return Thread(Platform::ThreadControl::current(), AdoptHandle());
}

int Thread::getCurrentID() {
    return Platform::ThreadControl::currentId();
}

void Thread::sleep(unsigned int milliseconds) {
    Platform::ThreadControl::sleep(milliseconds);
}

void Thread::exit(int exitCode) {
    Platform::ThreadControl::exitCurrent(exitCode);
}

}  // namespace Threading
}  // namespace Common
}  // namespace VESK
