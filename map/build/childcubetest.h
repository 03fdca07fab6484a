#ifndef VESK_MAP_BUILD_CHILDCUBETEST_H
#define VESK_MAP_BUILD_CHILDCUBETEST_H

#include <vesk/common/math/vec3.h>

#include <cmath>
#include <cstdint>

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
/// crossed with, and each family depends on the other two axes only: its answer for a pair of
/// halves serves two children and is formed once, when a child first asks for it. Every
/// value is formed with the same operations, on the same operands, as TriangleCube forms it.
///
/// A value on the stack of the thread that tests; it keeps pointers to nothing.
class ChildCubeTest {
public:
    /// `corners` (in, three) the triangle; `sideX`, `sideY`, `sideZ` (in, two each) the
    /// children's centre coordinates on each axis, lower half first; `half` half the edge
    /// length of the cube tested (edge / 2.0f, as TriangleCube forms it).
    ChildCubeTest(Common::Math::Vec3<float> const* corners, float const sideX[2], float const sideY[2],
                  float const sideZ[2], float half)
        : mHalf(half), mKnown{0, 0, 0}, mSeparated{0, 0, 0} {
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
    static float min3(float a, float b, float c) {
        float const m = a < b ? a : b;
        return m < c ? m : c;
    }
    static float max3(float a, float b, float c) {
        float const m = a > b ? a : b;
        return m > c ? m : c;
    }

    // Whether one of the three edges crossed with coordinate axis Zero separates the
    // triangle from a child in halves `hu` and `hw` of the other two axes (in ascending
    // order). The axis of edge e is (0, -e.z, e.y), (e.z, 0, -e.x) or (-e.y, e.x, 0); its
    // zero component's products are left out, as TriangleCube leaves them out.
    template <int Zero>
    bool separated(int hu, int hw) {
        unsigned const bit = 1u << (hu * 2 + hw);
        if ((mKnown[Zero] & bit) != 0) {
            return (mSeparated[Zero] & bit) != 0;
        }
        constexpr int U = Zero == 0 ? 1 : 0;
        constexpr int W = Zero == 2 ? 1 : 2;
        float const* vu = mV[U][hu];
        float const* vw = mV[W][hw];
        float const* eu = mE[U][hu];
        float const* ew = mE[W][hw];
        bool found = false;
        for (int k = 0; k < 3 && !found; ++k) {
            float const a = Zero == 1 ? ew[k] : -ew[k];
            float const b = Zero == 1 ? -eu[k] : eu[k];
            float const p0 = a * vu[0] + b * vw[0];
            float const p1 = a * vu[1] + b * vw[1];
            float const p2 = a * vu[2] + b * vw[2];
            float const radius = mHalf * (std::fabs(a) + std::fabs(b));
            found = min3(p0, p1, p2) > radius || max3(p0, p1, p2) < -radius;
        }
        mKnown[Zero] = static_cast<uint8_t>(mKnown[Zero] | bit);
        if (found) {
            mSeparated[Zero] = static_cast<uint8_t>(mSeparated[Zero] | bit);
        }
        return found;
    }

    float mHalf;
    float mV[3][2][3];  ///< [axis][half][corner]: the corner's coordinate minus the centre's
    float mE[3][2][3];  ///< [axis][half][edge]: edge k runs from corner k to corner k + 1
    uint8_t mKnown[3];  ///< per family, bit hu * 2 + hw: the answer below is formed
    uint8_t mSeparated[3];
};

}  // namespace Build
}  // namespace Map
}  // namespace VESK

#endif
