#include "support/testsupport.h"

#include <vesk/common/geom/utility.h>
#include <vesk/common/interface.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace VESK::Common;
using Math::Vec2;
using Math::Vec3;

namespace {

typedef Vec2<float> V2;
typedef Vec3<float> V3;

SharedPtr<Memory::Allocator> const& heap() {
    return Interface::getGlobalAllocator();
}

Container::Vector<V3> pointsOf(std::vector<V3> const& points) {
    Container::Vector<V3> result(heap());
    result.insert(result.end(), points.begin(), points.end());
    return result;
}

Container::Vector<uint32_t> indicesOf(std::vector<uint32_t> const& indices) {
    Container::Vector<uint32_t> result(heap());
    result.insert(result.end(), indices.begin(), indices.end());
    return result;
}

std::vector<uint32_t> triangulate(Container::Vector<V3> const& vertices, std::vector<uint32_t> const& polygon) {
    Container::Vector<uint32_t> out(heap());
    Geom::Utility::triangulatePolygon(vertices, indicesOf(polygon), out);
    return std::vector<uint32_t>(out.begin(), out.end());
}

void expectNear(V3 const& expected, V3 const& actual) {
    EXPECT_NEAR(expected.mX, actual.mX, 1e-6f);
    EXPECT_NEAR(expected.mY, actual.mY, 1e-6f);
    EXPECT_NEAR(expected.mZ, actual.mZ, 1e-6f);
    EXPECT_EQ(0.0f, actual.mW);
}

}  // namespace

TEST(GeomUtility, PointOnLineHonoursTheToleranceAlongAndAcrossTheSegment) {
    struct Case {
        V2 a, b, p;
        bool expected;
    } const cases[] = {
        {V2(0, 0), V2(10, 0), V2(5, 0.05f), true},    // near the middle
        {V2(0, 0), V2(10, 0), V2(5, 0.2f), false},    // too far off the line
        {V2(0, 0), V2(10, 0), V2(10.05f, 0), true},   // beyond b by less than epsilon
        {V2(0, 0), V2(10, 0), V2(10.2f, 0), false},   // farther beyond b
        {V2(0, 0), V2(10, 0), V2(-0.05f, 0), true},   // before a, within epsilon
        {V2(0, 0), V2(10, 0), V2(-0.2f, 0), false},
        {V2(1, 1), V2(1, 1), V2(1.05f, 1), true},     // degenerate: near the point
        {V2(1, 1), V2(1, 1), V2(1, 1), true},
        {V2(1, 1), V2(1, 1), V2(5, 5), false},        // degenerate: far from the point
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.expected, Geom::Utility::IsPointOnLine2D(c.a, c.b, c.p, 0.1f))
            << "p (" << c.p.mX << ", " << c.p.mY << ")";
    }
}

TEST(GeomUtility, DistanceToSegmentUsesTheLineInsideAndTheEndsOutside) {
    struct Case {
        V2 a, b, p;
        float expected;
    } const cases[] = {
        {V2(0, 0), V2(10, 0), V2(4, 3), 3.0f},    // projects inside
        {V2(0, 0), V2(10, 0), V2(-3, 4), 5.0f},   // before a
        {V2(0, 0), V2(10, 0), V2(13, -4), 5.0f},  // beyond b
        {V2(2, 2), V2(2, 2), V2(5, 6), 5.0f},     // degenerate segment
    };
    for (Case const& c : cases) {
        EXPECT_FLOAT_EQ(c.expected, Geom::Utility::DistancePointToLine2D(c.a, c.b, c.p));
    }
}

TEST(GeomUtility, PlaneCoordSystemIsAnOrthonormalBasisWithFixedTieRules) {
    V3 u, v;
    Geom::Utility::GetPlaneCoordSystem(u, v, V3(0, 0, 1));
    expectNear(V3(-1, 0, 0), u);
    expectNear(V3(0, 1, 0), v);

    // Ties: x before y, and z only when strictly largest.
    Geom::Utility::GetPlaneCoordSystem(u, v, V3(1, 1, 0));
    expectNear(V3(0, 0, 1), v);
    Geom::Utility::GetPlaneCoordSystem(u, v, V3(0, -1, 1));
    expectNear(V3(-1, 0, 0), v);

    V3 const normals[] = {V3(1, 1, 1), V3(0, -3, 0), V3(0.2f, -0.7f, 0.4f), V3(-5, 2, 5), V3(1e-3f, 0, 0)};
    for (V3 const& n : normals) {
        Geom::Utility::GetPlaneCoordSystem(u, v, n);
        V3 unitN = n;
        unitN.normalize();
        EXPECT_NEAR(1.0f, u.length(), 1e-6f);
        EXPECT_NEAR(1.0f, v.length(), 1e-6f);
        EXPECT_NEAR(0.0f, u.dot(v), 1e-6f);
        EXPECT_NEAR(0.0f, u.dot(unitN), 1e-6f);
        EXPECT_NEAR(0.0f, v.dot(unitN), 1e-6f);
    }

    Geom::Utility::GetPlaneCoordSystem(u, v, V3());
    EXPECT_EQ("maxVal > 0\nError Message: ", VeskTest::takeSingleAssertion());
    EXPECT_EQ(V3(), u);
    EXPECT_EQ(V3(), v);
}

TEST(GeomUtility, RayPlaneAcceptsOnlyHitsBetweenOriginAndLimit) {
    V3 const origin(0, 0, 0);
    V3 const up(0, 0, 1);
    struct Case {
        V3 direction;
        float planeZ;
        float limit;
        bool expected;
        float t;  // t after the call
    } const cases[] = {
        {V3(0, 0, 1), 5, 10, true, 5},       // ahead, within the limit
        {V3(0, 0, 1), 10, 10, true, 10},     // exactly at the limit
        {V3(0, 0, 1), 12, 10, false, 10},    // beyond the limit: t unchanged
        {V3(0, 0, 1), -3, 10, false, 10},    // behind the origin
        {V3(0, 0, -2), -3, 10, true, 1.5f},  // parameter in units of the direction
        {V3(1, 0, 0.00005f), 1, 1e9f, false, 1e9f},  // parallel within 0.0001
    };
    for (Case const& c : cases) {
        float t = c.limit;
        EXPECT_EQ(c.expected, Geom::Utility::IntersectRayPlane(t, origin, c.direction, V3(7, -2, c.planeZ), up));
        EXPECT_FLOAT_EQ(c.t, t);
    }
}

TEST(GeomUtility, MeshNormalsAverageTheFacesOfEachVertex) {
    // A unit square in the xy plane, one triangle standing up on its edge along y at x = 1
    // (facing +x), and a vertex of no triangle.
    Container::Vector<V3> vertices =
        pointsOf({V3(0, 0, 0), V3(1, 0, 0), V3(1, 1, 0), V3(0, 1, 0), V3(1, 0, 1), V3(9, 9, 9)});
    Container::Vector<Geom::IndexedTriangle> triangles(heap());
    triangles.push_back(Geom::IndexedTriangle(0, 1, 2));
    triangles.push_back(Geom::IndexedTriangle(0, 2, 3));
    triangles.push_back(Geom::IndexedTriangle(1, 2, 4));
    Container::Vector<V3> normals(3, V3(7, 7, 7), heap());  // stale content is replaced

    Geom::Utility::ComputeMeshNormals(normals, vertices, triangles);
    ASSERT_EQ(6u, normals.size());
    float const r = 1.0f / std::sqrt(2.0f);
    float const s = 1.0f / std::sqrt(5.0f);
    expectNear(V3(0, 0, 1), normals[0]);
    expectNear(V3(r, 0, r), normals[1]);
    expectNear(V3(s, 0, 2 * s), normals[2]);  // two faces up, one facing +x
    expectNear(V3(0, 0, 1), normals[3]);
    expectNear(V3(1, 0, 0), normals[4]);
    expectNear(V3(0, 0, 0), normals[5]);

    // A triangle indexing beyond the vertices is reported and left out.
    triangles.push_back(Geom::IndexedTriangle(3, 4, 6));
    Geom::Utility::ComputeMeshNormals(normals, vertices, triangles);
    EXPECT_EQ("inside\nError Message: triangle (3, 4, 6) indexes beyond the 6 vertices",
              VeskTest::takeSingleAssertion());
    expectNear(V3(0, 0, 1), normals[3]);
}

TEST(GeomUtility, TriangulationMinimisesPerimeterAndPrefersTheEarliestSplit) {
    // Entries of the polygon refer to vertices anywhere in the array.
    Container::Vector<V3> vertices = pointsOf({V3(9, 9, 9), V3(0, 0, 0), V3(1, 0, 0), V3(1, 1, 0), V3(0, 1, 0),
                                               V3(0, -1, 0), V3(4, 0, 0), V3(0, 1, 0), V3(-4, 0, 0)});
    struct Case {
        std::vector<uint32_t> polygon;
        std::vector<uint32_t> expected;
    } const cases[] = {
        {{1, 2, 3}, {1, 2, 3}},
        // A square: both diagonals cost the same, the split at the second corner wins.
        {{1, 2, 3, 4}, {1, 2, 4, 2, 3, 4}},
        // A rhombus whose short diagonal runs from the first to the third corner.
        {{5, 6, 7, 8}, {5, 7, 8, 5, 6, 7}},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.expected, triangulate(vertices, c.polygon));
    }
}

TEST(GeomUtility, TriangulationOfALargeConvexPolygonCoversItExactly) {
    uint32_t const n = 200;
    std::vector<V3> points;
    std::vector<uint32_t> polygon;
    for (uint32_t i = 0; i < n; ++i) {
        double angle = 2.0 * M_PI * i / n;
        points.push_back(V3(static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle)), 0));
        polygon.push_back(i);
    }
    std::vector<uint32_t> out = triangulate(pointsOf(points), polygon);
    ASSERT_EQ(3u * (n - 2), out.size());
    // n - 2 triangles of the convex polygon's own corners, all turning the same way, cover
    // exactly its area only when they do not overlap.
    double area = 0.0;
    for (size_t t = 0; t < out.size(); t += 3) {
        V3 const& a = points[out[t]];
        V3 const& b = points[out[t + 1]];
        V3 const& c = points[out[t + 2]];
        double twice = (static_cast<double>(b.mX) - a.mX) * (static_cast<double>(c.mY) - a.mY) -
                       (static_cast<double>(b.mY) - a.mY) * (static_cast<double>(c.mX) - a.mX);
        ASSERT_GT(twice, 0.0);
        area += twice / 2.0;
    }
    EXPECT_NEAR(n / 2.0 * std::sin(2.0 * M_PI / n), area, 1e-5);
}

TEST(GeomUtility, TriangulationRejectsTooFewCornersAndForeignIndices) {
    Container::Vector<V3> vertices = pointsOf({V3(0, 0, 0), V3(1, 0, 0), V3(1, 1, 0)});
    EXPECT_TRUE(triangulate(vertices, {0, 1}).empty());
    EXPECT_EQ("\nError Message: polygon needs at least three vertices for triangulation",
              VeskTest::takeSingleAssertion());
    EXPECT_TRUE(triangulate(vertices, {}).empty());
    VeskTest::takeSingleAssertion();

    EXPECT_TRUE(triangulate(vertices, {0, 1, 3}).empty());
    EXPECT_EQ("index < vertices.size()\nError Message: polygon index 3 is beyond the 3 vertices",
              VeskTest::takeSingleAssertion());
}
