#ifndef VESK_VESKMOVE2_MOVEBEHAVIOUR_SENSINGHELPERS_H
#define VESK_VESKMOVE2_MOVEBEHAVIOUR_SENSINGHELPERS_H

namespace VESK {
namespace VeskMove2 {

class EntityInfo;
struct MotionSliceCell;

/// The radius of the hard size of `entity`'s type; 0 without a type or a shape.
float hardRadiusOf(EntityInfo const& entity);
/// The radius of the soft size of `entity`'s type; 0 without a type or a shape.
float softRadiusOf(EntityInfo const& entity);

/// The largest penalty a close obstacle gives a cell: 10 − 9 × distance / reach at
/// distance 0.
constexpr float MAX_OBSTACLE_COST = 10.0f;

/// Adds the penalty 10 − 9 × `distance` / `reach`, truncated toward zero, to `cell`. A
/// penalty that is not above 0 (an obstacle beyond the reach) adds nothing, so that a cost
/// never wraps around; a degenerate reach (0 or negative) adds at most MAX_OBSTACLE_COST.
void addObstacleCost(MotionSliceCell& cell, float distance, float reach);

}  // namespace VeskMove2
}  // namespace VESK

#endif
