#ifndef VESK_VESKMOVE2_MOVEBEHAVIOUR_STEERINGHELPERS_H
#define VESK_VESKMOVE2_MOVEBEHAVIOUR_STEERINGHELPERS_H

#include <vesk/common/math/vec2.h>
#include <vesk/common/math/vec3.h>
#include <vesk/veskmove2/movebehaviour/movestatus.h>

namespace VESK {
namespace VeskMove2 {

class EntityInfo;
class EntityManager;
class InverseMotionSlice;
class MoveBehaviourInverseFollowPath;
class Movement;
class RepathEnabled;

/// The horizontal pair of `to` − `from` on the mesh of `movement`.
Common::Math::Vec2<float> horizontalDifference(Movement const& movement, Common::Math::Vec3<float> const& to,
                                               Common::Math::Vec3<float> const& from);

/// Whether `entity` walks in a straight line from `from` to `to` (EntityManager::traceLine
/// with the entity's own search configuration); false without one.
bool lineIsClear(EntityManager& entities, EntityInfo& entity, Common::Math::Vec3<float> const& from,
                 Common::Math::Vec3<float> const& to);

/// Starts path mode of the follow behaviours: `inner` is bound to a GOTO_POSITION command made
/// on the spot (`entityID` to `goal`, reached within `eps`, speed 1, no repeat) and plans its
/// path; `mode` is in path mode from then on.
void startInnerPath(MoveBehaviourInverseFollowPath& inner, RepathEnabled& mode, int entityID,
                    Common::Math::Vec3<float> const& goal, float eps);
/// Ends path mode: not blocked any more, and `inner` lets its path go.
void endInnerPath(MoveBehaviourInverseFollowPath& inner, RepathEnabled& mode);
/// One sub-step in path mode: `inner` steers (`velocity`, `rotation`, `slice` as
/// MoveBehaviourInverse::computeDirection); when its path is done or cannot be found, path
/// mode ends (endInnerPath). MOVE_STATUS_CONTINUE: the follow behaviours never finish here.
MoveStatus steerAlongInnerPath(MoveBehaviourInverseFollowPath& inner, RepathEnabled& mode,
                               Common::Math::Vec2<float>& velocity, float& rotation, InverseMotionSlice* slice);

}  // namespace VeskMove2
}  // namespace VESK

#endif
