#ifndef VESK_VESKMOVE2_MOVEBEHAVIOUR_SENSINGHELPERS_H
#define VESK_VESKMOVE2_MOVEBEHAVIOUR_SENSINGHELPERS_H

#include "entityradius.h"

namespace VESK {
namespace VeskMove2 {

struct MotionSliceCell;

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
