#ifndef VESK_VESKMOVE2_TAGGEDALLOCATION_H
#define VESK_VESKMOVE2_TAGGEDALLOCATION_H

#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>

#include <cstddef>

namespace VESK {
namespace VeskMove2 {

/// The class-level `operator new` and `delete` of the library's value families (commands,
/// reports): whoever holds such an object may `delete` it, whether it came from the heap or
/// from an allocator, because each block starts with a header naming where it came from.

/// Memory for an object of `size` bytes from the run-time heap (std::bad_alloc when none).
void* allocateTaggedOnHeap(std::size_t size);
/// Memory for an object of `size` bytes from `allocator`, which stays referenced until the
/// object is freed; null when the allocator is empty or has no room.
void* allocateTagged(std::size_t size, Common::SharedPtr<Common::Memory::Allocator> const& allocator) noexcept;
/// Returns the memory of an object made by either function to where it came from; nothing
/// for null.
void freeTagged(void* object) noexcept;

}  // namespace VeskMove2
}  // namespace VESK

#endif
