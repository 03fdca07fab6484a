/*
 * Sets up the fields common to the commands and gives them tagged memory: both forms of delete end
 * in freeTagged, whichever new made the object.
 */
#include <vesk/veskmove2/movecommand.h>

#include "taggedallocation.h"

namespace VESK {
namespace VeskMove2 {

using Common::Memory::Allocator;
using Common::SharedPtr;

MoveCommand::MoveCommand(CommandType type, int entityID, float speed, bool repeat)
    : mType(type), mEntityID(entityID), mSpeed(speed), mRepeat(repeat) {}

MoveCommand::~MoveCommand() = default;

void* MoveCommand::operator new(std::size_t size) { return allocateTaggedOnHeap(size); }

void* MoveCommand::operator new(std::size_t size, SharedPtr<Allocator> const& allocator) noexcept {
    return allocateTagged(size, allocator);
}

void MoveCommand::operator delete(void* object) { freeTagged(object); }

// Called by the language only when a constructor throws after the matching new; an ordinary delete
// takes the form above.
void MoveCommand::operator delete(void* object, SharedPtr<Allocator> const&) noexcept { freeTagged(object); }

}  // namespace VeskMove2
}  // namespace VESK
