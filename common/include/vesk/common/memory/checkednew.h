#ifndef VESK_COMMON_MEMORY_CHECKEDNEW_H
#define VESK_COMMON_MEMORY_CHECKEDNEW_H

#include <vesk/common/memory/outofmemoryexception.h>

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

}  // namespace Memory
}  // namespace Common
}  // namespace VESK

#endif
