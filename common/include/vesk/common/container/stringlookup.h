#ifndef VESK_COMMON_CONTAINER_STRINGLOOKUP_H
#define VESK_COMMON_CONTAINER_STRINGLOOKUP_H

#include <vesk/common/memory/stlallocator.h>
#include <vesk/common/utility/basicstring.h>

#include <functional>
#include <map>
#include <utility>

namespace VESK {
namespace Common {
namespace Container {

/// An ordered map from names to values whose nodes come from a kit allocator given at
/// construction (the map keeps the allocator alive). It is a std::map: find answers end()
/// for an absent name, operator[] inserts a default-constructed value, and a walk visits the
/// names in the order of their characters compared as unsigned bytes (strcmp order, whatever
/// the sign of char), up to each name's first 0. The address of a stored value stays valid
/// until its entry is erased or the map is destroyed.
///
/// An allocator that has no memory left makes an insertion throw std::bad_alloc, as the kit's
/// other containers do; the map is then unchanged. Not thread-safe.
template <class V>
class StringLookUp
    : public std::map<BasicString<char>, V, std::less<BasicString<char>>,
                      Memory::STLAllocator<std::pair<BasicString<char> const, V>>> {
    typedef std::map<BasicString<char>, V, std::less<BasicString<char>>,
                     Memory::STLAllocator<std::pair<BasicString<char> const, V>>>
        Base;

public:
    explicit StringLookUp(SharedPtr<Memory::Allocator> const& allocator)
        : Base(std::less<BasicString<char>>(), typename Base::allocator_type(allocator)) {}
};

}  // namespace Container
}  // namespace Common
}  // namespace VESK

#endif
