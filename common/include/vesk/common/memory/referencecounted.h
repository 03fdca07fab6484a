#ifndef VESK_COMMON_MEMORY_REFERENCECOUNTED_H
#define VESK_COMMON_MEMORY_REFERENCECOUNTED_H

#include <vesk/common/api.h>

#include <atomic>
#include <cstdint>

namespace VESK {
namespace Common {

namespace Memory {
class Allocator;
}

/// Base of objects whose reference count lives inside them (MemberReferenceCount): the host
/// callbacks. The count is atomic, so pointers to one object may be copied and released on
/// several threads at once (a host's threads saving files through one file callback). A copy
/// of the object starts with no holders. Used alone, the object is freed with the run-time
/// heap.
class VESKCOMMON_API ReferenceCounted {
public:
    ReferenceCounted() : mReferenceCount(0) {}
    ReferenceCounted(ReferenceCounted const&) : mReferenceCount(0) {}
    ReferenceCounted& operator=(ReferenceCounted const&) { return *this; }
    virtual ~ReferenceCounted();

    int32_t getReferenceCount() const { return mReferenceCount.load(std::memory_order_relaxed); }

    /// Sets the count (used when a raw pointer is taken into its first SharedPtr).
    void setReferenceCount(int32_t count) { mReferenceCount.store(count, std::memory_order_relaxed); }
    /// Adds one holder. Relaxed: a new holder comes from one that already keeps the object.
    void addReference() { mReferenceCount.fetch_add(1, std::memory_order_relaxed); }
    /// Drops one holder; true when the count reached 0 (the caller deletes the object).
    /// Acquire and release: the last holder sees every other holder's writes to the object.
    bool releaseReference() { return mReferenceCount.fetch_sub(1, std::memory_order_acq_rel) <= 1; }

private:
    std::atomic<int32_t> mReferenceCount;  ///< number of holders; 0 after construction
};

/// As ReferenceCounted, but the object cannot be copied. Base of every allocator.
class VESKCOMMON_API LockedReferenceCounted {
public:
    LockedReferenceCounted() : mReferenceCount(0) {}
    virtual ~LockedReferenceCounted();

    LockedReferenceCounted(LockedReferenceCounted const&) = delete;
    LockedReferenceCounted& operator=(LockedReferenceCounted const&) = delete;

    int32_t getReferenceCount() const { return mReferenceCount.load(std::memory_order_relaxed); }

    /// Sets the count (used when a raw pointer is taken into its first SharedPtr).
    void setReferenceCount(int32_t count) { mReferenceCount.store(count, std::memory_order_relaxed); }
    // One atomic operation each: allocators are counted on every container and object made.
    void addReference() { mReferenceCount.fetch_add(1, std::memory_order_relaxed); }
    /// Drops one reference; true when the count reached 0 (the caller deletes the object).
    /// Acquire and release: the last holder sees every other holder's writes to the object.
    bool releaseReference() { return mReferenceCount.fetch_sub(1, std::memory_order_acq_rel) <= 1; }

private:
    std::atomic<int32_t> mReferenceCount;
};

/// The separate counter block of SimpleReferenceCount. Blocks come from the library's
/// temporary allocator and go back to the allocator they came from. The count is atomic:
/// the holders of one block may copy and release it on several threads at once.
struct VESKCOMMON_API ReferenceCounter {
    std::atomic<uint32_t> mCount;
    Memory::Allocator* mAllocator;  ///< counted reference to the block's allocator

    /// A block with count 1 from Library::getTempAlloc. Before the library is started (no
    /// temporary allocator) this raises an assertion and throws std::bad_alloc.
    static ReferenceCounter* create();
    /// Gives the block back to its allocator, then drops the allocator reference.
    static void destroy(ReferenceCounter* counter);
};

}  // namespace Common
}  // namespace VESK

#endif
