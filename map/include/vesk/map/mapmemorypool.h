#ifndef VESK_MAP_MAPMEMORYPOOL_H
#define VESK_MAP_MAPMEMORYPOOL_H

#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/map/api.h>

namespace VESK {
namespace Map {

/// Where path searches, their configurations and results take their memory.
class VESKMAP_API MapMemoryPool {
public:
    /// The map allocator, the same object as Interface::getGlobalAllocator: thread-safe,
    /// empty while the library is stopped.
    static Common::SharedPtr<Common::Memory::Allocator> const& getLowAllocThreadSafeAllocator();
};

/// Base of the library's objects that always live in the map allocator (search
/// configurations, path searches and their results): `new` takes the memory from it and
/// `delete` gives it back, so the library must be started while such objects are made and
/// deleted.
typedef Common::Memory::StaticMemoryManaged<&MapMemoryPool::getLowAllocThreadSafeAllocator> MapMemoryManaged;

}  // namespace Map
}  // namespace VESK

#endif
