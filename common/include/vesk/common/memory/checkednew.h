#ifndef VESK_COMMON_MEMORY_CHECKEDNEW_H
#define VESK_COMMON_MEMORY_CHECKEDNEW_H

#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/outofmemoryexception.h>
#include <vesk/common/memory/sharedptr.h>

namespace VESK {
namespace Common {
namespace Memory {

/// `object`, fresh from `new (allocator)`, or OutOfMemoryException ("No Memory available")
/// when the allocator had no room (placement new on an allocator answers null then, without
/// running the constructor).
///
///     Foo* foo = checkedNew(new (allocator) Foo(...));
template <class T>
T* checkedNew(T* object) {
    if (object == nullptr) {
        throw new OutOfMemoryException("No Memory available");
    }
    return object;
}

/// A block of `size` bytes from `allocator`, or OutOfMemoryException ("No Memory available")
/// when the allocator has no room or is null.
inline void* checkedAlloc(Allocator* allocator, unsigned int size) {
    void* block = allocator == nullptr ? nullptr : allocator->alloc(size);
    if (block == nullptr) {
        throw new OutOfMemoryException("No Memory available");
    }
    return block;
}

/// As above, for a shared allocator (an empty one has no room).
inline void* checkedAlloc(SharedPtr<Allocator> const& allocator, unsigned int size) {
    return checkedAlloc(allocator.get(), size);
}

}  // namespace Memory
}  // namespace Common
}  // namespace VESK

#endif
