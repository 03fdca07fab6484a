/*
 * Converts between 3D points and the plane left when one axis (0, 1 or 2 for x, y, z) is taken
 * out, and measures angles in that plane. dropUpAxis and liftToUpAxis keep the other two
 * components in the same order, so lifting a dropped point with its old height gives the point
 * back. The conversions take the axis as a parameter; they do not read the shared atomic value
 * that publishMovementUpAxis stores.
 */
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/veskmove2/upaxis.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace VESK {
namespace VeskMove2 {

using Common::Math::Vec2;
using Common::Math::Vec3;

namespace {

// Relaxed is enough: the value is one byte on its own, published by the core between frames.
std::atomic<unsigned char> gMovementUpAxis(DEFAULT_MOVEMENT_UP_AXIS);

}  // namespace

unsigned char getMainUpAxis(Vec3<float> const& up) {
    return static_cast<unsigned char>(Map::NavMeshContainer::getMainAxisOf(up));
}

Vec2<float> dropUpAxis(Vec3<float> const& point, unsigned char axis) {
    switch (axis) {
        case 0:
            return Vec2<float>(point.mY, point.mZ);
        case 1:
            return Vec2<float>(point.mX, point.mZ);
        case 2:
            return Vec2<float>(point.mX, point.mY);
        default:
            return Vec2<float>();
    }
}

Vec3<float> liftToUpAxis(Vec2<float> const& horizontal, unsigned char axis, float height) {
    switch (axis) {
        case 0:
            return Vec3<float>(height, horizontal.mX, horizontal.mY);
        case 1:
            return Vec3<float>(horizontal.mX, height, horizontal.mY);
        case 2:
            return Vec3<float>(horizontal.mX, horizontal.mY, height);
        default:
            return Vec3<float>();
    }
}

// acos covers only 0 to pi, so the sign of mY picks the half: (0, -1) gives acos(0) = pi/2,
// returned as -pi/2.
float getPlaneAngle(Vec2<float> const& horizontal) {
    Vec2<float> direction = horizontal;
    direction.normalize();
    // Without this test a NaN in mX would be clamped to -1 below and come out as an angle of pi.
    if (std::isnan(direction.mX) || std::isnan(direction.mY)) {
        direction = Vec2<float>();
    }
    // Rounding can leave a normalised component just beyond 1.
    float const angle = std::acos(std::min(1.0f, std::max(-1.0f, direction.mX)));
    return direction.mY < 0.0f ? -angle : angle;
}

float getDirectionAngle(Vec3<float> const& direction, unsigned char axis) {
    return getPlaneAngle(dropUpAxis(direction, axis));
}

unsigned char getMovementUpAxis() { return gMovementUpAxis.load(std::memory_order_relaxed); }

void publishMovementUpAxis(unsigned char axis) { gMovementUpAxis.store(axis, std::memory_order_relaxed); }

}  // namespace VeskMove2
}  // namespace VESK
