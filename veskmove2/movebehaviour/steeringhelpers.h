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

/// The velocity of an entity that presses on along its path (a formation member on its way
/// back to its slot, a follower on its way back to its target): `wanted` (the steered one,
/// or the path's way when every cell of the slice is blocked), or, while the entity has not
/// moved at all since the last sub-step it pressed on (`position` equals `pressedFrom`),
/// that one turned by the next of 0, +45, -45, +90, -90, ... degrees. `turns` (0 when not
/// pressing yet) and `pressedFrom` are the caller's, kept between sub-steps.
Common::Math::Vec2<float> pressOnAlong(Common::Math::Vec2<float> const& wanted, Common::Math::Vec3<float> const& position,
                                       int& turns, Common::Math::Vec3<float>& pressedFrom);

}  // namespace VeskMove2
}  // namespace VESK

#endif
