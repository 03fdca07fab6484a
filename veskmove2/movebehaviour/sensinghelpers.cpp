#include "movebehaviour/sensinghelpers.h"

#include <vesk/veskmove2/entityinfo.h>
#include <vesk/veskmove2/geom/geom.h>
#include <vesk/veskmove2/inversemotionslice.h>
#include <vesk/veskmove2/typeinfo.h>

#include <algorithm>
#include <cmath>

namespace VESK {
namespace VeskMove2 {

namespace {

float radiusOf(Geom const* size) { return size == nullptr ? 0.0f : size->getRadius(); }

}  // namespace

float hardRadiusOf(EntityInfo const& entity) {
    return entity.mTypeInfo == nullptr ? 0.0f : radiusOf(entity.mTypeInfo->mHardSize);
}

float softRadiusOf(EntityInfo const& entity) {
    return entity.mTypeInfo == nullptr ? 0.0f : radiusOf(entity.mTypeInfo->mSoftSize);
}

void addObstacleCost(MotionSliceCell& cell, float distance, float reach) {
    float const penalty = std::trunc(MAX_OBSTACLE_COST - 9.0f * distance / reach);
    if (penalty > 0.0f) {
        cell.cost += static_cast<uint32_t>(std::min(penalty, MAX_OBSTACLE_COST));
    }
}

}  // namespace VeskMove2
}  // namespace VESK
