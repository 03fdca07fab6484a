#include <vesk/common/debug/assert.h>
#include <vesk/common/geom/intersect.h>

#include <cmath>

namespace VESK {
namespace Common {
namespace Geom {
namespace Intersect {

using Math::Vec2;
using Math::Vec3;

namespace {

// Below EPSILON in magnitude a cross product of two directions counts as parallel; the
// ray's segment range is widened by it.
template <class T>
struct Tolerance;
template <>
struct Tolerance<float> {
    static constexpr float EPSILON = 0.0001f;
    static constexpr char const* ZERO_DIRECTION = "!(dir.mX == 0.0f && dir.mY == 0.0f)";
};
template <>
struct Tolerance<double> {
    static constexpr double EPSILON = 0.0001;
    static constexpr char const* ZERO_DIRECTION = "!(dir.mX == 0.0 && dir.mY == 0.0)";
};

// Where the lines p + s * r and q + u * d cross: the parameters s and u (out); false, with
// nothing written, when r and d are parallel or one of them is degenerate.
template <class T>
bool crossingParameters(T& s, T& u, Vec2<T> const& p, Vec2<T> const& r, Vec2<T> const& q, Vec2<T> const& d) {
    T const epsilon = Tolerance<T>::EPSILON;
    T const denominator = r.cross(d);
    if (denominator > -epsilon && denominator < epsilon) {
        return false;
    }
    Vec2<T> const w = p - q;
    s = d.cross(w) / denominator;
    u = r.cross(w) / denominator;
    return true;
}

template <class T>
bool lineRay(T& t, Vec2<T> const& origin, Vec2<T> const& dir, Vec2<T> const& start, Vec2<T> const& end) {
    VESK_ASSERT_COND(!(dir.mX == T(0) && dir.mY == T(0)), Tolerance<T>::ZERO_DIRECTION,
                     "direction is of length zero");
    T u;  // parameter along the segment
    if (!crossingParameters(t, u, origin, dir, start, end - start)) {
        return false;
    }
    T const epsilon = Tolerance<T>::EPSILON;
    return t >= T(0) && u >= -epsilon && u <= T(1) + epsilon;
}

template <class T>
inline T min3(T a, T b, T c) {
    T m = a < b ? a : b;
    return m < c ? m : c;
}
template <class T>
inline T max3(T a, T b, T c) {
    T m = a > b ? a : b;
    return m > c ? m : c;
}

// Separated along the axis (0, a, b), (a, 0, b) or (a, b, 0) (the zero at index Zero) when
// the triangle's projection lies strictly beyond the cube's. The zero component's products
// are left out: with finite corners they are signed zeros, which change neither a sum's
// value nor any comparison below, so the answer is that of the full dot products.
template <int Zero, class T>
inline T projectOnto(T a, T b, Vec3<T> const& v) {
    return Zero == 0 ? a * v.mY + b * v.mZ : Zero == 1 ? a * v.mX + b * v.mZ : a * v.mX + b * v.mY;
}

template <int Zero, class T>
inline bool separatedAlong(T a, T b, Vec3<T> const& v0, Vec3<T> const& v1, Vec3<T> const& v2, T half) {
    T const p0 = projectOnto<Zero>(a, b, v0);
    T const p1 = projectOnto<Zero>(a, b, v1);
    T const p2 = projectOnto<Zero>(a, b, v2);
    T const radius = half * (std::fabs(a) + std::fabs(b));
    return min3(p0, p1, p2) > radius || max3(p0, p1, p2) < -radius;
}

template <class T>
bool triangleCube(Vec3<T> const& p0, Vec3<T> const& p1, Vec3<T> const& p2, Vec3<T> const& center, T edgeLength) {
    T const half = edgeLength / T(2);
    Vec3<T> const v0 = p0 - center;
    Vec3<T> const v1 = p1 - center;
    Vec3<T> const v2 = p2 - center;

    // The cube's own axes first: cheapest, and they reject most far-away triangles.
    if (min3(v0.mX, v1.mX, v2.mX) > half || max3(v0.mX, v1.mX, v2.mX) < -half) {
        return false;
    }
    if (min3(v0.mY, v1.mY, v2.mY) > half || max3(v0.mY, v1.mY, v2.mY) < -half) {
        return false;
    }
    if (min3(v0.mZ, v1.mZ, v2.mZ) > half || max3(v0.mZ, v1.mZ, v2.mZ) < -half) {
        return false;
    }

    // The nine axes: each coordinate axis crossed with each triangle edge.
    Vec3<T> const edges[3] = {v1 - v0, v2 - v1, v0 - v2};
    for (Vec3<T> const& e : edges) {
        if (separatedAlong<0>(-e.mZ, e.mY, v0, v1, v2, half) || separatedAlong<1>(e.mZ, -e.mX, v0, v1, v2, half) ||
            separatedAlong<2>(-e.mY, e.mX, v0, v1, v2, half)) {
            return false;
        }
    }

    // The triangle's plane against the cube's corners nearest and farthest along its normal.
    Vec3<T> const normal = edges[0].cross(edges[1]);
    T const n[3] = {normal.mX, normal.mY, normal.mZ};
    T const v[3] = {v0.mX, v0.mY, v0.mZ};
    T nearCorner[3];
    T farCorner[3];
    for (int q = 0; q < 3; ++q) {
        if (n[q] > T(0)) {
            nearCorner[q] = -half - v[q];
            farCorner[q] = half - v[q];
        } else {
            nearCorner[q] = half - v[q];
            farCorner[q] = -half - v[q];
        }
    }
    if (normal.dot(Vec3<T>(nearCorner[0], nearCorner[1], nearCorner[2])) > T(0)) {
        return false;
    }
    return normal.dot(Vec3<T>(farCorner[0], farCorner[1], farCorner[2])) >= T(0);
}

}  // namespace

bool AABBCircleIntersect(AABB2D<float> const& box, Vec2<float> const& center, float radius) {
    float const hx = (box.mMax.mX - box.mMin.mX) / 2.0f;
    float const dx = std::fabs(center.mX - box.mMin.mX - hx);
    if (dx > hx + radius) {
        return false;
    }
    float const hy = (box.mMax.mY - box.mMin.mY) / 2.0f;
    float const dy = std::fabs(center.mY - box.mMin.mY - hy);
    if (dy > hy + radius) {
        return false;
    }
    if (dx <= hx || dy <= hy) {
        return true;
    }
    float const cx = dx - hx;
    float const cy = dy - hy;
    return radius >= std::sqrt(cx * cx + cy * cy);  // the corner region
}

bool LineLine(Vec2<float> const& a1, Vec2<float> const& a2, Vec2<float> const& b1, Vec2<float> const& b2) {
    float ta = 0.0f;
    float tb = 0.0f;
    return LineLine(ta, tb, a1, a2, b1, b2);
}

bool LineLine(float& ta, float& tb, Vec2<float> const& a1, Vec2<float> const& a2, Vec2<float> const& b1,
              Vec2<float> const& b2) {
    if (!crossingParameters(ta, tb, a1, a2 - a1, b1, b2 - b1)) {
        return false;
    }
    return ta >= 0.0f && ta <= 1.0f && tb >= 0.0f && tb <= 1.0f;
}

bool LineRay(float& t, Vec2<float> const& origin, Vec2<float> const& direction, Vec2<float> const& start,
             Vec2<float> const& end) {
    return lineRay(t, origin, direction, start, end);
}

bool LineRay(double& t, Vec2<double> const& origin, Vec2<double> const& direction, Vec2<double> const& start,
             Vec2<double> const& end) {
    return lineRay(t, origin, direction, start, end);
}

bool TriangleCube(Vec3<float> const& p0, Vec3<float> const& p1, Vec3<float> const& p2, Vec3<float> const& center,
                  float edgeLength) {
    return triangleCube(p0, p1, p2, center, edgeLength);
}

bool TriangleCube(Vec3<double> const& p0, Vec3<double> const& p1, Vec3<double> const& p2,
                  Vec3<double> const& center, double edgeLength) {
    return triangleCube(p0, p1, p2, center, edgeLength);
}

}  // namespace Intersect
}  // namespace Geom
}  // namespace Common
}  // namespace VESK
