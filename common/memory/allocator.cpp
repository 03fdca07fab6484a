/*
 * Lets an allocator object live in memory taken from another allocator and return there when
 * deleted. Placement new allocates the block, takes a reference on the owner and offers the owner
 * to the constructor, which stores it. The destructor offers it again, because operator delete
 * runs when the members are already gone.
 */
#include <vesk/common/memory/allocator.h>

#include "memory/ownerhandoff.h"

#include <cstring>
#include <new>

namespace VESK {
namespace Common {

ReferenceCounted::~ReferenceCounted() = default;

LockedReferenceCounted::~LockedReferenceCounted() = default;

namespace Memory {

Allocator::Allocator(char const* name)
    : mAllocator(static_cast<Allocator*>(OwnerHandoff::takeForConstruction(this, OwnerHandoff::OWNER_ALLOCATOR))) {
    // strncpy writes no terminator for a name that fills MAX_NAME_LENGTH, so the end of such a
    // name relies on zeros set here.
    std::memset(mName, 0, sizeof(mName));
    if (name != nullptr) {
        std::strncpy(mName, name, MAX_NAME_LENGTH);
    }
}

Allocator::~Allocator() {
    if (mAllocator != nullptr) {
        OwnerHandoff::offerForRelease(this, OwnerHandoff::OWNER_ALLOCATOR, mAllocator);
    }
}

bool Allocator::isAvailable() const { return true; }
bool Allocator::isThreadSafe() const { return false; }
uint64_t Allocator::releaseUnusedMemory() { return 0; }

void Allocator::addReferenceTo(Allocator* allocator) {
    if (allocator != nullptr) {
        allocator->addReference();
    }
}

void Allocator::releaseReferenceTo(Allocator* allocator) {
    if (allocator != nullptr && allocator->releaseReference()) {
        // Deleting an allocator can in turn release its own owner, so a chain of nested allocators
        // unwinds from the inside out.
        delete allocator;
    }
}

// The placement form below hides the global operator new, so plain new needs this one.
void* Allocator::operator new(std::size_t size) {
    return ::operator new(size);
}

void* Allocator::operator new(std::size_t size, SharedPtr<Allocator> const& from) noexcept {
    if (from.isNull()) {
        // Since this operator is noexcept, a null result makes the new expression yield null
        // without running the constructor.
        return nullptr;
    }
    void* block = from->alloc(static_cast<unsigned int>(size));
    if (block != nullptr) {
        addReferenceTo(from.get());
        OwnerHandoff::offerForConstruction(block, size, OwnerHandoff::OWNER_ALLOCATOR, from.get());
    }
    return block;
}

// The owner's reference is dropped only after the memory went back to it, so an allocator
// whose last user was this object outlives the return of the object's memory.
void Allocator::operator delete(void* object, std::size_t size) {
    Allocator* owner =
        static_cast<Allocator*>(OwnerHandoff::takeForRelease(object, size, OwnerHandoff::OWNER_ALLOCATOR));
    // No owner was offered, as for an object made with plain new, so the memory returns to the
    // global heap.
    if (owner == nullptr) {
        ::operator delete(object);
        return;
    }
    owner->free(object);
    releaseReferenceTo(owner);
}

// Called by the language when a constructor throws after the placement new above. It receives no
// size, hence the 0.
void Allocator::operator delete(void* object, SharedPtr<Allocator> const& from) noexcept {
    Allocator* owner =
        static_cast<Allocator*>(OwnerHandoff::takeForRelease(object, 0, OwnerHandoff::OWNER_ALLOCATOR));
    from->free(object);
    releaseReferenceTo(owner);
}

}  // namespace Memory
}  // namespace Common
}  // namespace VESK
