#ifndef VESK_COMMON_GEOM_INTERSECT_H
#define VESK_COMMON_GEOM_INTERSECT_H

#include <vesk/common/api.h>
#include <vesk/common/geom/aabb2d.h>
#include <vesk/common/math/vec2.h>
#include <vesk/common/math/vec3.h>

namespace VESK {
namespace Common {
namespace Geom {

/// Overlap and crossing tests. Pure functions of their arguments: no state, no locks, any
/// thread. Touching counts as overlapping everywhere; the fixed tolerances are noted.
namespace Intersect {

/// Whether the circle of `radius` around `center` overlaps `box` (touching included).
VESKCOMMON_API bool AABBCircleIntersect(AABB2D<float> const& box, Math::Vec2<float> const& center, float radius);

/// Whether the segments a1-a2 and b1-b2 cross or touch. Parallel or degenerate segments
/// (|(a2 - a1) x (b2 - b1)| < 0.0001) never do.
VESKCOMMON_API bool LineLine(Math::Vec2<float> const& a1, Math::Vec2<float> const& a2,
                             Math::Vec2<float> const& b1, Math::Vec2<float> const& b2);
/// As above; also gives the crossing's parameters along a1 -> a2 (`ta`, out) and along
/// b1 -> b2 (`tb`, out), written whenever the segments are not parallel, also when they
/// miss each other.
VESKCOMMON_API bool LineLine(float& ta, float& tb, Math::Vec2<float> const& a1, Math::Vec2<float> const& a2,
                             Math::Vec2<float> const& b1, Math::Vec2<float> const& b2);

/// Whether the ray origin + t * direction (t >= 0) hits the segment start-end, whose
/// parameter range is widened by 0.0001 at both ends. `t` (out) receives the ray parameter
/// of the crossing with the segment's line whenever the two are not parallel
/// (|direction x (end - start)| >= 0.0001); with a unit direction it is a distance. A zero
/// direction raises an assertion ("direction is of length zero") and then misses.
VESKCOMMON_API bool LineRay(float& t, Math::Vec2<float> const& origin, Math::Vec2<float> const& direction,
                            Math::Vec2<float> const& start, Math::Vec2<float> const& end);
VESKCOMMON_API bool LineRay(double& t, Math::Vec2<double> const& origin, Math::Vec2<double> const& direction,
                            Math::Vec2<double> const& start, Math::Vec2<double> const& end);

/// Whether the triangle p0 p1 p2 overlaps the axis-aligned cube with the given centre and
/// edge length (separating-axis test; touching counts as overlap).
VESKCOMMON_API bool TriangleCube(Math::Vec3<float> const& p0, Math::Vec3<float> const& p1,
                                 Math::Vec3<float> const& p2, Math::Vec3<float> const& center, float edgeLength);
VESKCOMMON_API bool TriangleCube(Math::Vec3<double> const& p0, Math::Vec3<double> const& p1,
                                 Math::Vec3<double> const& p2, Math::Vec3<double> const& center,
                                 double edgeLength);

}  // namespace Intersect
}  // namespace Geom
}  // namespace Common
}  // namespace VESK

#endif
