#ifndef VESK_MAP_MEMORY_MAPALLOCATOR_H
#define VESK_MAP_MEMORY_MAPALLOCATOR_H

#include <vesk/common/memory/allocatorof.h>
#include <vesk/common/memory/checkednew.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/memory/outofmemoryexception.h>
#include <vesk/map/interface.h>
#include <vesk/map/mapmemorypool.h>

#include <cstdint>
#include <limits>

namespace VESK {
namespace Map {

/// The allocator an object of the library takes its own arrays from: the one that made it,
/// or the map allocator for an object that was not made by `new` (one on the stack or
/// inside another object), which is still there for objects that outlive the host's last
/// close.
inline Common::SharedPtr<Common::Memory::Allocator> allocatorOf(Common::Memory::MemoryManaged const& object) {
    return Common::Memory::allocatorOf(object, MapMemoryPool::getLowAllocThreadSafeAllocator());
}

/// `object`, fresh from `new (allocator)`, or Memory::OutOfMemoryException when the
/// allocator had no room (placement new on an allocator answers null then).
using Common::Memory::checkedNew;

/// Uninitialised room for `count` objects of T from `allocator`; null for 0.
/// Memory::OutOfMemoryException when the allocator has none left or the size does not fit
/// its 32-bit requests.
template <class T>
T* allocateArray(Common::Memory::Allocator* allocator, uint64_t count) {
    if (count == 0) {
        return nullptr;
    }
    void* block = nullptr;
    if (allocator != nullptr && count <= std::numeric_limits<unsigned int>::max() / sizeof(T)) {
        block = allocator->alloc(static_cast<unsigned int>(count * sizeof(T)));
    }
    if (block == nullptr) {
        throw new Common::Memory::OutOfMemoryException("No Memory available");
    }
    return static_cast<T*>(block);
}

}  // namespace Map
}  // namespace VESK

#endif
