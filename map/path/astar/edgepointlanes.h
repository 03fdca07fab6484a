#ifndef VESK_MAP_PATH_ASTAR_EDGEPOINTLANES_H
#define VESK_MAP_PATH_ASTAR_EDGEPOINTLANES_H

#include <vesk/common/math/vec3.h>

#include <emmintrin.h>

#include <cstdint>

namespace VESK {
namespace Map {
namespace Path {
namespace AStar {

/// Four points side by side: lane i of each register is a component of point i.
struct PointLanes {
    __m128 mX;
    __m128 mY;
    __m128 mZ;
};

/// Points `first` to `first` + 3 of `numPoints` on the edge from `a` to `b`, each lane
/// formed as SubdivisionAStarMap::getPoint forms its point: t = (point + 1) / (numPoints + 1),
/// a t + b (1 - t), with the same float operations in the same order, so every lane is bit
/// for bit the scalar point. Lanes past the edge's last point hold points beyond it; the
/// caller drops them. `first` + 4 and `numPoints` + 1 must stay below 2^24 (an edge carries
/// at most 65536 points), where the counts convert to float exactly.
inline PointLanes edgePointLanes(Common::Math::Vec3<float> const& a, Common::Math::Vec3<float> const& b,
                                 uint32_t first, uint32_t numPoints) {
    __m128i index = _mm_add_epi32(_mm_set1_epi32(static_cast<int>(first + 1)), _mm_setr_epi32(0, 1, 2, 3));
    __m128 t = _mm_div_ps(_mm_cvtepi32_ps(index), _mm_set1_ps(static_cast<float>(numPoints + 1)));
    __m128 u = _mm_sub_ps(_mm_set1_ps(1.0f), t);
    return PointLanes{_mm_add_ps(_mm_mul_ps(_mm_set1_ps(a.mX), t), _mm_mul_ps(_mm_set1_ps(b.mX), u)),
                      _mm_add_ps(_mm_mul_ps(_mm_set1_ps(a.mY), t), _mm_mul_ps(_mm_set1_ps(b.mY), u)),
                      _mm_add_ps(_mm_mul_ps(_mm_set1_ps(a.mZ), t), _mm_mul_ps(_mm_set1_ps(b.mZ), u))};
}

/// The distance from each of the four points `from` to the point in the same lane of `to`,
/// formed as the scalar distance (to - from).length() forms it: the differences,
/// ((x x + y y) + z z), then the correctly rounded square root, so every lane is bit for bit
/// the scalar distance.
inline __m128 distanceLanes(PointLanes const& from, PointLanes const& to) {
    __m128 x = _mm_sub_ps(to.mX, from.mX);
    __m128 y = _mm_sub_ps(to.mY, from.mY);
    __m128 z = _mm_sub_ps(to.mZ, from.mZ);
    return _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z)));
}
/// The same from one point, `from`.
inline __m128 distanceLanes(Common::Math::Vec3<float> const& from, PointLanes const& to) {
    return distanceLanes(PointLanes{_mm_set1_ps(from.mX), _mm_set1_ps(from.mY), _mm_set1_ps(from.mZ)}, to);
}

/// The four points one per register, each as a Vec3<float> lays it out (x, y, z, then 0),
/// ready to be stored into a position with _mm_storeu_ps.
inline void transposePoints(PointLanes const& points, __m128 (&rows)[4]) {
    rows[0] = points.mX;
    rows[1] = points.mY;
    rows[2] = points.mZ;
    rows[3] = _mm_setzero_ps();
    _MM_TRANSPOSE4_PS(rows[0], rows[1], rows[2], rows[3]);
}

}  // namespace AStar
}  // namespace Path
}  // namespace Map
}  // namespace VESK

#endif
