#include "movebehaviour/makeway.h"

#include <vesk/veskmove2/entityinfo.h>
#include <vesk/veskmove2/entitymanager.h>
#include <vesk/veskmove2/inversemotionslice.h>
#include <vesk/veskmove2/movecommand.h>

#include <algorithm>

#include "entityradius.h"

namespace VESK {
namespace VeskMove2 {

using Common::Math::Vec2;
using Common::Math::Vec3;

namespace {

// Below this length a direction or a distance counts as none.
constexpr float NEGLIGIBLE = 0.0001f;

// How open `slice` is toward `direction`: a blocked cell is the least open.
float openness(InverseMotionSlice const& slice, Vec2<float> const& direction) {
    MotionSliceCell const& cell = slice.mSlices[slice.getSliceIndex(direction)];
    return cell.blocked ? -1.0e9f : -static_cast<float>(cell.cost);
}

}  // namespace

bool wayOutOfTargetsWay(EntityManager& entities, unsigned char upAxis, EntityInfo const& self,
                        EntityInfo const& target, float followDistance, bool makingWay,
                        InverseMotionSlice const& slice, Vec2<float>& away) {
    if (target.mCurrentCommand == nullptr) {
        return false;
    }
    Vec3<float> targetPosition;
    Vec2<float> heading;
    if (!entities.getEntityPositionAndDirection(target.mEntityID, targetPosition, heading)) {
        return false;
    }
    Vec2<float> way = target.mVelocity;
    bool const standing = way.length() < MAKE_WAY_MOVING_SPEED;
    if (standing) {
        way = heading;
    }
    if (way.normalize() < NEGLIGIBLE) {
        return false;
    }
    Vec2<float> offset =
        EntityManager::dropUpAxis(entities.getEntityGroundPosition(self.mEntityID) - targetPosition, upAxis);
    float const hardRadii = hardRadiusOf(self) + hardRadiusOf(target);
    float const apart = offset.length();
    if (standing && apart < hardRadii + MAKE_WAY_MARGIN) {
        // Pressed against a target that has a command but stands: whichever way it wants to
        // go, the follower may be what holds it; it steps off, away from it.
        if (apart < NEGLIGIBLE) {
            offset = Vec2<float>(-way.mY, way.mX);
        }
        away = offset;
        away.normalize();
        return true;
    }
    float const ahead = offset.dot(way);
    if (ahead < -0.5f * hardRadii || ahead > std::max(followDistance, 0.0f) + hardRadii + MAKE_WAY_REACH) {
        return false;
    }
    Vec2<float> side = offset - way * ahead;
    float const besides = side.normalize();
    float corridor = std::max(softRadiusOf(self) + softRadiusOf(target), hardRadii + MAKE_WAY_MARGIN);
    if (makingWay) {
        corridor += MAKE_WAY_MARGIN;
    }
    if (besides >= corridor) {
        return false;
    }
    if (besides < NEGLIGIBLE) {
        Vec2<float> const left(-way.mY, way.mX);
        side = openness(slice, left) >= openness(slice, -left) ? left : -left;
    }
    away = side + way * MAKE_WAY_AHEAD;
    away.normalize();
    return true;
}

}  // namespace VeskMove2
}  // namespace VESK
