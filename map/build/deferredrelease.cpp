/*
 * Moves the deletion of a build's leftovers to a separate thread. hand parks both objects in
 * members and starts the thread, which deletes them through releaseHere; wait joins it. No lock
 * guards these members: the join alone keeps the two threads apart.
 */
#include "build/deferredrelease.h"

#include <vesk/common/memory/checkednew.h>
#include <vesk/common/threading/thread.h>
#include <vesk/map/navmesh/navmeshcontainer.h>

#include "memory/scratchallocatorset.h"

#include <utility>

namespace VESK {
namespace Map {
namespace Build {

DeferredRelease::DeferredRelease(Common::SharedPtr<Common::Memory::Allocator> const& allocator)
    : mAllocator(allocator), mResult(nullptr), mThread(nullptr) {}

DeferredRelease::~DeferredRelease() {
    wait();
}

void DeferredRelease::hand(std::unique_ptr<ScratchAllocatorSet> scratch, NavMeshContainer* result) {
    // An earlier release may still be using the members overwritten below.
    wait();
    mScratch = std::move(scratch);
    mResult = result;
    if (!mScratch && mResult == nullptr) {
        return;
    }
    Common::Threading::Thread* thread = nullptr;
    try {
        thread = Common::Memory::checkedNew(new (mAllocator) Common::Threading::Thread(
            &DeferredRelease::run, this, "NavMeshRelease", STACK_SIZE));
    } catch (...) {
        releaseHere();  // no memory for the thread's object
        return;
    }
    if (!thread->hasHandle()) {
        delete thread;  // the thread layer has raised its assertion
        releaseHere();
        return;
    }
    // Set only for a thread that really started, so wait never joins one without a handle.
    mThread = thread;
}

void DeferredRelease::wait() {
    if (mThread == nullptr) {
        return;
    }
    mThread->join();
    delete mThread;
    // Lets a repeated wait, such as the destructor's, return at once.
    mThread = nullptr;
}

int DeferredRelease::run(void* release) {
    static_cast<DeferredRelease*>(release)->releaseHere();
    return 0;
}

void DeferredRelease::releaseHere() {
    delete mResult;
    mResult = nullptr;
    mScratch.reset();
}

}  // namespace Build
}  // namespace Map
}  // namespace VESK
