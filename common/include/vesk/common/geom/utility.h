#ifndef VESK_COMMON_GEOM_UTILITY_H
#define VESK_COMMON_GEOM_UTILITY_H

#include <vesk/common/api.h>
#include <vesk/common/container/vector.h>
#include <vesk/common/geom/indexedtriangle.h>
#include <vesk/common/math/vec2.h>
#include <vesk/common/math/vec3.h>

#include <cmath>
#include <cstdint>

namespace VESK {
namespace Common {
namespace Geom {

/// Point, line, plane and mesh helpers. Pure functions of their arguments: no state, no
/// locks, any thread. Lengths are in the caller's units; a "segment" includes its ends.
namespace Utility {

/// Whether `p` lies within `epsilon` of the segment a-b: its distance from the line
/// through a and b is at most epsilon, and its parameter along a -> b lies within the
/// segment extended by epsilon at both ends. For a degenerate segment (a == b): whether p
/// lies within epsilon of a.
VESKCOMMON_API bool IsPointOnLine2D(Math::Vec2<float> const& a, Math::Vec2<float> const& b,
                                    Math::Vec2<float> const& p, float epsilon);

/// IsPointOnLine2D against one segment for many points: the segment's direction and length
/// are taken once, and every answer is the one IsPointOnLine2D(a, b, p, epsilon) gives, to
/// the bit. A value type, inline for hot loops; no state beyond the segment.
class PointOnLine2DTest {
public:
    PointOnLine2DTest() : mLengthSquared(0.0f), mLength(0.0f) {}
    /// The segment from `a` to `b` (in, the caller's units).
    PointOnLine2DTest(Math::Vec2<float> const& a, Math::Vec2<float> const& b)
        : mA(a), mD(b - a), mLengthSquared(mD.lengthSquared()), mLength(std::sqrt(mLengthSquared)) {}

    /// Whether `p` (in) lies within `epsilon` (in, >= 0) of the segment.
    bool contains(Math::Vec2<float> const& p, float epsilon) const {
        if (mLengthSquared == 0.0f) {
            return (p - mA).length() <= epsilon;
        }
        float distance = std::fabs(mD.mX * (mA.mY - p.mY) - mD.mY * (mA.mX - p.mX)) / mLength;
        if (distance > epsilon) {
            return false;
        }
        float s = mD.dot(p - mA) / mLengthSquared;
        float e = epsilon / mLength;
        return s >= -e && s <= 1.0f + e;
    }

private:
    Math::Vec2<float> mA;
    Math::Vec2<float> mD;  ///< b - a
    float mLengthSquared;
    float mLength;
};

/// The distance from `p` to the segment a-b: to the line while p projects inside the
/// segment, else to the nearer end (to b for a degenerate segment, which is a as well).
VESKCOMMON_API float DistancePointToLine2D(Math::Vec2<float> const& a, Math::Vec2<float> const& b,
                                           Math::Vec2<float> const& p);

/// Two unit vectors `u` and `v` (out) spanning the plane with the normal `n`, with
/// v = n x e normalised, e the unit axis after n's largest component (x -> y -> z -> x;
/// ties go to x before y, z only when strictly largest), and u = n x v normalised.
/// n = (0, 0, 1) gives u = (-1, 0, 0), v = (0, 1, 0). A zero n raises the assertion
/// "maxVal > 0" and yields zero vectors.
VESKCOMMON_API void GetPlaneCoordSystem(Math::Vec3<float>& u, Math::Vec3<float>& v, Math::Vec3<float> const& n);

/// Intersects the ray origin + s * direction (s >= 0) with the plane through `planePoint`
/// with normal `planeNormal`. `t` is in-out: on entry the largest s accepted, on success
/// the s of the hit. False, with t unchanged, when the ray is parallel to the plane
/// (|normal . direction| < 0.0001), the hit lies behind the origin or beyond t.
VESKCOMMON_API bool IntersectRayPlane(float& t, Math::Vec3<float> const& origin, Math::Vec3<float> const& direction,
                                      Math::Vec3<float> const& planePoint, Math::Vec3<float> const& planeNormal);

/// Fills `normals` (out, resized to the vertex count) with one unit normal per vertex:
/// the normalised sum of the unit normals ((p1 - p0) x (p2 - p0)) of the triangles using
/// it; a vertex of no triangle gets the zero vector. A triangle with an index beyond the
/// vertex array raises an assertion and is left out.
VESKCOMMON_API void ComputeMeshNormals(Container::Vector<Math::Vec3<float>>& normals,
                                       Container::Vector<Math::Vec3<float>> const& vertices,
                                       Container::Vector<IndexedTriangle> const& triangles);

/// Triangulates the polygon whose corners are vertices[polygon[0]], vertices[polygon[1]],
/// ... (in order) with the smallest total triangle perimeter, and appends three entries of
/// `polygon` per triangle to `out` (n - 2 triangles for n corners). Among equally good
/// splits the earliest corner wins. Time grows with n^3 and memory with 8 n^2 bytes: meant
/// for the faces of geometry files. Fewer than three corners raise the assertion "polygon
/// needs at least three vertices for triangulation"; a corner index beyond the vertex
/// array, or tables too large to allocate, raise an assertion; nothing is appended then.
/// For the kit's own use (the VRML mesh generator).
VESKCOMMON_API void triangulatePolygon(Container::Vector<Math::Vec3<float>> const& vertices,
                                       Container::Vector<uint32_t> const& polygon, Container::Vector<uint32_t>& out);

}  // namespace Utility
}  // namespace Geom
}  // namespace Common
}  // namespace VESK

#endif
