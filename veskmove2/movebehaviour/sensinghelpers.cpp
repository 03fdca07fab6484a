/*
 * Prices a cell of the motion slice by how near an obstacle is.
 */
#include "movebehaviour/sensinghelpers.h"

#include <vesk/veskmove2/inversemotionslice.h>

#include <algorithm>
#include <cmath>

namespace VESK {
namespace VeskMove2 {

void addObstacleCost(MotionSliceCell& cell, float distance, float reach) {
    // At distance 5 and reach 10 this is trunc(5.5) = 5; at distance 10 it is 1.
    float const penalty = std::trunc(MAX_OBSTACLE_COST - 9.0f * distance / reach);
    if (penalty > 0.0f) {
        cell.cost += static_cast<uint32_t>(std::min(penalty, MAX_OBSTACLE_COST));
    }
}

}  // namespace VeskMove2
}  // namespace VESK
