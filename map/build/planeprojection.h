#ifndef VESK_MAP_BUILD_PLANEPROJECTION_H
#define VESK_MAP_BUILD_PLANEPROJECTION_H

#include <vesk/common/geom/utility.h>
#include <vesk/common/math/vec2.h>
#include <vesk/common/math/vec3.h>

namespace VESK {
namespace Map {
namespace Build {

/// The 2D coordinates that the build's polygon stages work in: a point P becomes (P . u,
/// P . v), with u and v from Geom::Utility::GetPlaneCoordSystem of the up direction. For the
/// six main axes u x v = -up, so the projection mirrors orientation: an outline running
/// counter-clockwise seen from above runs clockwise in these coordinates.
class PlaneProjection {
public:
    explicit PlaneProjection(Common::Math::Vec3<float> const& up) {
        Common::Geom::Utility::GetPlaneCoordSystem(mU, mV, up);
    }

    Common::Math::Vec2<float> operator()(Common::Math::Vec3<float> const& p) const {
        return Common::Math::Vec2<float>(p.dot(mU), p.dot(mV));
    }

private:
    Common::Math::Vec3<float> mU;
    Common::Math::Vec3<float> mV;
};

}  // namespace Build
}  // namespace Map
}  // namespace VESK

#endif
