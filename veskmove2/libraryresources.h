#ifndef VESK_VESKMOVE2_LIBRARYRESOURCES_H
#define VESK_VESKMOVE2_LIBRARYRESOURCES_H

#include <vesk/common/memory/checkednew.h>
#include <vesk/veskmove2/resourceinterface.h>

#include <utility>

namespace VESK {
namespace VeskMove2 {

/// The library's ResourceInterface, for the objects made from the resource allocator.
/// Without a started library: the assertion "ResourceInterface::getInstance() != NULL" /
/// "Make a call to VESK::VeskMove2::Interface::initLibrary(...) first !" and null.
ResourceInterface* startedResources();

/// A new `T` made with `arguments` from the resource allocator (commands, behaviours,
/// actuators). Without a started library startedResources()'s assertion and null;
/// Memory::OutOfMemoryException when the allocator has no room.
template <class T, class... Arguments>
T* newFromResources(Arguments&&... arguments) {
    ResourceInterface* resources = startedResources();
    if (resources == nullptr) {
        return nullptr;
    }
    return Common::Memory::checkedNew(new (resources->getResourceAllocator())
                                          T(std::forward<Arguments>(arguments)...));
}

}  // namespace VeskMove2
}  // namespace VESK

#endif
