#include "exceptions/caughtexception.h"

#include <vesk/common/debug/logreporter.h>
#include <vesk/common/library.h>
#include <vesk/common/platform/threadcontrol.h>

#include <sched.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

namespace VESK {
namespace Common {
namespace Platform {

namespace {

// The block of the calling thread: set for the life of a thread made by start, or once a
// foreign thread has asked for its block.
thread_local ThreadControl* tCurrent = nullptr;

}  // namespace

// Holds the block of a thread that the kit did not start, and marks that thread as ended
// when its thread-local storage goes.
struct ForeignThreadHolder {
    ThreadControl* block = nullptr;

    ~ForeignThreadHolder() {
        if (block == nullptr) {
            return;
        }
        tCurrent = nullptr;
        block->finish();
        block->release();
    }
};

namespace {
thread_local ForeignThreadHolder tForeign;
}  // namespace

ThreadControl::ThreadControl(EntryFunction entry, void* argument, char const* name, bool ownsSystemThread)
    : mReferences(1),
      mState(STATE_RUNNING),
      mExitCode(0),
      mPriority(0),
      mPrioritySet(false),
      mKernelId(0),
      mSystemThread(),
      mOwnsSystemThread(ownsSystemThread),
      mEntry(entry),
      mArgument(argument),
      mName(name != nullptr ? name : "") {
    pthread_mutex_init(&mLock, nullptr);
    pthread_cond_init(&mStateChanged, nullptr);
}

ThreadControl::~ThreadControl() {
    pthread_cond_destroy(&mStateChanged);
    pthread_mutex_destroy(&mLock);
}

ThreadControl* ThreadControl::start(EntryFunction entry, void* argument, char const* name, std::size_t stackSize,
                                    int* error) {
    int result = 0;
    ThreadControl* block = nullptr;
    if (entry == nullptr) {
        result = EINVAL;
    } else {
        block = new (std::nothrow) ThreadControl(entry, argument, name, true);
        result = block == nullptr ? ENOMEM : 0;
    }
    pthread_attr_t attributes;
    bool haveAttributes = false;
    if (result == 0) {
        result = pthread_attr_init(&attributes);
        haveAttributes = result == 0;
    }
    if (result == 0 && stackSize != 0) {
        result = pthread_attr_setstacksize(&attributes, effectiveStackSize(stackSize));
    }
    if (result == 0) {
        block->mReferences.store(2, std::memory_order_relaxed);  // the caller's and the thread's
        result = pthread_create(&block->mSystemThread, &attributes, &ThreadControl::threadMain, block);
    }
    if (haveAttributes) {
        pthread_attr_destroy(&attributes);
    }
    if (result != 0) {
        delete block;  // the thread never ran: nobody else knows the block
        block = nullptr;
    }
    if (error != nullptr) {
        *error = result;
    }
    return block;
}

ThreadControl* ThreadControl::current() {
    if (tCurrent == nullptr) {
        ThreadControl* block = new (std::nothrow) ThreadControl(nullptr, nullptr, nullptr, false);
        if (block == nullptr) {
            return nullptr;
        }
        block->mSystemThread = pthread_self();
        block->mKernelId = ::gettid();
        tForeign.block = block;  // the holder's reference
        tCurrent = block;
    }
    tCurrent->addReference();
    return tCurrent;
}

void ThreadControl::addReference() {
    mReferences.fetch_add(1, std::memory_order_relaxed);
}

void ThreadControl::release() {
    if (mReferences.fetch_sub(1, std::memory_order_acq_rel) != 1) {
        return;
    }
    // Last reference: the thread itself has let go already, or is the caller.
    if (mOwnsSystemThread && mState != STATE_REAPED) {
        if (pthread_equal(pthread_self(), mSystemThread)) {
            pthread_detach(mSystemThread);
        } else {
            pthread_join(mSystemThread, nullptr);
        }
    }
    delete this;
}

void* ThreadControl::threadMain(void* raw) {
    ThreadControl* self = static_cast<ThreadControl*>(raw);
    tCurrent = self;
    self->begin();
    // Runs on return and on the unwinding of exitCurrent alike.
    struct Finisher {
        ThreadControl* block;
        ~Finisher() {
            tCurrent = nullptr;
            block->finish();
            block->release();
        }
    } finisher{self};
    int exitCode = EXCEPTION_EXIT_CODE;
    // An exception leaving a thread would end the whole process.
    Exceptions::runCatching([&] { exitCode = self->mEntry(self->mArgument); },
                            [&](Exceptions::CaughtException const& caught) {
                                VESK_LOG(Library::getLogReporter(), Debug::LT_ERROR,
                                         "Thread \"" << self->mName << "\" ended by an exception: " << caught.text);
                                exitCode = EXCEPTION_EXIT_CODE;
                            });
    pthread_mutex_lock(&self->mLock);
    self->mExitCode = exitCode;
    pthread_mutex_unlock(&self->mLock);
    return nullptr;
}

void ThreadControl::begin() {
    char systemName[SYSTEM_NAME_LENGTH + 1];
    std::strncpy(systemName, mName.c_str(), SYSTEM_NAME_LENGTH);
    systemName[SYSTEM_NAME_LENGTH] = 0;
    pthread_setname_np(pthread_self(), systemName);

    pthread_mutex_lock(&mLock);
    mKernelId = ::gettid();
    if (mPrioritySet) {
        applyPriorityLocked();
    }
    pthread_mutex_unlock(&mLock);
}

void ThreadControl::finish() {
    pthread_mutex_lock(&mLock);
    mState = STATE_FINISHED;
    pthread_cond_broadcast(&mStateChanged);
    pthread_mutex_unlock(&mLock);
}

bool ThreadControl::join(int& exitCode) {
    if (tCurrent == this) {
        return false;
    }
    pthread_mutex_lock(&mLock);
    for (;;) {
        if (mState == STATE_RUNNING || mState == STATE_REAPING) {
            pthread_cond_wait(&mStateChanged, &mLock);
            continue;
        }
        if (mState == STATE_FINISHED && mOwnsSystemThread) {
            // The first joiner waits for the system thread to be gone; the others wait for it.
            mState = STATE_REAPING;
            pthread_mutex_unlock(&mLock);
            pthread_join(mSystemThread, nullptr);
            pthread_mutex_lock(&mLock);
            mState = STATE_REAPED;
            pthread_cond_broadcast(&mStateChanged);
        }
        break;
    }
    exitCode = mExitCode;
    pthread_mutex_unlock(&mLock);
    return true;
}

void ThreadControl::setPriority(int priority) {
    pthread_mutex_lock(&mLock);
    mPriority = priority;
    mPrioritySet = true;
    // A thread that has not begun takes it in begin(); an ended one may have lent its id to
    // another thread and is left alone.
    if (mKernelId != 0 && mState == STATE_RUNNING) {
        applyPriorityLocked();
    }
    pthread_mutex_unlock(&mLock);
}

int ThreadControl::getPriority() const {
    pthread_mutex_lock(&mLock);
    int priority = mPriority;
    pthread_mutex_unlock(&mLock);
    return priority;
}

void ThreadControl::applyPriorityLocked() {
    // Per-thread nice value; a refusal (EPERM, EACCES) leaves the thread as it is.
    setpriority(PRIO_PROCESS, static_cast<id_t>(mKernelId), niceValueOf(mPriority));
}

void ThreadControl::exitCurrent(int exitCode) {
    ThreadControl* self = tCurrent;
    if (self != nullptr) {
        pthread_mutex_lock(&self->mLock);
        self->mExitCode = exitCode;
        pthread_mutex_unlock(&self->mLock);
    }
    pthread_exit(nullptr);
}

int ThreadControl::currentId() {
    return static_cast<int>(::gettid());
}

void ThreadControl::sleep(unsigned int milliseconds) {
    timespec remaining;
    remaining.tv_sec = static_cast<time_t>(milliseconds / 1000);
    remaining.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

unsigned int ThreadControl::processorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        int count = CPU_COUNT(&set);
        if (count > 0) {
            return static_cast<unsigned int>(count);
        }
    }
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned int>(online) : 1u;
}

std::size_t ThreadControl::effectiveStackSize(std::size_t requested) {
    if (requested == 0) {
        return 0;
    }
    std::size_t size = requested;
    if (size < MIN_STACK_SIZE) {
        size = MIN_STACK_SIZE;
    }
    if (size < static_cast<std::size_t>(PTHREAD_STACK_MIN)) {
        size = static_cast<std::size_t>(PTHREAD_STACK_MIN);
    }
    long pageSize = sysconf(_SC_PAGESIZE);
    std::size_t page = pageSize > 0 ? static_cast<std::size_t>(pageSize) : 4096u;
    return (size + page - 1) / page * page;
}

int ThreadControl::niceValueOf(int priority) {
    if (priority <= -15) {
        return 19;
    }
    if (priority <= -3) {
        return 15;
    }
    if (priority >= 15) {
        return -20;
    }
    if (priority >= 3) {
        return -15;
    }
    return -5 * priority;  // -2..2
}

}  // namespace Platform
}  // namespace Common
}  // namespace VESK
