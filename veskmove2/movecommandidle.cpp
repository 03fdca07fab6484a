/*
 * Builds the IDLE command, which takes nothing beyond the entity ID, and clones it.
 */
#include <vesk/veskmove2/movecommandidle.h>

#include "movecommandclone.h"

namespace VESK {
namespace VeskMove2 {

MoveCommandIdle::MoveCommandIdle(int entityID) : MoveCommand(IDLE, entityID) {}

MoveCommand* MoveCommandIdle::clone() const { return cloneCommand(*this); }

}  // namespace VeskMove2
}  // namespace VESK
