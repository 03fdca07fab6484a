#include "platform/deadline.h"
#include "platform/errorlog.h"
#include "platform/thread.h"

#include <pthread.h>

#include <system_error>

namespace VESK {
namespace VoiceClient {

namespace {

thread_local Thread* tCurrentThread = nullptr;

/// The system keeps 15 characters of a thread's name.
constexpr std::size_t SYSTEM_NAME_LENGTH = 15;

}  // namespace

Thread::Thread(std::string name) : mName(std::move(name)) {}

Thread::~Thread() {
    stop();
}

bool Thread::start(unsigned timeoutMs) {
    if (tCurrentThread == this) {
        return !shouldStop();
    }
    std::lock_guard<std::mutex> control(mControl);
    if (mStatus.load() == STATUS_RUNNING) {
        return true;
    }
    if (mThread.joinable()) {
        mThread.join();
    }
    mStopRequested = false;
    mWakeUp.reset();
    {
        std::lock_guard<std::mutex> guard(mStartLock);
        mStarted = false;
    }
    mStatus = STATUS_RUNNING;
    try {
        mThread = std::thread(&Thread::run, this);
    } catch (std::system_error const&) {
        mStatus = STATUS_STOPPED;
        return false;
    }
    Deadline const deadline(timeoutMs);
    std::unique_lock<std::mutex> lock(mStartLock);
    return deadline.wait(mStartSignal, lock, [this] { return mStarted; });
}

void Thread::stop() {
    if (tCurrentThread == this) {
        requestStop();
        return;
    }
    // Under the control lock, so that a start() on another thread cannot clear the request.
    std::lock_guard<std::mutex> control(mControl);
    requestStop();
    if (mThread.joinable()) {
        mThread.join();
    }
    mStatus = STATUS_STOPPED;
}

void Thread::requestStop() {
    mStopRequested = true;
    Status running = STATUS_RUNNING;
    mStatus.compare_exchange_strong(running, STATUS_STOPPING);
    mWakeUp.set();
}

void Thread::run() {
    tCurrentThread = this;
    pthread_setname_np(pthread_self(), mName.substr(0, SYSTEM_NAME_LENGTH).c_str());
    {
        std::lock_guard<std::mutex> guard(mStartLock);
        mStarted = true;
    }
    mStartSignal.notify_all();
    // Bodies guard each unit of their work; what still leaves one ends it like a return.
    ErrorLog::runGuarded(("thread " + mName).c_str(), [this] { execute(); });
    mStatus = STATUS_STOPPED;
    tCurrentThread = nullptr;
}

}  // namespace VoiceClient
}  // namespace VESK
