#ifndef VESK_VESKMOVE2_MOVEBEHAVIOUR_GIVEWAY_H
#define VESK_VESKMOVE2_MOVEBEHAVIOUR_GIVEWAY_H

// Who gives way when two entities meet where they cannot both go on, and how the one that
// gives way rates its motion slice. Kept apart from the avoidance that uses it so that any
// steering behaviour (a follower making way for the one it follows, a formation member for
// its leader) can apply the same rule.

#include <vesk/common/math/vec2.h>

#include <cstdint>

namespace VESK {
namespace VeskMove2 {

class EntityInfo;
class InverseMotionSlice;

/// The cosine of 45 degrees: a velocity nearer than that to the line between two entities
/// heads for the other.
constexpr float HEADING_COSINE = 0.7071f;

/// The turn, in seconds of giving way (EntityInfo::mGivenWaySeconds): an entity that has
/// waited more whole turns than another of its priority outranks it.
constexpr float TURN_SECONDS = 5.0f;

/// Whether `self` gives way to `other` when they meet: the lower priority of their types
/// gives way; of equal priorities the one that has waited fewer whole turns (TURN_SECONDS of
/// giving way on its walk), and of equal turns the higher entity ID. That is one order over
/// all entities, so of any two exactly one gives way and where several meet one goes first;
/// and one kept waiting at a busy crossing by a stream of others gets its turn rather than
/// waiting for good.
bool givesWayTo(EntityInfo const& self, EntityInfo const& other);

/// Whether two entities meet head-on: `toward` (unit) points from the first to the second,
/// `ownVelocity` and `otherVelocity` are their last velocities. Both must head for each other
/// (each velocity within 45 degrees of the line between them); a standing one never meets.
bool meetHeadOn(Common::Math::Vec2<float> const& toward, Common::Math::Vec2<float> const& ownVelocity,
                Common::Math::Vec2<float> const& otherVelocity);

/// Whether `other`, `toward` (unit) from `self`, heads for `self` (its velocity within 45
/// degrees of the line between them), whatever `self` does; a standing one never does.
bool comesAt(Common::Math::Vec2<float> const& toward, Common::Math::Vec2<float> const& otherVelocity);

/// Whether `other`, `toward` (unit) from `self`, still needs `self` out of its way: it has not
/// passed (its velocity still has a part toward `self`).
bool stillComing(Common::Math::Vec2<float> const& toward, Common::Math::Vec2<float> const& otherVelocity);

/// Rates `slice` of an entity that gives way to another lying in the unit direction
/// `toward`: every cell leading toward it (more than a fifth of its direction) costs `cost`
/// more, so that the entity steps aside where the walls leave room (the cells across the line
/// cost nothing) and backs off where they do not. `cost` should lie above what the driving
/// behaviour adds to the half facing away from its goal, so that giving way wins. Nothing is
/// blocked: an entity giving way is never left without a direction.
void rateGivingWay(InverseMotionSlice& slice, Common::Math::Vec2<float> const& toward, uint32_t cost);

}  // namespace VeskMove2
}  // namespace VESK

#endif
