/*
 * Builds the PURSUE command on top of MoveCommandTarget and clones it.
 */
#include <vesk/veskmove2/movecommandpursue.h>

#include "movecommandclone.h"

namespace VESK {
namespace VeskMove2 {

// Starts with the same -1 values as FOLLOW; only the type differs.
MoveCommandPursue::MoveCommandPursue() : MoveCommandTarget(PURSUE, -1, -1, -1.0f) {}

MoveCommandPursue::MoveCommandPursue(int entityID, int targetID, float eps)
    : MoveCommandTarget(PURSUE, entityID, targetID, eps) {}

MoveCommand* MoveCommandPursue::clone() const { return cloneCommand(*this); }

}  // namespace VeskMove2
}  // namespace VESK
