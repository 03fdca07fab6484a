/*
 * Ties an object to the allocator its memory came from. operator new takes a reference and offers
 * it in the per-thread table, and the constructor moves it into mAllocator. The destructor offers
 * it again, and operator delete takes it to free the memory and drop the reference.
 */
#include <vesk/common/memory/memorymanaged.h>

#include <vesk/common/library.h>
#include <vesk/common/memory/allocatorof.h>

#include "memory/ownerhandoff.h"

namespace VESK {
namespace Common {
namespace Memory {

MemoryManaged::MemoryManaged()
    : mAllocator(static_cast<Allocator*>(OwnerHandoff::takeForConstruction(this, OwnerHandoff::OWNER_ALLOCATOR))) {}

// The owner is looked up by the copy's own address; the source's allocator plays no part.
MemoryManaged::MemoryManaged(MemoryManaged const&)
    : mAllocator(static_cast<Allocator*>(OwnerHandoff::takeForConstruction(this, OwnerHandoff::OWNER_ALLOCATOR))) {}

MemoryManaged::~MemoryManaged() {
    if (mAllocator != nullptr) {
        OwnerHandoff::offerForRelease(this, OwnerHandoff::OWNER_ALLOCATOR, mAllocator);
    }
}

SharedPtr<Allocator> MemoryManaged::getAllocatorOrTemp() const { return allocatorOf(*this, Library::getTempAlloc()); }

void* MemoryManaged::operator new(std::size_t size, SharedPtr<Allocator> const& allocator) noexcept {
    // Because this operator is noexcept, returning null makes the new expression skip the
    // constructor and yield null.
    if (allocator.isNull()) {
        return nullptr;
    }
    void* block = allocator->alloc(static_cast<unsigned int>(size));
    if (block != nullptr) {
        Allocator::addReferenceTo(allocator.get());
        OwnerHandoff::offerForConstruction(block, size, OwnerHandoff::OWNER_ALLOCATOR, allocator.get());
    }
    return block;
}

void MemoryManaged::operator delete(void* object, std::size_t size) {
    if (object == nullptr) {
        return;
    }
    Allocator* owner =
        static_cast<Allocator*>(OwnerHandoff::takeForRelease(object, size, OwnerHandoff::OWNER_ALLOCATOR));
    VESK_ASSERT(owner != nullptr, "Deleted object was not made from an allocator");
    if (owner != nullptr) {
        // Free first: the reference may be the last thing keeping the allocator alive.
        owner->free(object);
        Allocator::releaseReferenceTo(owner);
    }
}

// Runs when a constructor throws inside the matching new expression.
void MemoryManaged::operator delete(void* object, SharedPtr<Allocator> const& allocator) noexcept {
    Allocator* owner =
        static_cast<Allocator*>(OwnerHandoff::takeForRelease(object, 0, OwnerHandoff::OWNER_ALLOCATOR));
    allocator->free(object);
    Allocator::releaseReferenceTo(owner);
}

}  // namespace Memory
}  // namespace Common
}  // namespace VESK
