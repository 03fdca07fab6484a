#ifndef VESK_VESKMOVE2_LIBRARYRESOURCES_H
#define VESK_VESKMOVE2_LIBRARYRESOURCES_H

#include <vesk/veskmove2/resourceinterface.h>

namespace VESK {
namespace VeskMove2 {

/// The library's ResourceInterface, for the objects made from the resource allocator.
/// Without a started library: the assertion "ResourceInterface::getInstance() != NULL" /
/// "Make a call to VESK::VeskMove2::Interface::initLibrary(...) first !" and null.
ResourceInterface* startedResources();

}  // namespace VeskMove2
}  // namespace VESK

#endif
