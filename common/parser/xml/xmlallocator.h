#ifndef VESK_COMMON_PARSER_XML_XMLALLOCATOR_H
#define VESK_COMMON_PARSER_XML_XMLALLOCATOR_H

#include <vesk/common/library.h>
#include <vesk/common/memory/memorymanaged.h>

namespace VESK {
namespace Common {
namespace Parser {
namespace XML {

/// The allocator an XML object takes its memory from: the one it was made from, or the
/// library's temporary allocator for an object that was not made with `new`.
inline SharedPtr<Memory::Allocator> allocatorOf(Memory::MemoryManaged const* object) {
    Memory::Allocator* allocator = object->getAllocator();
    return allocator != nullptr ? SharedPtr<Memory::Allocator>(allocator, ADD_REFERENCE) : Library::getTempAlloc();
}

}  // namespace XML
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif
