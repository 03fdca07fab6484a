/*
 * Two allocators: one passes requests on to the C++ runtime heap, the other wraps a given
 * allocator and holds a spin lock while it allocates, frees or releases memory through it.
 */
#include <vesk/common/memory/defaultallocator.h>
#include <vesk/common/memory/outofmemoryexception.h>
#include <vesk/common/memory/threadsafeallocator.h>

#include <malloc.h>

#include <new>

namespace VESK {
namespace Common {
namespace Memory {

DefaultAllocator::DefaultAllocator() : Allocator("Default") {}
DefaultAllocator::~DefaultAllocator() = default;

void* DefaultAllocator::alloc(unsigned int size) {
    void* block = ::operator new(size, std::nothrow);
    // The nothrow form reports failure as null, which becomes the library's own exception. It is
    // thrown as a pointer, so handlers must catch a pointer.
    if (block == nullptr) {
        throw new OutOfMemoryException("No Memory available");
    }
    return block;
}

void DefaultAllocator::free(void* block) {
    ::operator delete(block);
}

uint64_t DefaultAllocator::releaseUnusedMemory() {
    ::malloc_trim(0);
    // malloc_trim does not tell how many bytes it gave back, so the result is 0 even after a
    // successful trim.
    return 0;
}

ThreadSafeAllocator::ThreadSafeAllocator(SharedPtr<Allocator> const& wrapped)
    : Allocator("ThreadSafe"), mWrapped(wrapped), mLock(4000) {}

ThreadSafeAllocator::~ThreadSafeAllocator() = default;

bool ThreadSafeAllocator::isAvailable() const { return mWrapped->isAvailable(); }
bool ThreadSafeAllocator::isThreadSafe() const { return true; }

uint64_t ThreadSafeAllocator::releaseUnusedMemory() {
    Threading::SpinLockGuard guard(mLock);
    return mWrapped->releaseUnusedMemory();
}

void* ThreadSafeAllocator::alloc(unsigned int size) {
    Threading::SpinLockGuard guard(mLock);
    return mWrapped->alloc(size);
}

void ThreadSafeAllocator::free(void* block) {
    // Null needs no lock and is not passed on.
    if (block == nullptr) {
        return;
    }
    Threading::SpinLockGuard guard(mLock);
    mWrapped->free(block);
}

}  // namespace Memory
}  // namespace Common
}  // namespace VESK
