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

/// Standard-container allocator over a kit allocator. `Source` says how the kit allocator is
/// reached; the three sources below cover the kit's containers, and the names after them
/// are the ones to use:
///
/// | name                          | source               | the allocator is              |
/// |-------------------------------|----------------------|-------------------------------|
/// | `STLAllocator<T>`             | `SharedAllocatorRef` | held by a counted reference   |
/// | `PlainSTLAllocator<T>`        | `PlainAllocatorRef`  | held by a plain pointer       |
/// | `StaticSTLAllocator<T, Get>`  | `StaticAllocatorRef` | asked of `Get` on every call  |
///
/// A source has `Allocator* get() const` (the allocator, or null when there is none),
/// `Allocator* getForNewBlock() const` (the same, but it may first report a missing one) and
/// `bool operator==`; a source that holds its allocator also has `getAllocator()`, which
/// the container allocator passes on.
///
/// `allocate(n)` takes n * sizeof(T) bytes and throws std::bad_alloc when there is no
/// allocator, when the byte count does not fit the allocator's 32-bit size, or when the
/// allocator has no memory. Two container allocators compare equal when they reach the same
/// allocator, so one may free what the other took.
template <class T, class Source>
class BasicSTLAllocator {
public:
    typedef T value_type;

    BasicSTLAllocator() = default;
    /// `source` is a source or what a source is made from (a shared or plain pointer).
    explicit BasicSTLAllocator(Source const& source) : mSource(source) {}
    template <class U>
    BasicSTLAllocator(BasicSTLAllocator<U, Source> const& other) : mSource(other.source()) {}

    T* allocate(std::size_t n) {
        Allocator* const allocator = mSource.getForNewBlock();
        if (allocator == nullptr || n > std::numeric_limits<unsigned int>::max() / sizeof(T)) {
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
            mSource.get()->free(block);
        }
    }

    /// What the source holds (a shared or plain pointer); only sources that hold one.
    decltype(auto) getAllocator() const { return mSource.getAllocator(); }
    Source const& source() const { return mSource; }

    template <class U>
    bool operator==(BasicSTLAllocator<U, Source> const& other) const {
        return mSource == other.source();
    }
    template <class U>
    bool operator!=(BasicSTLAllocator<U, Source> const& other) const {
        return !(mSource == other.source());
    }

private:
    Source mSource;
};

/// Holds the allocator with a counted reference, so that a container keeps it alive.
class SharedAllocatorRef {
public:
    SharedAllocatorRef() = default;
    SharedAllocatorRef(SharedPtr<Allocator> const& allocator) : mAllocator(allocator) {}

    Allocator* get() const { return mAllocator.get(); }
    Allocator* getForNewBlock() const { return mAllocator.get(); }
    SharedPtr<Allocator> const& getAllocator() const { return mAllocator; }
    bool operator==(SharedAllocatorRef const& other) const { return mAllocator.get() == other.get(); }

private:
    SharedPtr<Allocator> mAllocator;
};

/// Holds the allocator without counting: for containers inside an object that keeps the
/// allocator alive itself for as long as any of them lives.
class PlainAllocatorRef {
public:
    PlainAllocatorRef() = default;
    PlainAllocatorRef(Allocator* allocator) : mAllocator(allocator) {}

    Allocator* get() const { return mAllocator; }
    Allocator* getForNewBlock() const { return mAllocator; }
    Allocator* getAllocator() const { return mAllocator; }
    bool operator==(PlainAllocatorRef const& other) const { return mAllocator == other.mAllocator; }

private:
    Allocator* mAllocator = nullptr;
};

/// Holds nothing: asks `Getter` for the allocator on every call (the string allocator for
/// BasicString). Before the library is started there is no such allocator: allocating then
/// raises an assertion (and throws std::bad_alloc).
template <SharedPtr<Allocator> const& (*Getter)()>
class StaticAllocatorRef {
public:
    Allocator* get() const { return Getter().get(); }
    Allocator* getForNewBlock() const {
        SharedPtr<Allocator> const& allocator = Getter();
        VESK_ASSERT(!allocator.isNull(), "The common library is not started: no allocator to take memory from");
        return allocator.get();
    }
    bool operator==(StaticAllocatorRef const&) const { return true; }
};

template <class T>
using STLAllocator = BasicSTLAllocator<T, SharedAllocatorRef>;
template <class T>
using PlainSTLAllocator = BasicSTLAllocator<T, PlainAllocatorRef>;
template <class T, SharedPtr<Allocator> const& (*Getter)()>
using StaticSTLAllocator = BasicSTLAllocator<T, StaticAllocatorRef<Getter>>;

}  // namespace Memory
}  // namespace Common
}  // namespace VESK

#endif
