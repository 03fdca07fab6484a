#include "movebehaviour/sensinghelpers.h"

#include <vesk/common/debug/assert.h>
#include <vesk/veskmove2/entityinfo.h>
#include <vesk/veskmove2/entitymanager.h>
#include <vesk/veskmove2/geom/geom.h>
#include <vesk/veskmove2/geom/geomdatawhiskersinversedirection.h>
#include <vesk/veskmove2/geom/geomwhiskersinversedirection.h>
#include <vesk/veskmove2/inversemotionslice.h>
#include <vesk/veskmove2/typeinfo.h>
#include <vesk/veskmove2/upaxis.h>

#include <algorithm>
#include <cmath>

#include "libraryresources.h"

namespace VESK {
namespace VeskMove2 {

namespace {

// The share of the whisker length an entity moves, after a cast that hit nothing, before
// it casts again, squared (0.9²).
constexpr float RECAST_DISTANCE_SQUARED = 0.81f;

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

GeomDataWhiskersInverseDirection<float>* newSliceWhiskers(EntityInfo const& entity, float length) {
    return newFromResources<GeomDataWhiskersInverseDirection<float>>(Common::Math::Vec3<float>(), length,
                                                                     entity.mMotionSlice, getMovementUpAxis());
}

void checkSensorSize(float sensorSize) {
    VESK_ASSERT_COND(sensorSize >= 0.0f, "mSensorSize>= .0f",
                     "sensor size not set. Please do that in the configuration file");
}

bool castIsDue(bool lastHit, Common::Math::Vec3<float> const& position, Common::Math::Vec3<float> const& lastPosition,
               float sensorSize) {
    return lastHit || (position - lastPosition).lengthSquared() >= RECAST_DISTANCE_SQUARED * sensorSize * sensorSize;
}

void castSliceWhiskers(EntityManager& entities, EntityInfo const& entity,
                       GeomDataWhiskersInverseDirection<float>& whiskers, Common::Math::Vec3<float> const& position) {
    whiskers.clear();
    GeomWhiskersInverseDirection* fan = static_cast<GeomWhiskersInverseDirection*>(whiskers.getGeom());
    fan->setCenter(position);
    fan->update();
    entities.traceWhiskers(entity.mEntityID, &whiskers);
}

}  // namespace VeskMove2
}  // namespace VESK
