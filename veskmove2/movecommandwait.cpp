/*
 * Builds the WAIT command from an unsigned time and an entity ID, and clones it; the time defaults
 * to 0.
 */
#include <vesk/veskmove2/movecommandwait.h>

#include "movecommandclone.h"

namespace VESK {
namespace VeskMove2 {

MoveCommandWait::MoveCommandWait() : MoveCommand(WAIT, -1), mTime(0) {}

MoveCommandWait::MoveCommandWait(unsigned int time, int entityID) : MoveCommand(WAIT, entityID), mTime(time) {}

MoveCommand* MoveCommandWait::clone() const { return cloneCommand(*this); }

}  // namespace VeskMove2
}  // namespace VESK
