#ifndef VESK_COMMON_MEMORY_ALLOCATOROF_H
#define VESK_COMMON_MEMORY_ALLOCATOROF_H

#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/memory/sharedptr.h>

namespace VESK {
namespace Common {
namespace Memory {

/// The allocator an object's own helpers (tables, buffers, the objects it hands out) take
/// their memory from: the allocator that holds `object` (a counted reference), or `fallback`
/// for an object that was not made by `new` (one on the stack or inside another object).
/// Each library passes its own fallback (the temporary allocator, the global one).
inline SharedPtr<Allocator> allocatorOf(MemoryManaged const& object, SharedPtr<Allocator> const& fallback) {
    Allocator* allocator = object.getAllocator();
    return allocator != nullptr ? SharedPtr<Allocator>(allocator, ADD_REFERENCE) : fallback;
}

}  // namespace Memory
}  // namespace Common
}  // namespace VESK

#endif
