/*
 * Builds the TURN command, which starts with entity ID -1, and clones it.
 */
#include <vesk/veskmove2/movecommandturn.h>

#include "movecommandclone.h"

namespace VESK {
namespace VeskMove2 {

MoveCommandTurn::MoveCommandTurn() : MoveCommand(TURN, -1) {}

MoveCommand* MoveCommandTurn::clone() const { return cloneCommand(*this); }

}  // namespace VeskMove2
}  // namespace VESK
