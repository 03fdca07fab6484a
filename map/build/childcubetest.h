#ifndef VESK_MAP_BUILD_CHILDCUBETEST_H
#define VESK_MAP_BUILD_CHILDCUBETEST_H

#include <vesk/common/math/vec3.h>

#include <cstdint>

#include <emmintrin.h>

namespace VESK {
namespace Map {
namespace Build {

/// Common::Geom::Intersect::TriangleCube of one triangle against the eight children of an
/// octree node, with the same answers bit for bit, for children whose box the triangle's
/// box already overlaps (the caller has made the test's first three axes).
///
/// A child's centre takes one of two values per axis, so every difference of a corner and a
/// centre, and every edge component, is one of two values per axis: they are formed once per
/// triangle. The nine edge axes fall into three families by the coordinate axis they are
/// crossed with, and each family depends on the other two axes only: its answers for the
/// four pairs of halves (each serving two children) are formed together, in the four lanes
/// of SSE2 registers, when a child first asks. Every value is formed with the same
/// operations, on the same operands, as TriangleCube forms it.
///
/// A value on the stack of the thread that tests; it keeps pointers to nothing.
class ChildCubeTest {
public:
    /// `corners` (in, three) the triangle; `sideX`, `sideY`, `sideZ` (in, two each) the
    /// children's centre coordinates on each axis, lower half first; `half` half the edge
    /// length of the cube tested (edge / 2.0f, as TriangleCube forms it).
    ChildCubeTest(Common::Math::Vec3<float> const* corners, float const sideX[2], float const sideY[2],
                  float const sideZ[2], float half)
        : mHalf(half), mKnown(0), mSeparated{0, 0, 0} {
        float const p[3][3] = {{corners[0].mX, corners[1].mX, corners[2].mX},
                               {corners[0].mY, corners[1].mY, corners[2].mY},
                               {corners[0].mZ, corners[1].mZ, corners[2].mZ}};
        float const* const sides[3] = {sideX, sideY, sideZ};
        for (int axis = 0; axis < 3; ++axis) {
            for (int h = 0; h < 2; ++h) {
                float* v = mV[axis][h];
                float* e = mE[axis][h];
                for (int k = 0; k < 3; ++k) {
                    v[k] = p[axis][k] - sides[axis][h];
                }
                e[0] = v[1] - v[0];
                e[1] = v[2] - v[1];
                e[2] = v[0] - v[2];
            }
        }
    }

    /// Whether the triangle overlaps the child whose centre is (sideX[hx], sideY[hy],
    /// sideZ[hz]) (each 0 or 1).
    bool touches(int hx, int hy, int hz) {
        if (separated<0>(hy, hz) || separated<1>(hx, hz) || separated<2>(hx, hy)) {
            return false;
        }
        // The triangle's plane against the cube's corners nearest and farthest along its
        // normal, the normal being the first edge crossed with the second.
        float const* ex = mE[0][hx];
        float const* ey = mE[1][hy];
        float const* ez = mE[2][hz];
        float const n[3] = {ey[0] * ez[1] - ez[0] * ey[1], ez[0] * ex[1] - ex[0] * ez[1],
                            ex[0] * ey[1] - ey[0] * ex[1]};
        float const v[3] = {mV[0][hx][0], mV[1][hy][0], mV[2][hz][0]};
        float nearCorner[3];
        float farCorner[3];
        for (int q = 0; q < 3; ++q) {
            if (n[q] > 0.0f) {
                nearCorner[q] = -mHalf - v[q];
                farCorner[q] = mHalf - v[q];
            } else {
                nearCorner[q] = mHalf - v[q];
                farCorner[q] = -mHalf - v[q];
            }
        }
        if (n[0] * nearCorner[0] + n[1] * nearCorner[1] + n[2] * nearCorner[2] > 0.0f) {
            return false;
        }
        return n[0] * farCorner[0] + n[1] * farCorner[1] + n[2] * farCorner[2] >= 0.0f;
    }

private:
    // Whether one of the three edges crossed with coordinate axis Zero separates the
    // triangle from a child in halves `hu` and `hw` of the other two axes (in ascending
    // order). A family's four pairs of halves are answered together, when a child first asks.
    template <int Zero>
    bool separated(int hu, int hw) {
        if ((mKnown & (1u << Zero)) == 0) {
            mSeparated[Zero] = static_cast<uint8_t>(separations<Zero>());
            mKnown = static_cast<uint8_t>(mKnown | (1u << Zero));
        }
        return (mSeparated[Zero] >> (hu * 2 + hw) & 1u) != 0;
    }

    // Lane hu * 2 + hw of the result's mask: separated in those halves. The axis of edge e is
    // (0, -e.z, e.y), (e.z, 0, -e.x) or (-e.y, e.x, 0); its zero component's products are left
    // out, as TriangleCube leaves them out. Each lane makes the scalar test's operations in
    // its order: sign flips and absolute values are exact, and minps and maxps pick as the
    // scalar a < b ? a : b and a > b ? a : b do.
    template <int Zero>
    unsigned separations() const {
        constexpr int U = Zero == 0 ? 1 : 0;
        constexpr int W = Zero == 2 ? 1 : 2;
        __m128 const sign = _mm_set1_ps(-0.0f);
        __m128 const half = _mm_set1_ps(mHalf);
        __m128 vu[3];
        __m128 vw[3];
        for (int k = 0; k < 3; ++k) {
            vu[k] = byFirst(mV[U][0][k], mV[U][1][k]);
            vw[k] = bySecond(mV[W][0][k], mV[W][1][k]);
        }
        __m128 found = _mm_setzero_ps();
        for (int k = 0; k < 3; ++k) {
            __m128 const eu = byFirst(mE[U][0][k], mE[U][1][k]);
            __m128 const ew = bySecond(mE[W][0][k], mE[W][1][k]);
            __m128 const a = Zero == 1 ? ew : _mm_xor_ps(ew, sign);
            __m128 const b = Zero == 1 ? _mm_xor_ps(eu, sign) : eu;
            __m128 const p0 = _mm_add_ps(_mm_mul_ps(a, vu[0]), _mm_mul_ps(b, vw[0]));
            __m128 const p1 = _mm_add_ps(_mm_mul_ps(a, vu[1]), _mm_mul_ps(b, vw[1]));
            __m128 const p2 = _mm_add_ps(_mm_mul_ps(a, vu[2]), _mm_mul_ps(b, vw[2]));
            __m128 const radius = _mm_mul_ps(half, _mm_add_ps(_mm_andnot_ps(sign, a), _mm_andnot_ps(sign, b)));
            __m128 const low = _mm_min_ps(_mm_min_ps(p0, p1), p2);
            __m128 const high = _mm_max_ps(_mm_max_ps(p0, p1), p2);
            found = _mm_or_ps(found, _mm_or_ps(_mm_cmpgt_ps(low, radius),
                                               _mm_cmplt_ps(high, _mm_xor_ps(radius, sign))));
        }
        return static_cast<unsigned>(_mm_movemask_ps(found));
    }

    // Lanes (lower, lower, upper, upper): the value of the first axis of a pair of halves.
    static __m128 byFirst(float lower, float upper) { return _mm_set_ps(upper, upper, lower, lower); }
    // Lanes (lower, upper, lower, upper): the value of the second axis.
    static __m128 bySecond(float lower, float upper) { return _mm_set_ps(upper, lower, upper, lower); }

    float mHalf;
    float mV[3][2][3];  ///< [axis][half][corner]: the corner's coordinate minus the centre's
    float mE[3][2][3];  ///< [axis][half][edge]: edge k runs from corner k to corner k + 1
    uint8_t mKnown;         ///< bit Zero: the family's answers below are formed
    uint8_t mSeparated[3];  ///< per family, bit hu * 2 + hw: separated in those halves
};

}  // namespace Build
}  // namespace Map
}  // namespace VESK

#endif
