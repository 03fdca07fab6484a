#ifndef VESK_COMMON_CONTAINER_LIST_H
#define VESK_COMMON_CONTAINER_LIST_H

#include <vesk/common/memory/stlallocator.h>

#include <list>

namespace VESK {
namespace Common {
namespace Container {

/// A doubly linked list whose nodes come from a kit allocator given at construction (the
/// list keeps the allocator alive). Not thread-safe.
template <class T>
class List : public std::list<T, Memory::STLAllocator<T>> {
    typedef std::list<T, Memory::STLAllocator<T>> Base;

public:
    explicit List(SharedPtr<Memory::Allocator> const& allocator) : Base(Memory::STLAllocator<T>(allocator)) {}
    List(List const&) = default;
    List(List&&) = default;
    List& operator=(List const&) = default;
    List& operator=(List&&) = default;
};

}  // namespace Container
}  // namespace Common
}  // namespace VESK

#endif
