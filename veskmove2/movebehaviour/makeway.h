#ifndef VESK_VESKMOVE2_MOVEBEHAVIOUR_MAKEWAY_H
#define VESK_VESKMOVE2_MOVEBEHAVIOUR_MAKEWAY_H

#include <vesk/common/math/vec2.h>

namespace VESK {
namespace VeskMove2 {

class EntityInfo;
class EntityManager;
class InverseMotionSlice;

/// How far ahead of the entity followed a follower makes way, beyond the follow distance and
/// the two hard radii, metres.
constexpr float MAKE_WAY_REACH = 1.0f;
/// A follower whose side distance from the followed entity's way is below the two soft radii
/// (and at least the two hard radii and this margin, metres) stands in its way.
constexpr float MAKE_WAY_MARGIN = 0.3f;
/// Below this speed, metres per second, the followed entity's heading stands for its way.
constexpr float MAKE_WAY_MOVING_SPEED = 0.2f;
/// How much of the followed entity's heading the step aside takes along: the follower also
/// walks on ahead of it, which is the only way out in a passage too narrow to step aside.
constexpr float MAKE_WAY_AHEAD = 0.5f;

/// Whether `self` (on a mesh whose main up axis is `upAxis`) stands in the way of `target`,
/// which comes toward it, and so has to make way; when it has, `away`, out, is the unit
/// direction out of that way (to the side it already leans to, else to the freer side of
/// `slice`, and a little ahead along the target's way), untouched otherwise.
///
/// The target's way is its velocity, or, while it stands with a command running (it may be
/// blocked by `self`), its heading; a target without a running command has no way. `self`
/// is in it when it lies ahead of the target within `followDistance` + both hard radii +
/// MAKE_WAY_REACH, and beside the way by less than both soft radii (at least both hard
/// radii + MAKE_WAY_MARGIN). A target that stands with a command running and is pressed
/// against `self` (nearer than both hard radii + MAKE_WAY_MARGIN) may be held by it whichever
/// way it wants to go: `self` then steps straight away from it. `makingWay`, in: `self` made
/// way in the last sub-step, which widens the side distance by MAKE_WAY_MARGIN so that it
/// does not turn back and forth at the edge.
bool wayOutOfTargetsWay(EntityManager& entities, unsigned char upAxis, EntityInfo const& self,
                        EntityInfo const& target, float followDistance, bool makingWay, InverseMotionSlice const& slice,
                        Common::Math::Vec2<float>& away);

}  // namespace VeskMove2
}  // namespace VESK

#endif
