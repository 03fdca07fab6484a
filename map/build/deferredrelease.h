#ifndef VESK_MAP_BUILD_DEFERREDRELEASE_H
#define VESK_MAP_BUILD_DEFERREDRELEASE_H

#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/memory/sharedptr.h>

#include <memory>

namespace VESK {
namespace Common {
namespace Threading {
class Thread;
}  // namespace Threading
}  // namespace Common

namespace Map {

class NavMeshContainer;
class ScratchAllocatorSet;

namespace Build {

/// What a cancelled build leaves behind, its threads' scratch memory and its partial result,
/// deleted on a thread of its own ("NavMeshRelease"). A large build holds gigabytes there,
/// and handing them back to the system takes longer than a cancel should wait; nobody needs
/// that memory back the moment cancelBuild returns, only before the next build starts and
/// before the build goes:
///
///     release.hand(std::move(scratch), result);   // at the end of a cancelled build
///     ...
///     release.wait();                             // at the next build's start, and in ~NavMeshBuild
///
/// The release thread calls nothing of the host's but its memory callback (through the
/// allocators the memory came from), and touches only what it was handed.
///
/// Threads: hand and wait are called by one thread at a time (the build's thread, then the
/// builder's owner once that thread has ended).
class DeferredRelease : public Common::Memory::MemoryManaged {
public:
    /// Requested stack of the release thread, in bytes (the thread layer raises it to 256 KiB).
    static constexpr int STACK_SIZE = 65536;

    /// Nothing handed; the release thread's object comes from `allocator`.
    explicit DeferredRelease(Common::SharedPtr<Common::Memory::Allocator> const& allocator);
    /// Waits for the release.
    ~DeferredRelease() override;
    DeferredRelease(DeferredRelease const&) = delete;
    DeferredRelease& operator=(DeferredRelease const&) = delete;

    /// Takes over `scratch` and `result` (either may be null; `scratch` may have lent nothing
    /// out) and deletes them on the release thread, once what was handed before is deleted.
    /// When no thread can be started (the thread layer has raised its assertion, or there is
    /// no memory for the thread's object), they are deleted here before hand returns.
    void hand(std::unique_ptr<ScratchAllocatorSet> scratch, NavMeshContainer* result);
    /// Returns once everything handed so far is deleted.
    void wait();

private:
    static int run(void* release);
    /// Deletes what was handed, on the calling thread.
    void releaseHere();

    Common::SharedPtr<Common::Memory::Allocator> mAllocator;
    std::unique_ptr<ScratchAllocatorSet> mScratch;
    NavMeshContainer* mResult;
    /// The release thread, from hand until wait has joined it.
    Common::Threading::Thread* mThread;
};

}  // namespace Build
}  // namespace Map
}  // namespace VESK

#endif
