/*
 * Builds the INTERCEPT command on top of MoveCommandTarget and clones it.
 */
#include <vesk/veskmove2/movecommandintercept.h>

#include "movecommandclone.h"

#include <cfloat>

namespace VESK {
namespace VeskMove2 {

// As for EVADE, the default eps is FLT_MAX, the largest finite float.
MoveCommandIntercept::MoveCommandIntercept() : MoveCommandTarget(INTERCEPT, -1, -1, FLT_MAX) {}

MoveCommandIntercept::MoveCommandIntercept(int entityID, int targetID, float eps)
    : MoveCommandTarget(INTERCEPT, entityID, targetID, eps) {}

MoveCommand* MoveCommandIntercept::clone() const { return cloneCommand(*this); }

}  // namespace VeskMove2
}  // namespace VESK
