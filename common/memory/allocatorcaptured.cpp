/*
 * Objects remember in mFreeFunction how their memory is to be freed. The destructor moves that
 * pointer into the per-thread release table, and operator delete takes it out and calls it.
 */
#include <vesk/common/memory/allocatorcaptured.h>

#include "memory/ownerhandoff.h"

#include <new>

namespace VESK {
namespace Common {
namespace Memory {

AllocatorCaptured::AllocatorCaptured() : mFreeFunction(&AllocatorCaptured::freeWithRuntimeHeap) {}
AllocatorCaptured::AllocatorCaptured(FreeFunction freeFunction) : mFreeFunction(freeFunction) {}
// The copy lives in memory of its own, so it starts with the default function and not the
// source's.
AllocatorCaptured::AllocatorCaptured(AllocatorCaptured const&)
    : mFreeFunction(&AllocatorCaptured::freeWithRuntimeHeap) {}

AllocatorCaptured::~AllocatorCaptured() {
    OwnerHandoff::offerForRelease(this, OwnerHandoff::OWNER_FREE_FUNCTION, reinterpret_cast<void*>(mFreeFunction));
}

void* AllocatorCaptured::operator new(std::size_t size) {
    return ::operator new(size);
}

void AllocatorCaptured::operator delete(void* object, std::size_t size) {
    if (object == nullptr) {
        return;
    }
    FreeFunction freeFunction = reinterpret_cast<FreeFunction>(
        OwnerHandoff::takeForRelease(object, size, OwnerHandoff::OWNER_FREE_FUNCTION));
    // Without an entry, fall back to the counterpart of this class's operator new.
    if (freeFunction == nullptr) {
        freeFunction = &AllocatorCaptured::freeWithRuntimeHeap;
    }
    freeFunction(object);
}

void AllocatorCaptured::freeWithRuntimeHeap(void* object) {
    ::operator delete(object);
}

}  // namespace Memory
}  // namespace Common
}  // namespace VESK
