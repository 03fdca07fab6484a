#ifndef VESK_MAP_MEMORY_SCRATCHALLOCATORSET_H
#define VESK_MAP_MEMORY_SCRATCHALLOCATORSET_H

#include <vesk/common/container/vector.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/map/api.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/common/threading/spinlock.h>

#include <cstdint>

namespace VESK {
namespace Map {

/// One ScratchAllocator per thread that runs a build's tasks at once (the pool's workers and
/// the build thread), lent to one task at a time:
///
///     ScratchAllocatorSet::Lease lease(set);      // at the start of a task
///     SharedPtr<Allocator> const& work = lease.get();
///     ...                                          // temporaries from `work`
///     // the lease's end resets the allocator and hands it back
///
/// The set is made by the build from the library's allocator and outlives every task it
/// lends to. Any thread may take and give back leases; a lease is held by one thread. The
/// only lock is taken twice per task, never per allocation.
///
/// While a lease lives, its allocator is also the calling thread's current scratch
/// (Lease::current), so that code deep inside a task (a sector's node search) can put its
/// temporaries there without the allocator being passed down.
class VESKMAP_API ScratchAllocatorSet : public Common::Memory::MemoryManaged {
public:
    /// `count` allocators (at least one) over `parent`, the memory that the host's callback
    /// sees. Memory::OutOfMemoryException when they cannot be made.
    ScratchAllocatorSet(Common::SharedPtr<Common::Memory::Allocator> const& parent, uint32_t count);
    ~ScratchAllocatorSet() override;
    ScratchAllocatorSet(ScratchAllocatorSet const&) = delete;
    ScratchAllocatorSet& operator=(ScratchAllocatorSet const&) = delete;

    /// A free allocator of `set` for as long as it lives, or, when every one is lent out
    /// (more tasks at once than the set was made for) or `set` is null, `fallback`.
    class VESKMAP_API Lease {
    public:
        Lease(ScratchAllocatorSet* set, Common::SharedPtr<Common::Memory::Allocator> const& fallback);
        /// Resets the allocator (every block from it becomes invalid) and gives it back.
        ~Lease();
        Lease(Lease const&) = delete;
        Lease& operator=(Lease const&) = delete;

        Common::SharedPtr<Common::Memory::Allocator> const& get() const { return mAllocator; }

        /// The allocator of the innermost lease the calling thread holds (which may be a
        /// fallback, or empty when the fallback was empty); empty when it holds none.
        static Common::SharedPtr<Common::Memory::Allocator> const& current();

    private:
        ScratchAllocatorSet* mSet;
        uint32_t mSlot;  ///< UINT32_MAX when `fallback` was lent
        Common::SharedPtr<Common::Memory::Allocator> mAllocator;
        Lease const* mOuter;  ///< the thread's previous innermost lease
    };

    /// The number of allocators.
    uint32_t getCount() const { return static_cast<uint32_t>(mAllocators.size()); }

    /// Gives the memory that allocator `slot` (below getCount) keeps for later tasks back to
    /// the parent, unless it is lent out; returns the bytes released. Calls for different
    /// slots may run at once on different threads.
    uint64_t releaseUnusedMemory(uint32_t slot);

private:
    Common::Container::Vector<Common::SharedPtr<Common::Memory::Allocator>> mAllocators;
    Common::Container::Vector<uint32_t> mFree;  ///< slots not lent out
    Common::Threading::SpinLock mLock;
};

}  // namespace Map
}  // namespace VESK

#endif
