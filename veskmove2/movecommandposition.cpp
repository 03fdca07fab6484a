/*
 * Builds the GOTO_POSITION command from a goal, an entity ID and an eps, and clones it;
 * startInnerPath makes one to plan its path.
 */
#include <vesk/veskmove2/movecommandposition.h>

#include "movecommandclone.h"

namespace VESK {
namespace VeskMove2 {

MoveCommandPosition::MoveCommandPosition() : MoveCommand(GOTO_POSITION, -1), mEps(-1.0f) {}

MoveCommandPosition::MoveCommandPosition(Common::Math::Vec3<float> const& position, int entityID, float eps)
    : MoveCommand(GOTO_POSITION, entityID), mPosition(position), mEps(eps) {}

MoveCommand* MoveCommandPosition::clone() const { return cloneCommand(*this); }

}  // namespace VeskMove2
}  // namespace VESK
