#ifndef VESK_VESKMOVE2_MOVEBEHAVIOUR_SENSINGHELPERS_H
#define VESK_VESKMOVE2_MOVEBEHAVIOUR_SENSINGHELPERS_H

#include <vesk/common/math/vec3.h>

namespace VESK {
namespace VeskMove2 {

class EntityInfo;
class EntityManager;
class InverseMotionSlice;
struct MotionSliceCell;
template <class T>
class GeomDataWhiskersInverseDirection;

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

/// A new whisker record over one whisker of `length` per cell of `entity`'s motion slice,
/// centred at the origin, for the movement mesh's main up axis, from the resource allocator;
/// null without a started library. Memory::OutOfMemoryException when there is no room.
GeomDataWhiskersInverseDirection<float>* newSliceWhiskers(EntityInfo const& entity, float length);

/// Raises the assertion "mSensorSize>= .0f" / "sensor size not set. Please do that in the
/// configuration file" for a negative whisker length `sensorSize` ("wall_dist").
void checkSensorSize(float sensorSize);

/// Whether the whiskers are to be cast again from `position`: after a cast that hit
/// something (`lastHit`) always, else once the entity is 0.9 × `sensorSize` or farther from
/// `lastPosition`, the place of the last cast.
bool castIsDue(bool lastHit, Common::Math::Vec3<float> const& position, Common::Math::Vec3<float> const& lastPosition,
               float sensorSize);

/// Casts `whiskers` from `position` over the mesh on behalf of `entity`: the record is
/// cleared, its fan moved to `position` and turned to the slice's cells as they are now,
/// and every whisker traced (EntityManager::traceWhiskers).
void castSliceWhiskers(EntityManager& entities, EntityInfo const& entity,
                       GeomDataWhiskersInverseDirection<float>& whiskers, Common::Math::Vec3<float> const& position);

}  // namespace VeskMove2
}  // namespace VESK

#endif
