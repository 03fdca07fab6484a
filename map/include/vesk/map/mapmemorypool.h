#ifndef VESK_MAP_MAPMEMORYPOOL_H
#define VESK_MAP_MAPMEMORYPOOL_H

#include <vesk/common/libraryhold.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/map/api.h>

#include <cstddef>

namespace VESK {
namespace Map {

/// Where path searches, their configurations and results take their memory, and the holds
/// of the library's objects that a host may keep past its last closeLibrary.
class VESKMAP_API MapMemoryPool {
public:
    /// The map allocator, the same object as Interface::getGlobalAllocator while the library
    /// is started, and kept after its last close while objects hold the library; empty
    /// otherwise. Thread-safe.
    static Common::SharedPtr<Common::Memory::Allocator> const& getLowAllocThreadSafeAllocator();

    /// Counted holds of the library's objects (MapLibraryHold, MapMemoryManaged): while one
    /// is left, the last closeLibrary keeps the map allocator, the resource interface and
    /// the started veskcommon for them, and the release of the last hold after that close
    /// undoes the start. Any thread may hold and release while the library is started.
    static void hold();
    static void release();
};

/// The hold of veskmap and, through it, of veskcommon (common/libraryhold.h): a member of
/// the library's objects that a host may keep past the libraries' last close.
typedef Common::LibraryHold<&MapMemoryPool::hold, &MapMemoryPool::release> MapLibraryHold;

/// Base of the library's objects that always live in the map allocator (search
/// configurations, path searches and their results): `new` takes the memory from it and
/// `delete` gives it back. Each object holds the library (MapLibraryHold) while it exists,
/// and one made by `new` until its memory has gone back, so that it may be destroyed after
/// the libraries' last close; it must be made while the library is started.
class MapMemoryManaged : public Common::Memory::StaticMemoryManaged<&MapMemoryPool::getLowAllocThreadSafeAllocator> {
    typedef Common::Memory::StaticMemoryManaged<&MapMemoryPool::getLowAllocThreadSafeAllocator> Base;

public:
    static void* operator new(std::size_t size) {
        void* memory = Base::operator new(size);
        MapMemoryPool::hold();
        return memory;
    }
    static void operator delete(void* object) {
        if (object != nullptr) {
            Base::operator delete(object);
            MapMemoryPool::release();
        }
    }

private:
    MapLibraryHold mLibraryHold;
};

}  // namespace Map
}  // namespace VESK

#endif
