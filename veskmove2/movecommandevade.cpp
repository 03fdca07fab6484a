/*
 * Builds the EVADE command on top of MoveCommandTarget and clones it.
 */
#include <vesk/veskmove2/movecommandevade.h>

#include "movecommandclone.h"

#include <cfloat>

namespace VESK {
namespace VeskMove2 {

// The default eps is FLT_MAX, where FOLLOW and PURSUE start at -1.
MoveCommandEvade::MoveCommandEvade() : MoveCommandTarget(EVADE, -1, -1, FLT_MAX) {}

MoveCommandEvade::MoveCommandEvade(int entityID, int targetID, float eps)
    : MoveCommandTarget(EVADE, entityID, targetID, eps) {}

MoveCommand* MoveCommandEvade::clone() const { return cloneCommand(*this); }

}  // namespace VeskMove2
}  // namespace VESK
