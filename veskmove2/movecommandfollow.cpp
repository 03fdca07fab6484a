/*
 * Builds the FOLLOW command on top of MoveCommandTarget and clones it.
 */
#include <vesk/veskmove2/movecommandfollow.h>

#include "movecommandclone.h"

namespace VESK {
namespace VeskMove2 {

// Both IDs and eps start at -1; EVADE differs with FLT_MAX.
MoveCommandFollow::MoveCommandFollow() : MoveCommandTarget(FOLLOW, -1, -1, -1.0f) {}

MoveCommandFollow::MoveCommandFollow(int entityID, int targetID, float eps)
    : MoveCommandTarget(FOLLOW, entityID, targetID, eps) {}

MoveCommand* MoveCommandFollow::clone() const { return cloneCommand(*this); }

}  // namespace VeskMove2
}  // namespace VESK
