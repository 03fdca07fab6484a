#ifndef VESK_VESKMOVE2_MOVEMENTNAMES_H
#define VESK_VESKMOVE2_MOVEMENTNAMES_H

#include <vesk/common/utility/basicstring.h>
#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/movecommand.h>

namespace VESK {
namespace VeskMove2 {

class Actuator;
class MoveBehaviour;

/// The words of the movement configuration that name command types, actuator kinds and
/// behaviour kinds (the shape words are createGeomFromName's). Words are compared exactly.
/// Objects are default-made from the library's resource allocator and belong to the caller;
/// without a started library they answer the assertion "ResourceInterface::getInstance() !=
/// NULL" and null, and they throw Memory::OutOfMemoryException when the allocator has no
/// room. Host's thread only.

/// The command type of `name`: "GOTO_POSITION" 1, "IDLE" 2, "FOLLOW" 3, "PURSUE" 4, "EVADE"
/// 5, "WAIT" 7, "INTERCEPT" 8, "TURN" 9 (type 6 has no word). Any other word throws
/// Exceptions::ArgumentException "unknown move command : " + name, argument "name".
VESKMOVE2_API MoveCommand::CommandType getCommandTypeFromName(Common::BasicString<char> const& name);

/// A new actuator of the kind `name`, without behaviours: "MOVE_WITH_INERTIA" an
/// ActuatorMoveWithInertia and "MOVE_WITHOUT_INERTIA" an ActuatorMoveWithoutInertia, both for
/// the movement core's registry, "INVERSE" an ActuatorInverse; null for any other word.
VESKMOVE2_API Actuator* createActuatorFromName(Common::BasicString<char> const& name);

/// A new behaviour of the kind `name` with its default settings: "IDLE", "WAIT", "TURN",
/// "GOTO_POSITION" (MoveBehaviourInverseFollowPath), "GOTO_POSITION_FORMATION"
/// (MoveBehaviourInverseFollowPathAndWait), "AVOID_ENTITIES", "AVOID_BLOCKED_LAND",
/// "AVOID_BLOCKED_LAND_FORMATION", "FOLLOW_ENTITY" (MoveBehaviourInverseFollow),
/// "FOLLOW_FORMATION" (MoveBehaviourInverseFollowFormation), "EVADE_TYPE"
/// (MoveBehaviourInverseEvadeType), "FLEE" (MoveBehaviourInverseFlee) and
/// "INTERCEPT_ENTITY" (MoveBehaviourInverseIntercept); null for any other word.
VESKMOVE2_API MoveBehaviour* createBehaviourFromName(Common::BasicString<char> const& name);

}  // namespace VeskMove2
}  // namespace VESK

#endif
