/*
 * Looks up the radius of an entity type's hard or soft size, giving 0 at each missing step, so
 * callers need not check for a type or shape first.
 */
#include "entityradius.h"

#include <vesk/veskmove2/entityinfo.h>
#include <vesk/veskmove2/geom/geom.h>
#include <vesk/veskmove2/typeinfo.h>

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

}  // namespace VeskMove2
}  // namespace VESK
