#ifndef VESK_VESKMOVE2_MOVECOMMANDCLONE_H
#define VESK_VESKMOVE2_MOVECOMMANDCLONE_H

#include <vesk/veskmove2/movecommand.h>

#include "libraryresources.h"

namespace VESK {
namespace VeskMove2 {

/// The clone() of every command class: a copy of `source` from the resource allocator.
/// Without a started library the assertion "ResourceInterface::getInstance() != NULL" and
/// null; Memory::OutOfMemoryException when the allocator has no room.
template <class T>
MoveCommand* cloneCommand(T const& source) {
    return newFromResources<T>(source);
}

}  // namespace VeskMove2
}  // namespace VESK

#endif
