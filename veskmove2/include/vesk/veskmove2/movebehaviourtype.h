#ifndef VESK_VESKMOVE2_MOVEBEHAVIOURTYPE_H
#define VESK_VESKMOVE2_MOVEBEHAVIOURTYPE_H

#include <cstdint>

namespace VESK {
namespace VeskMove2 {
namespace MoveBehaviourType {

/// The number every behaviour and actuator carries and copies into the reports it makes
/// (32-bit); 2 and 3 mark the library's own reports. 0 is only the default of MoveReport;
/// 7, 8, 11 and 13 to 16 are not produced.
enum MoveBehaviourType : int32_t {
    MBT_ACTUATOR = 1,                      ///< every actuator
    MBT_ACTIVE = 2,                        ///< active, surface-changed and height-class-changed reports
    MBT_INACTIVE = 3,                      ///< inactive reports
    MBT_AVOID_ENTITY = 4,                  ///< MoveBehaviourInverseAvoidEntity
    MBT_AVOID_BLOCKED_LAND = 5,            ///< MoveBehaviourInverseAvoidBlockedLand
    MBT_AVOID_BLOCKED_LAND_FORMATION = 6,  ///< MoveBehaviourInverseAvoidBlockedLandFormation
    MBT_EVADE_TYPE = 9,                    ///< MoveBehaviourInverseEvadeType
    MBT_FLEE = 10,                         ///< MoveBehaviourInverseFlee
    MBT_INTERCEPT = 12,                    ///< MoveBehaviourInverseIntercept
    MBT_FOLLOW = 17,                       ///< MoveBehaviourInverseFollow
    MBT_FOLLOW_FORMATION = 18,             ///< MoveBehaviourInverseFollowFormation
    MBT_FOLLOW_PATH = 19,                  ///< MoveBehaviourInverseFollowPath and ...FollowPathAndWait
    MBT_WAIT = 20,                         ///< MoveBehaviourWait and MoveBehaviourIdle
    MBT_TURN = 21                          ///< MoveBehaviourTurn
};

}  // namespace MoveBehaviourType
}  // namespace VeskMove2
}  // namespace VESK

#endif
