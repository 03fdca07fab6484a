#ifndef VESK_VESKMOVE2_MOVEBEHAVIOUR_BEHAVIOURCLONE_H
#define VESK_VESKMOVE2_MOVEBEHAVIOUR_BEHAVIOURCLONE_H

#include "libraryresources.h"

namespace VESK {
namespace VeskMove2 {

class MoveBehaviour;

/// The clone() of the behaviours that have copyTo: a new `T` from the resource allocator
/// into which `source` copies itself. Null without a started library;
/// Memory::OutOfMemoryException when the allocator has no room.
template <class T>
MoveBehaviour* cloneByCopyTo(T const& source) {
    T* copy = newFromResources<T>();
    return copy == nullptr ? nullptr : source.copyTo(copy);
}

}  // namespace VeskMove2
}  // namespace VESK

#endif
