#include <limits>
#include <new>

#include "taggedallocation.h"

namespace VESK {
namespace VeskMove2 {

using Common::Memory::Allocator;
using Common::SharedPtr;

namespace {

// Every block starts with a header that names its allocator (null: the run-time heap); the
// object follows at a distance that keeps the strictest alignment.
constexpr std::size_t HEADER_SIZE = alignof(std::max_align_t);
static_assert(HEADER_SIZE >= sizeof(Allocator*), "the header must hold the allocator pointer");

void* objectIn(void* block, Allocator* owner) {
    *static_cast<Allocator**>(block) = owner;
    return static_cast<char*>(block) + HEADER_SIZE;
}

void* blockOf(void* object) { return static_cast<char*>(object) - HEADER_SIZE; }

}  // namespace

void* allocateTaggedOnHeap(std::size_t size) { return objectIn(::operator new(size + HEADER_SIZE), nullptr); }

void* allocateTagged(std::size_t size, SharedPtr<Allocator> const& allocator) noexcept {
    if (allocator.isNull() || size > std::numeric_limits<unsigned int>::max() - HEADER_SIZE) {
        return nullptr;
    }
    void* block = allocator->alloc(static_cast<unsigned int>(size + HEADER_SIZE));
    if (block == nullptr) {
        return nullptr;
    }
    Allocator::addReferenceTo(allocator.get());
    return objectIn(block, allocator.get());
}

void freeTagged(void* object) noexcept {
    if (object == nullptr) {
        return;
    }
    void* block = blockOf(object);
    Allocator* owner = *static_cast<Allocator**>(block);
    if (owner == nullptr) {
        ::operator delete(block);
        return;
    }
    owner->free(block);
    Allocator::releaseReferenceTo(owner);
}

}  // namespace VeskMove2
}  // namespace VESK
