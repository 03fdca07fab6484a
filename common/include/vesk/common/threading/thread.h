#ifndef VESK_COMMON_THREADING_THREAD_H
#define VESK_COMMON_THREADING_THREAD_H

#include <vesk/common/api.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/utility/basicstring.h>

namespace VESK {
namespace Common {

namespace Platform {
class ThreadControl;
}

namespace Threading {

class Threaded;

/// A named operating-system thread. The starting constructors run the thread at once; the
/// object holds the thread's handle, through which the owner joins it, reads its exit code and
/// sets its priority. Deleting the object only lets go of the handle: the thread runs on, and
/// whatever it uses must outlive it. A thread cannot be suspended or ended from outside.
///
/// A "pseudo instance" (Thread(void*), getCurrentThread) refers to a thread without owning its
/// handle: it joins and sets priorities like an owner, but refuses closeHandle.
///
/// One Thread object is used by one thread at a time (join excepted: several threads may join
/// through the same object at once). Failures are reported through assertions: an object
/// whose thread could not be made has no handle, and each use of it then raises
/// "Invalid thread handle".
class VESKCOMMON_API Thread : public Memory::MemoryManaged {
public:
    /// The kit's thread priorities, numbered as the Windows thread priorities. On Linux they
    /// become nice values, applied best-effort (Platform::ThreadControl::setPriority).
    enum ThreadPriority : int {
        TPRIO_IDLE = -15,
        TPRIO_LOWEST = -2,
        TPRIO_BELOW_NORMAL = -1,
        TPRIO_NORMAL = 0,
        TPRIO_ABOVE_NORMAL = 1,
        TPRIO_HIGHEST = 2,
        TPRIO_TIME_CRITICAL = 15
    };

    typedef int (*ThreadFunction)(void* argument);

    /// Characters of a name that the thread keeps; the rest is dropped.
    static constexpr unsigned int MAX_NAME_LENGTH = 26;

    /// Starts a thread at once that returns `function(argument)` as its exit code.
    /// name: cut to MAX_NAME_LENGTH characters; the system shows its first 15.
    /// stackSize: bytes, 0 for the system default; a requested size is raised to at least
    /// 256 KiB (Platform::ThreadControl::effectiveStackSize); a negative size is refused.
    /// When no thread can be made (or `function` is null), raises "cannot create new thread"
    /// and the object has no handle.
    Thread(ThreadFunction function, void* argument, BasicString<char> const& name, int stackSize);
    /// As above, running `body->run()`; its result is stored in `body` (Threaded::
    /// getReturnValue) and is the exit code. `body` stays the caller's and must outlive the
    /// thread.
    Thread(Threaded* body, BasicString<char> const& name, int stackSize);
    /// A pseudo instance of the thread behind `handle`, a value that releaseHandle returned
    /// (the caller keeps owning it). Null gives an object without a handle.
    explicit Thread(void* handle);
    /// Lets go of the handle; the thread is neither waited for nor stopped.
    ~Thread() override;

    Thread(Thread const&) = delete;
    Thread& operator=(Thread const&) = delete;

    /// Waits without time limit for the thread to end and returns its exit code; may be
    /// called again (same answer) and from several threads at once. A thread joining itself
    /// gets "cannot join thread" and -1 instead of waiting forever; without a handle,
    /// "Invalid thread handle" and -1.
    int join();
    /// Lets go of the handle of an owning object (no handle: nothing). A pseudo instance
    /// raises "cannot close pysdo instances of thread classes" and keeps its handle.
    void closeHandle();
    /// Hands the handle over to the caller and forgets it (null when there is none). The
    /// value is a Platform::ThreadControl* holding one reference: pass it to Thread(void*) to
    /// use it, and call its release() to close it.
    void* releaseHandle();

    /// True while the object holds a handle (it started a thread that could be made, or
    /// refers to one).
    bool hasHandle() const { return mHandle != nullptr; }

    /// Raises "priority out of range" for a value above TPRIO_TIME_CRITICAL and changes
    /// nothing; otherwise stores and applies the priority.
    void setPriority(ThreadPriority priority);
    /// The priority last set (TPRIO_NORMAL until then; also, with an assertion, without a
    /// handle).
    ThreadPriority getPriority() const;
    /// The thread's name as it was given at start, cut to MAX_NAME_LENGTH characters; empty
    /// without a handle and for threads that the kit did not start.
    char const* getName() const;

    /// A pseudo instance of the calling thread.
    static Thread getCurrentThread();
    /// Identifier of the calling thread (unique among the live threads of the machine).
    static int getCurrentID();
    /// Sleeps the calling thread at least `milliseconds`.
    static void sleep(unsigned int milliseconds);
    /// Ends the calling thread at once with `exitCode`, which its joiners receive. The stack
    /// is unwound (destructors run); a `catch (...)` on the way must rethrow, and no function
    /// on the way may be noexcept.
    [[noreturn]] static void exit(int exitCode);

private:
    struct AdoptHandle {};
    /// A pseudo instance taking over one reference the caller holds.
    Thread(Platform::ThreadControl* handle, AdoptHandle);

    void start(ThreadFunction function, void* argument, BasicString<char> const& name, int stackSize);
    bool checkHandle() const;
    static int runThreaded(void* body);

    Platform::ThreadControl* mHandle;  ///< one counted reference; null when there is none
    bool mPsydoInstance;
};

}  // namespace Threading
}  // namespace Common
}  // namespace VESK

#endif
