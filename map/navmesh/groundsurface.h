#ifndef VESK_MAP_NAVMESH_GROUNDSURFACE_H
#define VESK_MAP_NAVMESH_GROUNDSURFACE_H

#include <vesk/common/math/vec2.h>
#include <vesk/common/math/vec3.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

namespace VESK {
namespace Map {
namespace GroundSurface {

/// A triangle counts as a sliver (isSliver) when its height over its longest side is below
/// this share of that side: a tenth of a millimetre on a metre, below the float steps of
/// coordinates a few kilometres from the origin.
constexpr float SLIVER_RATIO = 1e-4f;

/// Twice the signed area of the triangle a, b, c in the plane, as weigh forms it.
inline float triangleArea(Common::Math::Vec2<float> const& a, Common::Math::Vec2<float> const& b,
                          Common::Math::Vec2<float> const& c) {
    return (b - a).cross(c - a);
}

/// weigh with the triangle's triangleArea formed beforehand, for many points against one
/// triangle: the same weights, bit for bit.
inline bool weighByArea(Common::Math::Vec2<float> const& p, Common::Math::Vec2<float> const& a,
                        Common::Math::Vec2<float> const& b, Common::Math::Vec2<float> const& c, float area,
                        float (&w)[3]) {
    if (!(std::fabs(area) > 0.0f)) {
        return false;
    }
    w[0] = (b - p).cross(c - p) / area;
    w[1] = (c - p).cross(a - p) / area;
    w[2] = 1.0f - w[0] - w[1];
    return std::isfinite(w[0]) && std::isfinite(w[1]);
}

/// The weights of a point against one triangle in the plane: w[i] belongs to corner i, and
/// they sum to 1. False for a triangle without area in the plane.
inline bool weigh(Common::Math::Vec2<float> const& p, Common::Math::Vec2<float> const& a,
                  Common::Math::Vec2<float> const& b, Common::Math::Vec2<float> const& c, float (&w)[3]) {
    return weighByArea(p, a, b, c, triangleArea(a, b, c), w);
}

/// Whether a triangle whose doubled signed area in the plane is `area` and whose longest
/// side in the plane is `longestSquared` long (squared) is a sliver: its corners lie on one
/// line but for rounding, so the weights of a point on or near that line say nothing about
/// where along it the point lies. A surface whose samples lie along a border meets such
/// triangles there (three samples on one straight side).
inline bool isSliver(float area, float longestSquared) {
    return !(std::fabs(area) > SLIVER_RATIO * longestSquared);
}

/// std::fmax for the operands interpolate compares, inline: the library call costs more
/// than the comparison. NaN is passed over as std::fmax passes it over; between +0 and -0
/// either may come back, which no comparison of interpolate tells apart.
inline float largerOf(float a, float b) { return (a < b || a != a) ? b : a; }
/// std::fmin as largerOf stands for std::fmax.
inline float smallerOf(float a, float b) { return (b < a || a != a) ? b : a; }

/// The bounds of outsideBox: the least doubled area of a triangle it may rule out, as a
/// share of its longest side squared, and how far, in box sizes, its proof reaches.
constexpr float BOX_AREA_SHARE = 0.01f;
constexpr float BOX_REACH = 1024.0f;

/// The larger side of the triangle's box in the plane, or 0 where outsideBox may not rule a
/// point out by it.
inline float boxSize(Common::Math::Vec2<float> const& a, Common::Math::Vec2<float> const& b,
                     Common::Math::Vec2<float> const& c) {
    float const width = largerOf(a.mX, largerOf(b.mX, c.mX)) - smallerOf(a.mX, smallerOf(b.mX, c.mX));
    float const height = largerOf(a.mY, largerOf(b.mY, c.mY)) - smallerOf(a.mY, smallerOf(b.mY, c.mY));
    float const area = std::fabs(triangleArea(a, b, c));
    float const longestSquared =
        largerOf((b - a).lengthSquared(), largerOf((c - b).lengthSquared(), (a - c).lengthSquared()));
    float const size = largerOf(width, height);
    return area >= BOX_AREA_SHARE * longestSquared && size >= 1e-20f && size <= 1e20f ? size : 0.0f;
}

/// Whether a point lies so far from a triangle that the triangle cannot hold it, told from
/// the triangle's first corner `a` alone: interpolateInPlane then passes the triangle over
/// without weighing it. `size` is boxSize of the triangle's corners.
///
/// Why that is exact: let the point lie outside the triangle's box in the plane by d on one
/// axis (the larger of its two distances), and let s be the box's larger side. The exact
/// weights then include one below -d / (2 s): the weighted corners sum to the point, and at
/// most two weights are negative. The float weights differ from the exact ones by at most
/// about 6 u (d + s)^2 / |area| each, u = 2^-24, the third twice that, since the cross
/// products round as orientation tests do and the point's distance to each corner is at most
/// d + s. For a triangle whose doubled area is at least BOX_AREA_SHARE of its longest side
/// squared (so of s squared) that is below d / (2 s) while d / s lies between 1 / BOX_REACH
/// and BOX_REACH, by a factor of more than 6: there at least one float weight comes out
/// below 0, and the triangle holds no point. The box lies within s of the corner a on both
/// axes, so the point's larger distance m from a along an axis gives m - s <= d <= m; the
/// test asks for m above s (1 + 2 / BOX_REACH) and below s BOX_REACH. Thinner triangles,
/// and boxes too large or too small for those bounds, get the size 0 and are always
/// weighed. A point with a NaN coordinate may be ruled out or not: no triangle has weights
/// for it.
inline bool outsideBox(Common::Math::Vec2<float> const& p, Common::Math::Vec2<float> const& a, float size) {
    float const m = std::max(std::fabs(p.mX - a.mX), std::fabs(p.mY - a.mY));
    return m > size * (1.0f + 2.0f / BOX_REACH) && m < size * BOX_REACH;
}

/// The cell, of `cells` along an axis, of the coordinate `value` on a grid that starts at
/// `min` with `per` cells a unit: the same operations for a grid's makers and its readers,
/// and never falling as `value` rises (so a range of values maps onto the range of cells
/// between its ends' cells). Clamped to the grid; 0 for NaN.
inline uint32_t gridCell(float min, float per, uint32_t cells, float value) {
    float const at = (value - min) * per;
    if (!(at >= 0.0f)) {
        return 0;
    }
    return at < static_cast<float>(cells) ? std::min(static_cast<uint32_t>(at), cells - 1) : cells - 1;
}

/// The triangle interpolateInPlane takes for a point, and the point's weights against it.
struct TrianglePick {
    int64_t triangle = -1;  ///< -1: no triangle has weights
    bool isSliver = true;
    float weights[3] = {1.0f, 0.0f, 0.0f};
    float least = -FLT_MAX;  ///< the smallest of weights
};

/// The triangle of interpolateInPlane among those outsideBox does not rule out with the
/// box sizes `sizes` (all of them when `sizes` is null): the first that holds the point and
/// is no sliver, else the one the point lies least outside of, slivers last, the first
/// among equals.
template <class PlaneOf>
TrianglePick pickTriangle(Common::Math::Vec2<float> const& planePoint, uint32_t numTriangles, PlaneOf planeOf,
                          float const* sizes) {
    TrianglePick pick;
    for (uint32_t t = 0; t < numTriangles; ++t) {
        Common::Math::Vec2<float> const a = planeOf(t, 0);
        if (sizes != nullptr && outsideBox(planePoint, a, sizes[t])) {
            continue;
        }
        Common::Math::Vec2<float> const b = planeOf(t, 1);
        Common::Math::Vec2<float> const c = planeOf(t, 2);
        float const area = triangleArea(a, b, c);
        float w[3];
        if (!weighByArea(planePoint, a, b, c, area, w)) {
            continue;
        }
        float const longestSquared =
            largerOf((b - a).lengthSquared(), largerOf((c - b).lengthSquared(), (a - c).lengthSquared()));
        bool const sliver = isSliver(area, longestSquared);
        float const least = smallerOf(w[0], smallerOf(w[1], w[2]));
        bool const better = sliver == pick.isSliver ? least > pick.least : pick.isSliver;
        if (better) {
            pick.least = least;
            pick.isSliver = sliver;
            pick.triangle = t;
            pick.weights[0] = w[0];
            pick.weights[1] = w[1];
            pick.weights[2] = w[2];
            if (least >= 0.0f && !sliver) {
                break;
            }
        }
    }
    return pick;
}

/// How far past a triangle's box in the plane, in its box sizes (boxSize), a spatial index
/// over the triangles lists it. By outsideBox's bound a point d off the box (d from
/// 1 / BOX_REACH to BOX_REACH sizes) has an exact weight below -d / (2 size) and a float one
/// within a third of that, so a point farther off than LIST_MARGIN sizes gets a float weight
/// below -LIST_MARGIN / 3.
constexpr float LIST_MARGIN = 8.0f / BOX_REACH;
/// Half of -LIST_MARGIN / 3. Let a list hold every triangle whose box, widened by
/// LIST_MARGIN of its size, holds the point, every triangle of size 0, and every triangle
/// whose box the point may lie BOX_REACH / 2 of its sizes or more off (a spatial index's
/// cell, say). pickTriangle over the listed triangles alone, without sizes, then gives the
/// pick of interpolateInPlane over all of them wherever that pick is no sliver and its least
/// weight is LISTED_LEAST or more: every triangle left out has a weight below it.
constexpr float LISTED_LEAST = -1.5f / BOX_REACH;

/// The value interpolateInPlane answers with the triangle `pick` (which has one), its
/// corners' values `valueOf(t, i)`: clamped onto the triangle where the point lies outside.
template <class ValueOf>
float valueOfPick(TrianglePick pick, ValueOf valueOf) {
    uint32_t const t = static_cast<uint32_t>(pick.triangle);
    if (pick.least < 0.0f) {
        float sum = 0.0f;
        for (float& w : pick.weights) {
            w = w > 0.0f ? w : 0.0f;
            sum += w;
        }
        for (float& w : pick.weights) {
            w /= sum;
        }
    }
    float const a = valueOf(t, 0);
    float const b = valueOf(t, 1);
    float const c = valueOf(t, 2);
    // Weighted from the first corner, so that a triangle of equal values answers that value
    // exactly.
    return a + pick.weights[1] * (b - a) + pick.weights[2] * (c - a);
}

/// interpolate over triangles whose corners' plane coordinates `planeOf(t, i)` and values
/// `valueOf(t, i)` give: for a caller that holds the plane coordinates of shared corners
/// formed once, as interpolate forms them, and so gets the same value, bit for bit.
/// `sizes`, when not null, holds boxSize of each triangle's plane corners: then triangles
/// far from the point are passed over unweighed, with the same answer.
template <class PlaneOf, class ValueOf>
float interpolateInPlane(Common::Math::Vec2<float> const& planePoint, uint32_t numTriangles, PlaneOf planeOf,
                         ValueOf valueOf, float const* sizes = nullptr) {
    // A triangle its box rules out has a weight below -(5 / 6) / (2 BOX_REACH) (see
    // outsideBox), so it neither holds the point nor beats a triangle without sliver that
    // the point lies less outside of; only where the pick among the others is no better
    // than that do all triangles have to be weighed.
    TrianglePick pick = pickTriangle(planePoint, numTriangles, planeOf, sizes);
    if (sizes != nullptr && (pick.triangle < 0 || pick.isSliver || !(pick.least >= -0.25f / BOX_REACH))) {
        pick = pickTriangle(planePoint, numTriangles, planeOf, static_cast<float const*>(nullptr));
    }
    if (pick.triangle < 0) {
        return numTriangles == 0 ? 0.0f : valueOf(0, 0);
    }
    return valueOfPick(pick, valueOf);
}

/// The value of the ground over `planePoint` on a surface of `numTriangles` triangles whose
/// corners `cornerOf(t, i)` gives (i = 0, 1, 2), as `value(corner)` interpolated linearly
/// over the triangle that holds the point. Where none holds it (a point just outside, or
/// one on a sliver that rounding misses) the triangle it lies least outside of, with the
/// point clamped to that triangle: the weights below 0 become 0 and the rest are scaled to
/// sum 1. So the answer never leaves the range of the corners' values. Along an edge the
/// value depends on the edge's two corners alone, which keeps two surfaces that share an
/// edge continuous there. Slivers (isSliver) answer only where no other triangle has
/// weights: a point on a sliver's line, which is a side of its neighbours too, takes the
/// value of the neighbour that holds it or lies least outside of it, not a value the
/// sliver's rounding picks anywhere along its length. The first corner's value for a
/// surface whose triangles all lack area. Allocates nothing.
template <class CornerOf, class Value>
float interpolate(Common::Math::Vec2<float> const& planePoint, uint32_t numTriangles, CornerOf cornerOf,
                  Common::Math::Vec3<float> const& xAxis, Common::Math::Vec3<float> const& yAxis, Value value) {
    return interpolateInPlane(
        planePoint, numTriangles,
        [&](uint32_t t, uint32_t i) {
            Common::Math::Vec3<float> const& p = cornerOf(t, i);
            return Common::Math::Vec2<float>(xAxis.dot(p), yAxis.dot(p));
        },
        [&](uint32_t t, uint32_t i) { return value(cornerOf(t, i)); });
}

/// The distance along `direction` (unit length) from `start` to triangle (a, b, c) in space,
/// when the line meets it at a distance within [0, reach]; -1 otherwise, and for a line
/// parallel to the triangle or a triangle without area.
inline float intersectTriangle(Common::Math::Vec3<float> const& start, Common::Math::Vec3<float> const& direction,
                               float reach, Common::Math::Vec3<float> const& a, Common::Math::Vec3<float> const& b,
                               Common::Math::Vec3<float> const& c) {
    Common::Math::Vec3<float> const ab = b - a;
    Common::Math::Vec3<float> const ac = c - a;
    Common::Math::Vec3<float> const p = direction.cross(ac);
    float const det = ab.dot(p);
    if (!(std::fabs(det) > 1e-12f)) {
        return -1.0f;
    }
    Common::Math::Vec3<float> const s = start - a;
    float const u = s.dot(p) / det;
    if (!(u >= 0.0f && u <= 1.0f)) {
        return -1.0f;
    }
    Common::Math::Vec3<float> const q = s.cross(ab);
    float const v = direction.dot(q) / det;
    if (!(v >= 0.0f && u + v <= 1.0f)) {
        return -1.0f;
    }
    float const distance = ac.dot(q) / det;
    return distance >= 0.0f && distance <= reach ? distance : -1.0f;
}

}  // namespace GroundSurface
}  // namespace Map
}  // namespace VESK

#endif
