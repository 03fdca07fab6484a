#ifndef VESK_COMMON_DEBUGGER_NODEMAPS_H
#define VESK_COMMON_DEBUGGER_NODEMAPS_H

#include <vesk/common/memory/stlallocator.h>
#include <vesk/common/utility/basicstring.h>

#include <cstdint>
#include <functional>
#include <map>

namespace VESK {
namespace Common {
namespace Debugger {

/// The debugger tree's nodes of one kind by ID, walked in ascending ID; owning or not as the
/// holder says. Made with an STLAllocator over the holder's allocator.
template <class T>
using NodeIDMap = std::map<uint32_t, T*, std::less<uint32_t>, Memory::STLAllocator<std::pair<uint32_t const, T*>>>;

/// Names to node IDs, walked in ascending byte order of the names (a name before every longer
/// name that begins with it).
typedef std::map<BasicString<char>, uint32_t, std::less<BasicString<char>>,
                 Memory::STLAllocator<std::pair<BasicString<char> const, uint32_t>>>
    NodeNameMap;

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

#endif
