#ifndef VESK_COMMON_MEMORY_ALLOCATOR_H
#define VESK_COMMON_MEMORY_ALLOCATOR_H

#include <vesk/common/api.h>
#include <vesk/common/memory/referencecounted.h>
#include <vesk/common/memory/sharedptr.h>

#include <cstddef>
#include <cstdint>

namespace VESK {
namespace Common {
namespace Memory {

/// A named, reference-counted source of memory. All memory of the kit is taken from
/// allocator objects; the library makes its own at start (Interface::initLibrary), and
/// every object made from an allocator keeps it alive until its memory is returned.
///
/// An allocator object is itself made either with the run-time heap (plain `new`) or from
/// another allocator (`new (from) X(...)`); in the latter case it holds a counted reference
/// to `from` until its memory has gone back there.
///
/// Thread safety: the bare kinds are not thread-safe; ThreadSafeAllocWrapper and
/// ThreadSafeAllocator are. The reference count is always changed under the object's lock.
class VESKCOMMON_API Allocator : public LockedReferenceCounted {
public:
    /// Names are cut to this many characters.
    static constexpr unsigned int MAX_NAME_LENGTH = 14;

    ~Allocator() override;

    /// Answers true for every allocator of the kit (a thread-safe allocator asks the one it
    /// wraps). Nothing in the kit depends on it.
    virtual bool isAvailable() const;
    /// True for the thread-safe wrappers.
    virtual bool isThreadSafe() const;
    /// Gives memory no block uses back to where it came from; returns the bytes released.
    virtual uint64_t releaseUnusedMemory();
    /// A block of at least `size` bytes, or null when the allocator has no memory left
    /// (the default allocator throws Memory::OutOfMemoryException instead).
    virtual void* alloc(unsigned int size) = 0;
    /// Returns a block made by this allocator. Null is ignored by the kit's allocators.
    virtual void free(void* block) = 0;

    /// The allocator's name (at most MAX_NAME_LENGTH characters, never null).
    char const* getName() const { return mName; }
    /// The allocator whose memory holds this object; null when it came from the run-time
    /// heap or the host's memory callback.
    Allocator* getOwningAllocator() const { return mAllocator; }

    /// Makes the object with the run-time heap.
    /// Counted references held as plain pointers (an object's record of its allocator):
    /// adds one, or drops one and destroys the allocator when it was the last. Null is ignored.
    static void addReferenceTo(Allocator* allocator);
    static void releaseReferenceTo(Allocator* allocator);

    static void* operator new(std::size_t size);
    /// Makes the object from `from` and records `from` (counted) as its owning allocator.
    static void* operator new(std::size_t size, SharedPtr<Allocator> const& from) noexcept;
    static void operator delete(void* object, std::size_t size);
    static void operator delete(void* object, SharedPtr<Allocator> const& from) noexcept;

protected:
    /// name: cut to MAX_NAME_LENGTH characters; null gives the empty name.
    explicit Allocator(char const* name);

private:
    Allocator* mAllocator;  ///< counted reference to the owning allocator, or null
    char mName[MAX_NAME_LENGTH + 1];
};

}  // namespace Memory
}  // namespace Common
}  // namespace VESK

#endif
