#include "build/childcubetest.h"

#include <vesk/common/geom/intersect.h>
#include <vesk/common/math/vec3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <sstream>

using VESK::Common::Geom::Intersect::TriangleCube;
using VESK::Common::Math::Vec3;
using VESK::Map::Build::ChildCubeTest;

namespace {

// Whether the triangle's box overlaps the cube's on all three axes, with the comparisons the
// cube test makes first: the children the octree hands to ChildCubeTest.
bool boxesOverlap(Vec3<float> const* p, Vec3<float> const& centre, float half) {
    float const c[3] = {centre.mX, centre.mY, centre.mZ};
    for (int axis = 0; axis < 3; ++axis) {
        float const a = axis == 0 ? p[0].mX : axis == 1 ? p[0].mY : p[0].mZ;
        float const b = axis == 0 ? p[1].mX : axis == 1 ? p[1].mY : p[1].mZ;
        float const d = axis == 0 ? p[2].mX : axis == 1 ? p[2].mY : p[2].mZ;
        if (std::min({a, b, d}) - c[axis] > half || std::max({a, b, d}) - c[axis] < -half) {
            return false;
        }
    }
    return true;
}

// Every child of the node at `centre` with edge `edge` (the children tested a little larger,
// as the octree tests them) gets the same answer from ChildCubeTest as from TriangleCube, and
// the AVX build of the test, where the processor has it, answers all eight as the other.
// Returns how many children the triangle touches.
int expectSameAnswers(Vec3<float> const* p, Vec3<float> const& centre, float edge) {
    float const quarter = edge / 4.0f;
    float const testEdge = edge / 2.0f + 0.0001f;
    float const half = testEdge / 2.0f;
    float const sideX[2] = {centre.mX + quarter * -1.0f, centre.mX + quarter * 1.0f};
    float const sideY[2] = {centre.mY + quarter * -1.0f, centre.mY + quarter * 1.0f};
    float const sideZ[2] = {centre.mZ + quarter * -1.0f, centre.mZ + quarter * 1.0f};
    ChildCubeTest const test(sideX, sideY, sideZ, half);
    unsigned const all = test.touchingHalves(p);
    if (ChildCubeTest::avxAvailable()) {
        EXPECT_EQ(all, test.touchingHalvesWithAvx(p));
    }
    int touched = 0;
    for (int i = 0; i < 8; ++i) {
        int const hx = i >> 2 & 1;
        int const hy = i >> 1 & 1;
        int const hz = i & 1;
        Vec3<float> const child(sideX[hx], sideY[hy], sideZ[hz]);
        if (!boxesOverlap(p, child, half)) {
            continue;
        }
        bool const expected = TriangleCube(p[0], p[1], p[2], child, testEdge);
        std::ostringstream triangle;
        triangle << "child " << i << " triangle (" << p[0].mX << " " << p[0].mY << " " << p[0].mZ << ") ("
                 << p[1].mX << " " << p[1].mY << " " << p[1].mZ << ") (" << p[2].mX << " " << p[2].mY << " "
                 << p[2].mZ << ")";
        EXPECT_EQ((all >> i & 1u) != 0, expected) << triangle.str();
        touched += expected ? 1 : 0;
    }
    return touched;
}

}  // namespace

// The octree's voxelisation must not change by a single cell, so the shared test must agree
// with the plain one everywhere, most of all on the boundaries: corners on a coarse lattice
// put triangles exactly on faces, edges and corners of the children, flat and degenerate
// ones included (a zero normal, and normals with zero components, take the plane test's
// other corner).
TEST(ChildCubeTest, AgreesWithTheTriangleCubeTestOnEveryChild) {
    std::mt19937 random(64);
    struct Scale {
        float mStep;     // lattice of the corners
        float mEdge;     // node edge
        float mCentre;   // node centre on each axis
    };
    Scale const scales[] = {{0.25f, 2.0f, 0.0f}, {0.3f, 1.2f, 17.1f}, {0.0375f, 0.6f, -3.3f}, {1.0f, 8.0f, 1000.5f}};
    int touchedTotal = 0;
    int partial = 0;
    for (Scale const& scale : scales) {
        std::uniform_int_distribution<int> lattice(-6, 6);
        std::uniform_real_distribution<float> jitter(-1.0f, 1.0f);
        for (int round = 0; round < 4000; ++round) {
            Vec3<float> p[3];
            for (Vec3<float>& corner : p) {
                corner = Vec3<float>(scale.mCentre + lattice(random) * scale.mStep,
                                     scale.mCentre + lattice(random) * scale.mStep,
                                     scale.mCentre + lattice(random) * scale.mStep);
                if (round % 3 == 1) {  // off the lattice too
                    corner.mY += jitter(random) * scale.mStep;
                }
            }
            if (round % 7 == 0) {
                p[2] = p[round % 2];  // a degenerate triangle: a segment
            }
            if (round % 5 == 0) {
                p[1].mY = p[0].mY;  // a floor
                p[2].mY = p[0].mY;
            }
            Vec3<float> const centre(scale.mCentre, scale.mCentre, scale.mCentre);
            int const touched = expectSameAnswers(p, centre, scale.mEdge);
            touchedTotal += touched;
            partial += touched > 0 && touched < 8 ? 1 : 0;
        }
    }
    // The cases reach both answers often enough to mean something.
    EXPECT_GT(touchedTotal, 10000);
    EXPECT_GT(partial, 2000);
}
