#ifndef VESK_COMMON_MEMORY_STLALLOCATOR_H
#define VESK_COMMON_MEMORY_STLALLOCATOR_H

#include <vesk/common/debug/assert.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>

#include <cstddef>
#include <limits>
#include <new>

namespace VESK {
namespace Common {
namespace Memory {

/// Standard-container allocator over a kit allocator. Copies share the allocator with
/// counted references, so a container keeps its allocator alive. Two STLAllocators compare
/// equal when they hold the same allocator.
template <class T>
class STLAllocator {
public:
    typedef T value_type;

    explicit STLAllocator(SharedPtr<Allocator> const& allocator) : mAllocator(allocator) {}
    template <class U>
    STLAllocator(STLAllocator<U> const& other) : mAllocator(other.getAllocator()) {}

    /// n elements; a byte count that does not fit the allocator's 32-bit size, or an empty
    /// answer of the allocator, throws std::bad_alloc.
    T* allocate(std::size_t n) {
        if (n > std::numeric_limits<unsigned int>::max() / sizeof(T) || mAllocator.isNull()) {
            throw std::bad_alloc();
        }
        void* block = mAllocator->alloc(static_cast<unsigned int>(n * sizeof(T)));
        if (block == nullptr) {
            throw std::bad_alloc();
        }
        return static_cast<T*>(block);
    }
    void deallocate(T* block, std::size_t) {
        if (block != nullptr) {
            mAllocator->free(block);
        }
    }

    SharedPtr<Allocator> const& getAllocator() const { return mAllocator; }

    template <class U>
    bool operator==(STLAllocator<U> const& other) const {
        return mAllocator.get() == other.getAllocator().get();
    }
    template <class U>
    bool operator!=(STLAllocator<U> const& other) const {
        return !(*this == other);
    }

private:
    SharedPtr<Allocator> mAllocator;
};

/// Stateless standard-container allocator over the allocator `Getter` returns at the time of
/// each call (the string allocator for BasicString). Before the library is started there is
/// no such allocator: allocating then raises an assertion and throws std::bad_alloc.
template <class T, SharedPtr<Allocator> const& (*Getter)()>
class StaticSTLAllocator {
public:
    typedef T value_type;
    template <class U>
    struct rebind {
        typedef StaticSTLAllocator<U, Getter> other;
    };

    StaticSTLAllocator() {}
    template <class U>
    StaticSTLAllocator(StaticSTLAllocator<U, Getter> const&) {}

    T* allocate(std::size_t n) {
        SharedPtr<Allocator> const& allocator = Getter();
        VESK_ASSERT(!allocator.isNull(), "The common library is not started: no allocator to take memory from");
        if (allocator.isNull() || n > std::numeric_limits<unsigned int>::max() / sizeof(T)) {
            throw std::bad_alloc();
        }
        void* block = allocator->alloc(static_cast<unsigned int>(n * sizeof(T)));
        if (block == nullptr) {
            throw std::bad_alloc();
        }
        return static_cast<T*>(block);
    }
    void deallocate(T* block, std::size_t) {
        if (block != nullptr) {
            Getter()->free(block);
        }
    }

    template <class U>
    bool operator==(StaticSTLAllocator<U, Getter> const&) const {
        return true;
    }
    template <class U>
    bool operator!=(StaticSTLAllocator<U, Getter> const&) const {
        return false;
    }
};

}  // namespace Memory
}  // namespace Common
}  // namespace VESK

#endif
