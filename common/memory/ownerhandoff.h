#ifndef VESK_COMMON_MEMORY_OWNERHANDOFF_H
#define VESK_COMMON_MEMORY_OWNERHANDOFF_H

// Passes the owner of an object's memory (its allocator, memory callback or free function)
// between a class's operator new and its constructor, and between its destructor and its
// operator delete.
//
// Why not store the owner in the object from operator new and read it back in operator
// delete? C++ treats an object's storage as indeterminate when its constructor starts and
// dead once its destructor ends, and g++ optimises on that (lifetime dead-store
// elimination): a value written before construction or read after destruction is not
// reliable. The handoff keeps it in a small per-thread table keyed by the object's memory
// range instead; entries live only between the two halves of one new or delete expression.

#include <cstddef>

namespace VESK {
namespace Common {
namespace Memory {
namespace OwnerHandoff {

enum OwnerKind { OWNER_ALLOCATOR = 1, OWNER_MEMORY_CALLBACK = 2, OWNER_FREE_FUNCTION = 3 };

/// operator new: memory [block, block + size) belongs to `owner` (a counted reference that
/// the entry now holds).
void offerForConstruction(void* block, std::size_t size, OwnerKind kind, void* owner);
/// Constructor: the owner offered for the memory holding `self`, or null; the caller takes
/// over the entry's reference.
void* takeForConstruction(void const* self, OwnerKind kind);

/// Destructor: the object at `self` returns its owner (the reference moves to the entry).
void offerForRelease(void const* self, OwnerKind kind, void* owner);
/// operator delete: the owner handed back by a destructor of an object inside
/// [block, block + size), or one left over from an aborted construction; null if none.
void* takeForRelease(void* block, std::size_t size, OwnerKind kind);

}  // namespace OwnerHandoff
}  // namespace Memory
}  // namespace Common
}  // namespace VESK

#endif
