/*
 * Runs tables of 2D and 3D shapes through the Geom::Intersect functions, with rows that just touch
 * beside rows that just miss. Where a function also gives parameters, the table tests preset them
 * with -7 and so see whether they were written, even when the answer is false. The ray and
 * triangle tables are templates, run once with float and once with double.
 */
#include "support/testsupport.h"

#include <vesk/common/geom/intersect.h>

#include <gtest/gtest.h>

using namespace VESK::Common;
using Math::Vec2;
using Math::Vec3;

namespace {
typedef Vec2<float> V2;
}  // namespace

TEST(GeomIntersect, BoxCircleCountsTouchingAndTheCornerRegion) {
    Geom::AABB2D<float> const box(V2(0, 0), V2(2, 2));
    // From (3, 3) the nearest point of the box is its corner (2, 2), about 1.414 away, which lies
    // between the radii 1.4 and 1.5. Judged on each axis alone the distance would be 1, and both
    // would hit.
    struct Case {
        V2 center;
        float radius;
        bool expected;
    } const cases[] = {
        {V2(3, 3), 1.5f, true},   // corner region, within reach
        {V2(3, 3), 1.4f, false},  // corner region, short of the corner
        {V2(3, 1), 1.0f, true},   // touching the side
        {V2(3.01f, 1), 1.0f, false},
        {V2(1, -1), 1.0f, true},  // touching the bottom
        {V2(1, 1), 0.1f, true},   // inside
        {V2(-5, 1), 2.0f, false},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.expected, Geom::Intersect::AABBCircleIntersect(box, c.center, c.radius))
            << "(" << c.center.mX << ", " << c.center.mY << ") r " << c.radius;
    }
}

TEST(GeomIntersect, SegmentsCrossOrTouchAndGiveTheirParameters) {
    // ta and tb are fractions of the way from a1 to a2 and from b1 to b2. In the T the crossing
    // lies at x = 1 of 4, so ta = 0.25. In the fourth row x = 2 on a segment of length 1 gives ta
    // = 2: beyond 1, so no hit, yet both values are written.
    struct Case {
        V2 a1, a2, b1, b2;
        bool expected;
        bool parallel;
        float ta, tb;
    } const cases[] = {
        {V2(0, 0), V2(2, 2), V2(0, 2), V2(2, 0), true, false, 0.5f, 0.5f},      // an X
        {V2(0, 0), V2(1, 0), V2(1, 0), V2(1, 5), true, false, 1.0f, 0.0f},      // shared end point
        {V2(0, 0), V2(4, 0), V2(1, 0), V2(1, 3), true, false, 0.25f, 0.0f},     // a T
        {V2(0, 0), V2(1, 0), V2(2, -1), V2(2, 1), false, false, 2.0f, 0.5f},    // would cross beyond a2
        {V2(0, 0), V2(4, 0), V2(0, 1), V2(4, 1), false, true, 0, 0},            // parallel
        {V2(0, 0), V2(4, 0), V2(1, 0), V2(3, 0), false, true, 0, 0},            // collinear overlap
    };
    for (Case const& c : cases) {
        float ta = -7.0f;
        float tb = -7.0f;
        EXPECT_EQ(c.expected, Geom::Intersect::LineLine(c.a1, c.a2, c.b1, c.b2));
        EXPECT_EQ(c.expected, Geom::Intersect::LineLine(ta, tb, c.a1, c.a2, c.b1, c.b2));
        // Parallel lines, overlapping ones included, leave both parameters as they were.
        EXPECT_FLOAT_EQ(c.parallel ? -7.0f : c.ta, ta);
        EXPECT_FLOAT_EQ(c.parallel ? -7.0f : c.tb, tb);
    }
}

template <class T>
void checkLineRay(char const* zeroDirectionText) {
    typedef Vec2<T> V;
    V const start(2, -1);
    V const end(2, 1);
    struct Case {
        V origin, direction;
        bool expected;
        // Counts lengths of the direction vector: reaching x = 2 with (0.5, 0) takes 2 / 0.5 = 4.
        // The misses in the table still write it, except for the parallel one.
        T t;  // T(-7): not written
    } const cases[] = {
        {V(0, 0), V(1, 0), true, 2},                        // unit direction: t is a distance
        {V(0, 0), V(0.5, 0), true, 4},
        {V(0, 0), V(-1, 0), false, -2},                    // behind the origin
        {V(0, 1.00005), V(1, 0), true, 2},                 // past the end, within 0.0001
        {V(0, 1.001), V(1, 0), false, 2},                  // past the end
        {V(0, 0), V(0, 1), false, T(-7)},                  // parallel
    };
    for (Case const& c : cases) {
        T t = T(-7);
        EXPECT_EQ(c.expected, Geom::Intersect::LineRay(t, c.origin, c.direction, start, end))
            << "origin y " << c.origin.mY << ", direction " << c.direction.mX;
        EXPECT_NEAR(c.t, t, 1e-5);
    }

    T t = T(-7);
    // A zero direction raises an assertion besides answering false, unlike the parallel case
    // above.
    EXPECT_FALSE(Geom::Intersect::LineRay(t, V(0, 0), V(0, 0), start, end));
    EXPECT_EQ(std::string(zeroDirectionText) + "\nError Message: direction is of length zero",
              VeskTest::takeSingleAssertion());
}

TEST(GeomIntersect, RayHitsSegmentWithinItsWidenedRangeInBothPrecisions) {
    checkLineRay<float>("!(dir.mX == 0.0f && dir.mY == 0.0f)");
    checkLineRay<double>("!(dir.mX == 0.0 && dir.mY == 0.0)");
}

template <class T>
void checkTriangleCube() {
    typedef Vec3<T> V;
    V const center(0, 0, 0);  // edge length 2: the cube spans -1..1 on every axis
    // For the triangle past the edge, x + y is at least 2.5 where the cube reaches 2, though on x,
    // y and z alone the two overlap. Likewise x + y + z = 3.1 clears the corner's 3. The touching
    // rows use whole and half values, exact in float, so rounding of the input cannot move them
    // off the boundary.
    struct Case {
        V p0, p1, p2;
        bool expected;
        char const* what;
    } const cases[] = {
        {V(-0.5, -0.5, 1), V(0.5, -0.5, 1), V(0, 0.5, 1), true, "lying in a face plane"},
        {V(0.2, 0.2, 0.2), V(0.3, 0.2, 0.2), V(0.2, 0.3, 0.2), true, "inside"},
        {V(-5, -5, 0), V(5, -5, 0), V(0, 5, 0), true, "slicing through, corners outside"},
        {V(1, 1, 1), V(3, 1, 1), V(1, 3, 1), true, "touching a cube corner"},
        {V(1.5, -3, -3), V(1.5, 3, -3), V(1.5, 0, 3), false, "beyond a face"},
        // In the plane z = 0 past the cube's edge: only an edge-cross axis separates.
        {V(2.5, 0, 0), V(0, 2.5, 0), V(3, 3, 0), false, "past the edge x + y = 2"},
        {V(2, 0, 0), V(0, 2, 0), V(3, 3, 0), true, "touching the edge x + y = 2"},
        {V(1.9, 0, 0), V(0, 1.9, 0), V(3, 3, 0), true, "cutting the edge"},
        // Across the corner (1, 1, 1): only the triangle's plane separates.
        {V(3.1, 0, 0), V(0, 3.1, 0), V(0, 0, 3.1), false, "plane beyond the corner"},
        {V(3, 0, 0), V(0, 3, 0), V(0, 0, 3), true, "plane through the corner"},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.expected, Geom::Intersect::TriangleCube(c.p0, c.p1, c.p2, center, T(2))) << c.what;
    }
    // Edge 1 around 10 spans 9.5 to 10.5, so the triangle at z = 10.5 touches the top face. Around
    // the origin it would miss.
    EXPECT_TRUE(Geom::Intersect::TriangleCube(V(10, 10, 10.5), V(11, 10, 10.5), V(10, 11, 10.5), V(10, 10, 10), T(1)))
        << "the centre offsets the cube";
}

TEST(GeomIntersect, TriangleCubeTestsEveryAxisAndCountsTouchingInBothPrecisions) {
    checkTriangleCube<float>();
    checkTriangleCube<double>();
}
