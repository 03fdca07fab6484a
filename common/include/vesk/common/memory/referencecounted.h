#ifndef VESK_COMMON_MEMORY_REFERENCECOUNTED_H
#define VESK_COMMON_MEMORY_REFERENCECOUNTED_H

#include <vesk/common/api.h>
#include <vesk/common/threading/spinlock.h>

#include <cstdint>

namespace VESK {
namespace Common {

namespace Memory {
class Allocator;
}

/// Base of objects whose reference count lives inside them (MemberReferenceCount).
/// The count is a plain integer: pointers to one object are copied and released by one
/// thread at a time. Used alone, the object is freed with the run-time heap.
class VESKCOMMON_API ReferenceCounted {
public:
    ReferenceCounted() : mReferenceCount(0) {}
    ReferenceCounted(ReferenceCounted const&) : mReferenceCount(0) {}
    ReferenceCounted& operator=(ReferenceCounted const&) { return *this; }
    virtual ~ReferenceCounted();

    int32_t getReferenceCount() const { return mReferenceCount; }

    int32_t mReferenceCount;  ///< number of SharedPtr holders; 0 after construction
};

/// As ReferenceCounted, but every change of the count happens under the object's own
/// SpinLock (spin count 4000), so holders on several threads may copy and release pointers
/// to the object concurrently. Base of every allocator.
class VESKCOMMON_API LockedReferenceCounted {
public:
    LockedReferenceCounted() : mReferenceCount(0), mReferenceLock(4000) {}
    virtual ~LockedReferenceCounted();

    LockedReferenceCounted(LockedReferenceCounted const&) = delete;
    LockedReferenceCounted& operator=(LockedReferenceCounted const&) = delete;

    int32_t getReferenceCount() const { return mReferenceCount; }

    /// Sets the count (used when a raw pointer is taken into its first SharedPtr).
    void setReferenceCount(int32_t count);
    void addReference();
    /// Drops one reference; true when the count reached 0 (the caller deletes the object).
    bool releaseReference();

private:
    int32_t mReferenceCount;
    Threading::SpinLock mReferenceLock;
};

/// The separate counter block of SimpleReferenceCount. Blocks come from the library's
/// temporary allocator and go back to the allocator they came from.
struct VESKCOMMON_API ReferenceCounter {
    uint32_t mCount;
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
