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
/// box already overlaps (the caller has made the test's first three axes; the answers for
/// the other children mean nothing).
///
/// A child's centre takes one of two values per axis, so every difference of a corner and a
/// centre, and every edge component, is one of two values per axis: they are formed once per
/// triangle, in SSE2 lanes. The nine edge axes fall into three families by the coordinate
/// axis they are crossed with, and each family depends on the other two axes only: its
/// answers for the four pairs of halves (each serving two children) are formed together, in
/// the four lanes of SSE2 registers. The plane test depends on all three axes and is formed for the eight
/// children in two registers. Every value is formed with the same operations, on the same
/// operands, as TriangleCube forms it; the tests are all made for every child, without
/// branches, as most triangles that reach here go to several children.
///
/// A value on the stack of the thread that tests, made once per node and asked once per
/// triangle; it keeps pointers to nothing.
class ChildCubeTest {
public:
    /// `sideX`, `sideY`, `sideZ` (in, two each) the children's centre coordinates on each
    /// axis, lower half first; `half` half the edge length of the cube tested (edge / 2.0f,
    /// as TriangleCube forms it).
    ChildCubeTest(float const sideX[2], float const sideY[2], float const sideZ[2], float half)
        : mHalf(_mm_set1_ps(half)),
          mNegativeHalf(_mm_set1_ps(-half)),
          mFirst{byFirst(sideX[0], sideX[1]), byFirst(sideY[0], sideY[1]), byFirst(sideZ[0], sideZ[1])},
          mSecond{bySecond(sideX[0], sideX[1]), bySecond(sideY[0], sideY[1]), bySecond(sideZ[0], sideZ[1])} {}

    /// Whether the triangle `corners` (in, three) overlaps each of the eight children: bit
    /// hx * 4 + hy * 2 + hz for the child whose centre is (sideX[hx], sideY[hy], sideZ[hz]).
    unsigned touchingHalves(Common::Math::Vec3<float> const* corners) const { return touching(corners); }

    /// touchingHalves built for processors with AVX: the same operations on the same lanes,
    /// in the three-operand encoding, which spares most of the register copies and spills
    /// that SSE2's two-operand form needs. Call it only where avxAvailable() holds; the
    /// octree chooses by InstructionSets::useAvx, which the tests can turn to the SSE2 build.
    __attribute__((target("avx"))) unsigned touchingHalvesWithAvx(Common::Math::Vec3<float> const* corners) const {
        return touching(corners);
    }

    /// Whether the processor and the system run AVX instructions.
    static bool avxAvailable() {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx") != 0;
    }

private:
    // The body of both builds, inlined into each so that all of it is compiled for its
    // instruction set; so are the helpers it calls.
    __attribute__((always_inline)) unsigned touching(Common::Math::Vec3<float> const* corners) const {
        Axis const x = axis(corners[0].mX, corners[1].mX, corners[2].mX, mFirst[0]);
        Axis const yFirst = axis(corners[0].mY, corners[1].mY, corners[2].mY, mFirst[1]);
        Axis const ySecond = secondOf(yFirst);
        Axis const zSecond = axis(corners[0].mZ, corners[1].mZ, corners[2].mZ, mSecond[2]);
        unsigned const s0 = separations<0>(yFirst, zSecond);
        unsigned const s1 = separations<1>(x, zSecond);
        unsigned const s2 = separations<2>(x, ySecond);
        // Family 0 answers by (hy, hz), the same for both halves of x; family 1 by (hx, hz),
        // family 2 by (hx, hy): spread to the eight children.
        unsigned const separated = (s0 | s0 << 4) | SPREAD_XZ[s1] | SPREAD_XY[s2];
        unsigned const plane = planeTouches<0>(x, yFirst, zSecond) | planeTouches<1>(x, yFirst, zSecond) << 4;
        return plane & ~separated & 0xFFu;
    }

    // One axis of the triangle against the two halves: per corner k its coordinate minus the
    // centre's (the scalar test's v_k), per edge k corner k + 1 minus corner k (its e_k), in
    // the lanes of byFirst or bySecond.
    struct Axis {
        __m128 mV[3];
        __m128 mE[3];
    };

    // The same values in bySecond's lanes, moved there from byFirst's: the lanes were formed
    // alike, so they need not be formed again.
    __attribute__((always_inline)) static Axis secondOf(Axis const& first) {
        constexpr int LANES = _MM_SHUFFLE(3, 1, 2, 0);  // (lower, upper, lower, upper)
        Axis a;
        for (int k = 0; k < 3; ++k) {
            a.mV[k] = _mm_shuffle_ps(first.mV[k], first.mV[k], LANES);
            a.mE[k] = _mm_shuffle_ps(first.mE[k], first.mE[k], LANES);
        }
        return a;
    }

    __attribute__((always_inline)) static Axis axis(float p0, float p1, float p2, __m128 side) {
        Axis a;
        a.mV[0] = _mm_sub_ps(_mm_set1_ps(p0), side);
        a.mV[1] = _mm_sub_ps(_mm_set1_ps(p1), side);
        a.mV[2] = _mm_sub_ps(_mm_set1_ps(p2), side);
        a.mE[0] = _mm_sub_ps(a.mV[1], a.mV[0]);
        a.mE[1] = _mm_sub_ps(a.mV[2], a.mV[1]);
        a.mE[2] = _mm_sub_ps(a.mV[0], a.mV[2]);
        return a;
    }

    // Per family-1 mask (bit hx * 2 + hz), per family-2 mask (bit hx * 2 + hy): the children
    // hx * 4 + hy * 2 + hz it covers.
    static constexpr uint8_t SPREAD_XZ[16] = {0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A, 0x5F,
                                              0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA, 0xFF};
    static constexpr uint8_t SPREAD_XY[16] = {0x00, 0x03, 0x0C, 0x0F, 0x30, 0x33, 0x3C, 0x3F,
                                              0xC0, 0xC3, 0xCC, 0xCF, 0xF0, 0xF3, 0xFC, 0xFF};

    // The triangle's plane against the nearest and farthest corners along its normal (the
    // first edge crossed with the second) of the four children in half Hx of x, lane
    // hy * 2 + hz of the result: each lane forms the normal, the corners and the two sums
    // with TriangleCube's operations in its order; the corner picked by the normal's sign is
    // a masked choice of the two values TriangleCube chooses between (a NaN component picks
    // the second, as there). `x` holds half Hx of x in lane 2 * Hx.
    template <int Hx>
    __attribute__((always_inline)) unsigned planeTouches(Axis const& x, Axis const& y, Axis const& z) const {
        constexpr int LANE = _MM_SHUFFLE(2 * Hx, 2 * Hx, 2 * Hx, 2 * Hx);
        __m128 const zero = _mm_setzero_ps();
        __m128 const ex0 = _mm_shuffle_ps(x.mE[0], x.mE[0], LANE);
        __m128 const ex1 = _mm_shuffle_ps(x.mE[1], x.mE[1], LANE);
        __m128 const n[3] = {_mm_sub_ps(_mm_mul_ps(y.mE[0], z.mE[1]), _mm_mul_ps(z.mE[0], y.mE[1])),
                             _mm_sub_ps(_mm_mul_ps(z.mE[0], ex1), _mm_mul_ps(ex0, z.mE[1])),
                             _mm_sub_ps(_mm_mul_ps(ex0, y.mE[1]), _mm_mul_ps(y.mE[0], ex1))};
        __m128 const v[3] = {_mm_shuffle_ps(x.mV[0], x.mV[0], LANE), y.mV[0], z.mV[0]};
        __m128 nearCorner[3];
        __m128 farCorner[3];
        for (int q = 0; q < 3; ++q) {
            __m128 const positive = _mm_cmpgt_ps(n[q], zero);
            __m128 const low = _mm_sub_ps(mNegativeHalf, v[q]);
            __m128 const high = _mm_sub_ps(mHalf, v[q]);
            nearCorner[q] = _mm_or_ps(_mm_and_ps(positive, low), _mm_andnot_ps(positive, high));
            farCorner[q] = _mm_or_ps(_mm_and_ps(positive, high), _mm_andnot_ps(positive, low));
        }
        __m128 const nearSum = _mm_add_ps(_mm_add_ps(_mm_mul_ps(n[0], nearCorner[0]), _mm_mul_ps(n[1], nearCorner[1])),
                                          _mm_mul_ps(n[2], nearCorner[2]));
        __m128 const farSum = _mm_add_ps(_mm_add_ps(_mm_mul_ps(n[0], farCorner[0]), _mm_mul_ps(n[1], farCorner[1])),
                                         _mm_mul_ps(n[2], farCorner[2]));
        return static_cast<unsigned>(
            _mm_movemask_ps(_mm_andnot_ps(_mm_cmpgt_ps(nearSum, zero), _mm_cmpge_ps(farSum, zero))));
    }

    // Whether one of the three edges crossed with coordinate axis Zero separates the
    // triangle from the children in halves hu and hw of the other two axes (`u` the lower
    // numbered, in byFirst's lanes; `w` in bySecond's): lane hu * 2 + hw of the result's
    // mask. The axis of edge e is (0, -e.z, e.y), (e.z, 0, -e.x) or (-e.y, e.x, 0); its zero
    // component's products are left out, as TriangleCube leaves them out. Each lane makes
    // the scalar test's operations in its order, or ones that round alike: absolute values
    // are exact, the negated component's product added is the other product minus it, and
    // minps and maxps pick as the scalar a < b ? a : b and a > b ? a : b do.
    template <int Zero>
    __attribute__((always_inline)) unsigned separations(Axis const& u, Axis const& w) const {
        __m128 const sign = _mm_set1_ps(-0.0f);
        __m128 found = _mm_setzero_ps();
        for (int k = 0; k < 3; ++k) {
            // (-x) * u + y * w is y * w - x * u bit for bit: rounding is symmetric, and
            // -p + q and q - p round alike, signed zeros included.
            __m128 const p0 = Zero == 1 ? _mm_sub_ps(_mm_mul_ps(w.mE[k], u.mV[0]), _mm_mul_ps(u.mE[k], w.mV[0]))
                                        : _mm_sub_ps(_mm_mul_ps(u.mE[k], w.mV[0]), _mm_mul_ps(w.mE[k], u.mV[0]));
            __m128 const p1 = Zero == 1 ? _mm_sub_ps(_mm_mul_ps(w.mE[k], u.mV[1]), _mm_mul_ps(u.mE[k], w.mV[1]))
                                        : _mm_sub_ps(_mm_mul_ps(u.mE[k], w.mV[1]), _mm_mul_ps(w.mE[k], u.mV[1]));
            __m128 const p2 = Zero == 1 ? _mm_sub_ps(_mm_mul_ps(w.mE[k], u.mV[2]), _mm_mul_ps(u.mE[k], w.mV[2]))
                                        : _mm_sub_ps(_mm_mul_ps(u.mE[k], w.mV[2]), _mm_mul_ps(w.mE[k], u.mV[2]));
            __m128 const radius =
                _mm_mul_ps(mHalf, _mm_add_ps(_mm_andnot_ps(sign, w.mE[k]), _mm_andnot_ps(sign, u.mE[k])));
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

    __m128 mHalf;
    __m128 mNegativeHalf;
    __m128 mFirst[3];   ///< per axis, the children's centre coordinates in byFirst's lanes
    __m128 mSecond[3];  ///< the same in bySecond's lanes
};

}  // namespace Build
}  // namespace Map
}  // namespace VESK

#endif
