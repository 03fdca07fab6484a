#ifndef VESK_COMMON_MEMORY_MEMORYMANAGED_H
#define VESK_COMMON_MEMORY_MEMORYMANAGED_H

#include <vesk/common/api.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>

#include <cstddef>
#include <new>

namespace VESK {
namespace Common {
namespace Memory {

/// Base of the kit's heap objects that are made from an allocator chosen by their creator:
///
///     Foo* foo = new (allocator) Foo(...);   // memory from allocator->alloc
///     delete foo;                             // memory back to that allocator
///
/// The object remembers its allocator (counted) from `operator new` until its memory has
/// been returned, so deleting it from any library returns the memory to the right place and
/// an allocator never dies before the objects made from it.
///
/// MemoryManaged must be the first polymorphic base of a derived class. An object on the
/// stack, inside another object or in static storage has no allocator and touches none.
/// When the allocator has no memory, `new` yields null and the constructor does not run.
class VESKCOMMON_API MemoryManaged {
public:
    MemoryManaged();
    /// A copy is a new object: it does not share the original's allocator.
    MemoryManaged(MemoryManaged const&);
    MemoryManaged& operator=(MemoryManaged const&) { return *this; }
    virtual ~MemoryManaged();

    static void* operator new(std::size_t size, SharedPtr<Allocator> const& allocator) noexcept;
    static void operator delete(void* object, std::size_t size);
    static void operator delete(void* object, SharedPtr<Allocator> const& allocator) noexcept;

    /// Placement forms for objects built in memory their owner manages.
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}

    /// The allocator whose memory holds the object; null for an object not made by `new`.
    Allocator* getAllocator() const { return mAllocator; }

    /// Where the object's own helpers (tables, buffers, the objects it hands out) take their
    /// memory: the allocator that holds the object, or the library's temporary allocator for
    /// an object not made by `new`.
    SharedPtr<Allocator> getAllocatorOrTemp() const;

protected:
    Allocator* mAllocator;  ///< counted reference, released after the memory went back
};

/// As MemoryManaged, but the allocator is the one `Getter` returns at the time of the call,
/// and no reference is recorded in the object.
template <SharedPtr<Allocator> const& (*Getter)()>
class StaticMemoryManaged {
public:
    virtual ~StaticMemoryManaged() {}

    static void* operator new(std::size_t size) {
        SharedPtr<Allocator> const& allocator = Getter();
        void* memory = allocator.isNull() ? nullptr : allocator->alloc(static_cast<unsigned int>(size));
        if (memory == nullptr) {
            throw std::bad_alloc();
        }
        return memory;
    }
    static void operator delete(void* object) {
        if (object != nullptr) {
            Getter()->free(object);
        }
    }
};

}  // namespace Memory
}  // namespace Common
}  // namespace VESK

#endif
