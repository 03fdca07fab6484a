/*
 * Collects the character configurations that one agent can take as its states, in the order added.
 */
#include <vesk/map/path/multistatecharacter.h>

namespace VESK {
namespace Map {
namespace Path {

MultiStateCharacter::MultiStateCharacter() : mStates(MapMemoryPool::getLowAllocThreadSafeAllocator()) {}

MultiStateCharacter::MultiStateCharacter(CharacterConfig const& character)
    : mStates(MapMemoryPool::getLowAllocThreadSafeAllocator()) {
    mStates.push_back(character);
}

MultiStateCharacter::~MultiStateCharacter() {}

// Does not look for duplicates: a configuration added twice is held twice.
void MultiStateCharacter::addCharacter(CharacterConfig const& character) { mStates.push_back(character); }

}  // namespace Path
}  // namespace Map
}  // namespace VESK
