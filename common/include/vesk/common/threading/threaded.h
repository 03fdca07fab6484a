#ifndef VESK_COMMON_THREADING_THREADED_H
#define VESK_COMMON_THREADING_THREADED_H

#include <vesk/common/api.h>
#include <vesk/common/memory/memorymanaged.h>

namespace VESK {
namespace Common {
namespace Threading {

class Thread;

/// The body of a thread: derive from it, put the thread's work into run() and hand the object
/// to Thread(Threaded*, name, stackSize), which calls run() on the new thread.
///
/// The object must outlive the thread that runs it: destroying it neither waits for nor stops
/// that thread. Stopping a body early is the body's own affair (a flag it polls, a gate it
/// waits on).
class VESKCOMMON_API Threaded : public Memory::MemoryManaged {
public:
    Threaded();
    ~Threaded() override;

    /// The thread's work; its result becomes the thread's exit code.
    virtual int run() = 0;

    /// What run() returned on the thread that ran it; -1 until then (and when the thread
    /// ended through Thread::exit). Written by that thread: read it after Thread::join.
    int getReturnValue() const { return mReturnValue; }

private:
    friend class Thread;
    int mReturnValue;
};

}  // namespace Threading
}  // namespace Common
}  // namespace VESK

#endif
