/*
 * Holds the target ID and eps shared by EVADE, FOLLOW, INTERCEPT and PURSUE.
 */
#include <vesk/veskmove2/movecommandtarget.h>

namespace VESK {
namespace VeskMove2 {

MoveCommandTarget::MoveCommandTarget(CommandType type, int entityID, int targetID, float eps)
    : MoveCommand(type, entityID), mTargetID(targetID), mEps(eps) {}

}  // namespace VeskMove2
}  // namespace VESK
