#ifndef VESK_COMMON_PLATFORM_THREADCONTROL_H
#define VESK_COMMON_PLATFORM_THREADCONTROL_H

#include <vesk/common/api.h>

#include <pthread.h>
#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <string>

namespace VESK {
namespace Common {
namespace Platform {

/// The control block of one operating-system thread: the thread layer beneath
/// Threading::Thread. It is reference-counted, so that the thread and every holder can let go
/// of it in any order; it lives on the run-time heap (not in a kit allocator) because a thread
/// may outlive the library's start.
///
/// What it keeps:
/// - the thread's exit code, readable by `join` as often as wanted and from several threads
///   at once;
/// - the thread's name, whole; the system name (`pthread_setname_np`) gets the first
///   SYSTEM_NAME_LENGTH characters;
/// - the requested priority, applied best-effort as a nice value (see setPriority).
///
/// There is no way to suspend or end another thread: threads that need to be held or stopped
/// wait on a gate or poll a stop flag of their own.
///
/// Every member may be called from any thread that holds a reference.
class VESKCOMMON_API ThreadControl {
public:
    typedef int (*EntryFunction)(void* argument);

    /// Characters of the name that the system keeps (it has room for 15 and a 0).
    static constexpr unsigned int SYSTEM_NAME_LENGTH = 15;
    /// Smallest stack given for an explicit stack-size request. Stack sizes chosen for a
    /// 32-bit process are far too small for 64-bit frames.
    static constexpr std::size_t MIN_STACK_SIZE = 256 * 1024;
    /// The exit code of a thread whose entry let an exception out.
    static constexpr int EXCEPTION_EXIT_CODE = -1;

    /// Starts a thread that runs `entry(argument)` at once; its result is the exit code. An
    /// exception that `entry` lets out ends only the thread: it is logged (Error, "Thread
    /// \"<name>\" ended by an exception: <text>") and the exit code is EXCEPTION_EXIT_CODE.
    /// name: given to the system (cut) and kept whole; null is the empty name.
    /// stackSize: bytes; 0 takes the system default, anything else is raised to
    /// effectiveStackSize(stackSize).
    /// Returns the block with one reference for the caller, or null when the thread could not
    /// be made (`*error`, when given, then receives the errno value).
    static ThreadControl* start(EntryFunction entry, void* argument, char const* name, std::size_t stackSize,
                                int* error = nullptr);

    /// The block of the calling thread with one reference added for the caller. A thread not
    /// started by `start` (the main thread, a std::thread) gets a block of its own on first
    /// use (null only when no memory is left for it); that thread counts as ended, with exit
    /// code 0 or the code given to exitCurrent, when its thread-local storage is destroyed.
    static ThreadControl* current();

    void addReference();
    /// Drops one reference; the last one frees the block (and reaps the system thread).
    void release();

    /// Waits without time limit until the thread has ended, then gives its exit code.
    /// Any number of threads may join, any number of times. False, without waiting, when the
    /// caller is the thread itself (it would wait forever).
    bool join(int& exitCode);

    /// Stores `priority` (the kit's priority numbers, -15 idle ... 0 normal ... 15 time
    /// critical) and applies it as the thread's nice value (niceValueOf). Applying is
    /// best-effort: a refused change (raising priority needs a privilege) is ignored, and an
    /// ended thread is not touched. A thread that has not yet begun running takes the stored
    /// priority when it does.
    void setPriority(int priority);
    /// The priority last stored; 0 (normal) until setPriority.
    int getPriority() const;

    /// The name given to start, whole; empty for a block made by current().
    char const* getName() const { return mName.c_str(); }

    /// Ends the calling thread with `exitCode`, unwinding its stack (destructors run; a
    /// `catch (...)` on the way must rethrow). Joiners receive `exitCode`.
    [[noreturn]] static void exitCurrent(int exitCode);

    /// Identifier of the calling thread (the kernel's thread id, unique among live threads).
    static int currentId();
    /// Sleeps at least `milliseconds`, resumed after signals.
    static void sleep(unsigned int milliseconds);
    /// Processors the calling process may run on (at least 1).
    static unsigned int processorCount();
    /// The stack size `start` uses for a request: 0 stays 0 (system default); any other size
    /// is raised to MIN_STACK_SIZE and PTHREAD_STACK_MIN and rounded up to whole pages.
    static std::size_t effectiveStackSize(std::size_t requested);
    /// Nice value used for a kit priority: <= -15: 19, -14..-3: 15, -2: 10, -1: 5, 0: 0,
    /// 1: -5, 2: -10, 3..14: -15, >= 15: -20.
    static int niceValueOf(int priority);

private:
    enum State {
        STATE_RUNNING,   ///< the entry has not returned
        STATE_FINISHED,  ///< exit code set; a started system thread is not yet reaped
        STATE_REAPING,   ///< one joiner is waiting in pthread_join
        STATE_REAPED     ///< the system thread is gone
    };

    ThreadControl(EntryFunction entry, void* argument, char const* name, bool ownsSystemThread);
    ~ThreadControl();
    ThreadControl(ThreadControl const&) = delete;
    ThreadControl& operator=(ThreadControl const&) = delete;

    static void* threadMain(void* self);
    void begin();
    void finish();
    void applyPriorityLocked();

    friend struct ForeignThreadHolder;

    std::atomic<int> mReferences;
    mutable pthread_mutex_t mLock;  // guards the fields below
    pthread_cond_t mStateChanged;
    State mState;
    int mExitCode;
    int mPriority;
    bool mPrioritySet;
    pid_t mKernelId;  // 0 until the thread has begun
    pthread_t mSystemThread;
    bool mOwnsSystemThread;  // made by start: must be joined or detached
    EntryFunction mEntry;
    void* mArgument;
    std::string mName;
};

}  // namespace Platform
}  // namespace Common
}  // namespace VESK

#endif
