/*
 * Builds the ENTITY_ID command, which carries a target ID, a vector and a scalar, and clones it.
 */
#include <vesk/veskmove2/movecommandentityid.h>

#include "movecommandclone.h"

namespace VESK {
namespace VeskMove2 {

// Both IDs start at -1; mVector is left to its own default constructor.
MoveCommandEntityID::MoveCommandEntityID() : MoveCommand(ENTITY_ID, -1), mTargetID(-1), mScalar(0.0f) {}

MoveCommandEntityID::MoveCommandEntityID(int entityID, int targetID, Common::Math::Vec2<float> const& vector,
                                         float scalar)
    : MoveCommand(ENTITY_ID, entityID), mTargetID(targetID), mVector(vector), mScalar(scalar) {}

MoveCommand* MoveCommandEntityID::clone() const { return cloneCommand(*this); }

}  // namespace VeskMove2
}  // namespace VESK
