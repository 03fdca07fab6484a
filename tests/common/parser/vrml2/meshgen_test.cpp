/*
 * Turns VRML2 scene text into vertices and index triangles and checks the result. The usual path
 * is text, then the fixture's parser, then a node tree, then MeshGen::createMesh, which appends to
 * mVertices and mTriangles. Because it appends, a test that meshes several scenes either clears
 * the lists in between or counts on from what they hold. Further helpers write large faces as
 * scene text and measure in two dimensions whether the triangles made from them cover the face.
 * Problems with single shapes or faces surface as recorded assertions, which the tests take and
 * compare word for word, while an exceeded triangle budget surfaces as an exception.
 */
#include "common/parser/vrml2/vrml2fixture.h"

#include <vesk/common/parser/vrml2/indexedfacesetnode.h>
#include <vesk/common/parser/vrml2/meshgen.h>
#include <vesk/common/parser/vrml2/shapenode.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace VESK::Common;
using namespace VESK::Common::Parser::VRML2;
using Geom::IndexedTriangle;
using Math::Vec3;

namespace {

// Plain nested vectors, so that expected triangles can be written as brace lists and compared with
// ==.
typedef std::vector<std::vector<uint32_t>> Triangles;

// The two lists outlive a single mesh() call, so indices and counts in a test depend on what it
// meshed before. GoogleTest builds a new fixture for each test, which therefore starts with both
// lists empty.
class MeshGenTest : public VeskTest::Vrml2Test {
protected:
    MeshGenTest() : mVertices(Interface::getGlobalAllocator()), mTriangles(Interface::getGlobalAllocator()) {}

    // Parses `text` and appends its mesh to mVertices and mTriangles.
    void mesh(std::string const& text) {
        // The tree belongs to this helper and goes when it returns; the lists keep coordinates and
        // indices only. The generator is new on each call and so has the default triangle budget;
        // a test that needs another budget makes its own generator.
        std::unique_ptr<GroupNode> root = parseText(text);
        MeshGen generator;
        generator.createMesh(mVertices, mTriangles, root.get());
    }

    // Keeps the order of the three indices, so {0, 1, 2} and {1, 2, 0} count as different. The
    // expectations thereby fix the winding and the first corner as well as the choice of corners.
    Triangles triangles(std::size_t from = 0) const {
        Triangles result;
        for (std::size_t i = from; i < mTriangles.size(); ++i) {
            IndexedTriangle const& t = mTriangles[i];
            result.push_back({t.mIndices[0], t.mIndices[1], t.mIndices[2]});
        }
        return result;
    }

    // Where a transform given by `fields` puts the point `p`.
    Vec3<float> transformed(std::string const& fields, Vec3<float> const& p) {
        // The result is read from position 0, so points of an earlier call must go first. The
        // triangles may pile up, as nothing here reads them.
        mVertices.clear();
        std::ostringstream text;
        // A set without faces adds no vertices, so the point needs a face around it; the two
        // corners at the origin only fill it up to three. The stream writes six significant
        // digits, enough for the short numbers the tests pass.
        text << "Transform { " << fields << " children Shape { geometry IndexedFaceSet { coord Coordinate { point ["
             << p.mX << ' ' << p.mY << ' ' << p.mZ << ", 0 0 0, 0 0 0] } coordIndex [0 1 2] } } }";
        mesh(text.str());
        // If the mesh came out empty, NaN fails the EXPECT_NEAR comparisons that follow instead of
        // reading past the end of the list.
        return mVertices.empty() ? Vec3<float>(NAN, NAN, NAN) : mVertices[0];
    }

    Container::Vector<Vec3<float>> mVertices;
    Container::Vector<IndexedTriangle> mTriangles;
};

// The fourth component must be exactly zero whatever the tolerance, also for a point that a
// translation has moved.
void expectNear(Vec3<double> const& expected, Vec3<float> const& actual, double tolerance) {
    EXPECT_NEAR(expected.mX, actual.mX, tolerance);
    EXPECT_NEAR(expected.mY, actual.mY, tolerance);
    EXPECT_NEAR(expected.mZ, actual.mZ, tolerance);
    EXPECT_EQ(0.0f, actual.mW);
}

// The right-handed rotation of `p` about the unit vector along `axis`, in double precision.
Vec3<double> rotated(Vec3<double> p, Vec3<double> axis, double angle) {
    // The axis is a copy, so normalizing it leaves the caller's value alone. It must not be zero.
    // The next line is Rodrigues' formula: a quarter turn of (1, 0, 0) about z has cosine 0 and
    // sine 1, which leaves z cross x, or (0, 1, 0).
    axis.normalize();
    return p * std::cos(angle) + axis.cross(p) * std::sin(angle) + axis * (axis.dot(p) * (1 - std::cos(angle)));
}

TEST_F(MeshGenTest, BoxCornersAndTrianglesFollowTheBoxTables) {
    mesh("Transform { translation 1 0 0 children Shape { geometry Box { size 2 4 6 } } }");
    // Size 2 4 6 spans x from -1 to 1, y from -2 to 2 and z from -3 to 3; the translation moves x
    // to 0 to 2. The values are small whole numbers, exact as floats, so the lists can be compared
    // without a tolerance.
    std::vector<Vec3<float>> const corners = {{0, -2, 3}, {2, -2, 3}, {2, -2, -3}, {0, -2, -3},
                                              {0, 2, 3},  {2, 2, 3},  {2, 2, -3},  {0, 2, -3}};
    EXPECT_EQ(corners, std::vector<Vec3<float>>(mVertices.begin(), mVertices.end()));
    Triangles const expected = {{0, 1, 5}, {0, 5, 4}, {3, 0, 4}, {3, 4, 7}, {2, 3, 7}, {2, 7, 6},
                                {1, 2, 6}, {1, 6, 5}, {4, 5, 6}, {4, 6, 7}, {3, 2, 1}, {3, 1, 0}};
    ASSERT_EQ(expected, triangles());
    // Every triangle runs counter-clockwise seen from outside the box.
    Vec3<float> const center(1, 0, 0);
    for (std::vector<uint32_t> const& t : expected) {
        // The box is convex, so an outward normal makes a positive product with the way from the
        // center to a corner. For {0, 1, 5} the edges (2, 0, 0) and (2, 4, 0) give the normal (0,
        // 0, 8), and its product with (-1, -2, 3) is 24.
        Vec3<float> normal = (mVertices[t[1]] - mVertices[t[0]]).cross(mVertices[t[2]] - mVertices[t[0]]);
        EXPECT_GT(normal.dot(mVertices[t[0]] - center), 0.0f);
    }
}

TEST_F(MeshGenTest, AppendsBehindWhatTheListsHold) {
    // The entries already there must survive, and new indices must count from the 100 points in
    // front. Two boxes add 2 * 8 vertices and 2 * 12 triangles, giving 116 and 25. The box's first
    // triangle {0, 1, 5} becomes {100, 101, 105}, then {108, 109, 113} for the second box, whose
    // triangles start at position 13.
    mVertices.resize(100, Vec3<float>(9, 9, 9));
    mTriangles.push_back(IndexedTriangle(1, 2, 3));
    mesh("Group { children [ Shape { geometry Box {} } Shape { geometry Box {} } ] }");
    EXPECT_EQ(116u, mVertices.size());
    ASSERT_EQ(25u, mTriangles.size());
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3}), triangles()[0]);
    EXPECT_EQ(Vec3<float>(9, 9, 9), mVertices[99]);
    EXPECT_EQ((std::vector<uint32_t>{100, 101, 105}), triangles()[1]);
    EXPECT_EQ((std::vector<uint32_t>{108, 109, 113}), triangles()[13]);
}

TEST_F(MeshGenTest, TransformsComposeInTheStandardOrder) {
    // The axis has length 2, so this holds only if it is normalized before the rotation is built.
    expectNear({0, 1, 0}, transformed("rotation 0 0 2 1.57079633", {1, 0, 0}), 1e-6);
    // The center is the fixed point of the scale: x = 1 gives (1 - 1) * 2 + 1 = 1, and in the next
    // line x = 0 gives (0 - 1) * 2 + 1 = -1.
    expectNear({1, 0, 0}, transformed("scale 2 1 1 center 1 0 0", {1, 0, 0}), 0);
    expectNear({-1, 0, 0}, transformed("scale 2 1 1 center 1 0 0", {0, 0, 0}), 0);
    expectNear({0, 0, -1}, transformed("rotation 0 1 0 1.57079633 translation 0 0 0", {1, 0, 0}), 1e-6);
    // A zero axis leaves cos(angle) on the diagonal.
    expectNear({std::cos(1.0), 0, 0}, transformed("rotation 0 0 0 1", {1, 0, 0}), 1e-6);
    // The inner transform applies first.
    mVertices.clear();
    // Scaling first gives 1 * 2 + 10 = 12; the opposite order would give (1 + 10) * 2 = 22.
    mesh("Transform { translation 10 0 0 children Transform { scale 2 2 2 children Shape { geometry "
         "IndexedFaceSet { coord Coordinate { point [1 0 0, 0 0 0, 0 1 0] } coordIndex [0 1 2] } } } }");
    expectNear({12, 0, 0}, mVertices[0], 0);

    // Everything at once, against the steps applied to the point one after the other.
    Vec3<double> const translation(1, 2, 3), center(0.5, -1, 0), axis(0, 1, 1), orientation(1, 1, 0);
    double const angle = 0.7, orientationAngle = 0.3;
    Vec3<double> p(0.25, -2, 1.5);
    // The order matters here: move the center to the origin, turn the scale axes into place,
    // scale, turn them back, rotate, and only then add center and translation. The scale differs
    // per axis, so a swapped or missing orientation step would show.
    Vec3<double> expected = p - center;
    expected = rotated(expected, orientation, -orientationAngle);
    expected = Vec3<double>(expected.mX * 2, expected.mY * 3, expected.mZ * 4);
    expected = rotated(expected, orientation, orientationAngle);
    expected = rotated(expected, axis, angle);
    expected = expected + center + translation;
    // The text also sets a quaternion, which the steps above leave out: the result has to follow
    // the rotation field alone.
    expectNear(expected,
               transformed("translation 1 2 3 center 0.5 -1 0 rotation 0 1 1 0.7 scale 2 3 4 "
                           "scaleOrientation 1 1 0 0.3 quaternion 0.5 0.5 0.5 0.5",
                           {0.25f, -2, 1.5f}),
               1e-5);
}

TEST_F(MeshGenTest, FacesAreTriangulated) {
    struct Case {
        char const* fields;
        Triangles triangles;
        // How often a face with fewer than three corners is reported. In "0 1 2 -1 -1 2 3 0" the
        // second -1 closes an empty face, hence 1; "0 1 -1 3" holds a face of two corners and one
        // of a single corner, hence 2. The last face needs no closing -1.
        unsigned int triangulationAsserts;
    } const cases[] = {
        {"coordIndex [0 1 2 3 -1]", {{0, 1, 3}, {1, 2, 3}}, 0},  // equal diagonals: the earliest split
        {"coordIndex [0 1 2 3 -1] ccw FALSE", {{3, 1, 0}, {3, 2, 1}}, 0},
        {"coordIndex [0 1 2]", {{0, 1, 2}}, 0},
        {"coordIndex [0 1 2 -1 -1 2 3 0]", {{0, 1, 2}, {2, 3, 0}}, 1},
        {"coordIndex [0 1 2 -7 2 3 0 -1]", {{0, 1, 2}, {2, 3, 0}}, 0},  // below -1 ends a face too
        {"coordIndex [0 1 -1 3]", {}, 2},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.fields);
        mVertices.clear();
        mTriangles.clear();
        mesh(std::string("Shape { geometry IndexedFaceSet { coord Coordinate { point [0 0 0, 1 0 0, 1 1 0, 0 1 0] } ") +
             c.fields + " } }");
        EXPECT_EQ(4u, mVertices.size());  // every point, used or not
        EXPECT_EQ(c.triangles, triangles());
        // Builds a list with that many copies of the message, empty for 0, so both the number and
        // the wording are compared. Taking the assertions inside the loop keeps those of one case
        // from counting in the next.
        EXPECT_EQ(std::vector<std::string>(c.triangulationAsserts,
                                           "\nError Message: polygon needs at least three vertices for triangulation"),
                  VeskTest::takeAssertions());
    }
    mVertices.clear();
    mesh("Shape { geometry IndexedFaceSet { coord Coordinate { point [0 0 0] } } }");
    EXPECT_TRUE(mVertices.empty());  // no faces, no vertices
}

// A face over the corners of a regular polygon of `corners` corners.
std::string polygonFace(uint32_t corners, char const* extraFields) {
    // The corners run counter-clockwise from (1, 0, 0). The lists end with a separator and the
    // index list has no final -1, both of which the parser and the generator have to accept.
    std::ostringstream text;
    text << "Shape { geometry IndexedFaceSet { " << extraFields << " coord Coordinate { point [";
    for (uint32_t i = 0; i < corners; ++i) {
        double const angle = 2.0 * M_PI * i / corners;
        text << std::cos(angle) << ' ' << std::sin(angle) << " 0, ";
    }
    text << "] } coordIndex [";
    for (uint32_t i = 0; i < corners; ++i) {
        text << i << ' ';
    }
    text << "] } }";
    return text.str();
}

TEST_F(MeshGenTest, LargeConvexFacesAreFannedAndSmallOnesTriangulatedWithTheSmallestPerimeter) {
    // Faces of 1024 corners used to take the cubic triangulation: 16 of them 12 seconds.
    struct Case {
        uint32_t corners;
        char const* fields;
        // With convex left out or TRUE the size decides: exactly MAX_OPTIMAL_FACE_CORNERS corners
        // are not fanned, one more is. At 300 corners, convex FALSE rules the fan out.
        bool fan;
    } const cases[] = {
        {1024, "", true},
        {MeshGen::MAX_OPTIMAL_FACE_CORNERS + 1, "convex TRUE", true},
        {MeshGen::MAX_OPTIMAL_FACE_CORNERS, "", false},
        {300, "convex FALSE", false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.corners << " corners " << c.fields);
        mVertices.clear();
        mTriangles.clear();
        mesh(polygonFace(c.corners, c.fields));
        Triangles made = triangles();
        // A polygon of n corners splits into n - 2 triangles whichever method is used, so the
        // count is checked for both. The fan joins corner 0 to each side not touching it: {0, 1,
        // 2}, {0, 2, 3} and so on up to {0, n - 2, n - 1}.
        ASSERT_EQ(c.corners - 2, made.size());
        Triangles fan;
        for (uint32_t i = 1; i + 1 < c.corners; ++i) {
            fan.push_back({0, i, i + 1});
        }
        // Where no fan is expected, this shows only that the result differs from the fan, not
        // which triangulation was chosen.
        EXPECT_EQ(c.fan, made == fan);
    }
}

// A point of a face's plane: the face's corners are (u, 0, v) or (u, v, 0).
struct Point2 {
    double u;
    double v;
};

// Twice the signed area of the triangle a, b, c.
double turn(Point2 a, Point2 b, Point2 c) {
    // Positive if a, b, c run counter-clockwise with u to the right and v up, and zero if they lie
    // on one line. For (0, 0), (1, 0), (0, 1) it gives 1. The callers rely on the sign as much as
    // on the size.
    return (b.u - a.u) * (c.v - a.v) - (b.v - a.v) * (c.u - a.u);
}

// Twice the signed area of `polygon`.
double doubleArea(std::vector<Point2> const& polygon) {
    // The shoelace sum, with j one corner behind i and starting at the last one, so that the
    // closing side is included. Counter-clockwise corners give a positive sum; the unit square
    // gives 2.
    double sum = 0.0;
    for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        sum += polygon[j].u * polygon[i].v - polygon[i].u * polygon[j].v;
    }
    return sum;
}

// Even-odd rule: a ray from p towards larger u crosses the outline an odd number of times if p is
// inside. A side counts only if its ends lie on different sides of p.v, which also keeps the
// divisor b.v - a.v from being zero. For a point exactly on a side the answer means nothing, so
// callers must pick points off the sides.
bool insidePolygon(std::vector<Point2> const& polygon, Point2 p) {
    bool inside = false;
    for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        Point2 const a = polygon[j];
        Point2 const b = polygon[i];
        if ((a.v > p.v) != (b.v > p.v) && p.u < a.u + (p.v - a.v) * (b.u - a.u) / (b.v - a.v)) {
            inside = !inside;
        }
    }
    return inside;
}

// A comb of `teeth` teeth of width 1, `gap` apart, on a spine of height 1: 4 * `teeth`
// corners, counter-clockwise. The teeth are 3 to 7 high, or all 5 (`even`): then the shortest
// diagonals, across the gaps at the top, lie outside the face.
//
//     _   _       _
//    | | | |_    | |
//    | |_| | |_..| |
//    |_____________|
std::vector<Point2> comb(int teeth, double gap, bool even) {
    // Tooth j covers u from pitch * j to pitch * j + 1. After the two bottom corners the outline
    // runs back from the last tooth to the first: two corners on top of each tooth and two in each
    // gap, so 2 + 2 * teeth + 2 * (teeth - 1) = 4 * teeth.
    double const pitch = 1 + gap;
    std::vector<Point2> corners = {{0, 0}, {pitch * (teeth - 1) + 1, 0}};
    for (int j = teeth - 1; j >= 0; --j) {
        // Uneven heights repeat as 3, 5, 7, 4, 6 for j = 0 to 4, so neighbouring teeth differ.
        double const height = even ? 5 : 3 + (j * 7) % 5;
        corners.push_back({pitch * j + 1, height});
        corners.push_back({pitch * j, height});
        if (j > 0) {
            corners.push_back({pitch * j, 1});
            corners.push_back({pitch * (j - 1) + 1, 1});
        }
    }
    return corners;
}

// A star of `points` spikes between the radii 10 and 3: 2 * `points` corners.
std::vector<Point2> star(int points) {
    std::vector<Point2> corners;
    for (int i = 0; i < 2 * points; ++i) {
        // Steps of pi / points make one full turn over 2 * points corners, counter-clockwise. Even
        // corners are the tips, odd ones the notches between them.
        double const angle = M_PI * i / points;
        double const radius = i % 2 == 0 ? 10 : 3;
        corners.push_back({radius * std::cos(angle), radius * std::sin(angle)});
    }
    return corners;
}

// A face with `corners` in the plane y = 0 (`horizontal`) or z = 0.
std::string faceOf(std::vector<Point2> const& corners, bool horizontal, char const* extraFields) {
    std::ostringstream text;
    // The default of six digits would move corners of a wide comb: with a gap of 0.0625 the last
    // of 256 teeth starts at 270.9375, which would be written as 270.938. Nine digits carry any
    // float through text unchanged.
    text.precision(9);
    text << "Shape { geometry IndexedFaceSet { convex FALSE " << extraFields << " coord Coordinate { point [";
    for (Point2 const& p : corners) {
        text << p.u << (horizontal ? " 0 " : " ") << p.v << (horizontal ? ", " : " 0, ");
    }
    text << "] } coordIndex [";
    for (std::size_t i = 0; i < corners.size(); ++i) {
        text << i << ' ';
    }
    text << "] } }";
    return text.str();
}

TEST_F(MeshGenTest, LargeFacesThatAreNotConvexAreCoveredExactlyOnce) {
    // Faces of 1024 corners used to take the cubic smallest-perimeter triangulation, whose
    // triangles need not stay inside a face that is not convex.
    struct Case {
        char const* what;
        std::vector<Point2> corners;
        bool horizontal;
        bool ccw;
    } const cases[] = {
        {"a comb of 1024 corners, y up", comb(256, 1, false), true, true},
        {"a comb of 1024 corners with narrow gaps", comb(256, 0.0625, true), false, true},
        {"a star of 1024 corners, ccw FALSE", star(512), false, false},
        {"a comb just beyond the smallest-perimeter size", comb(MeshGen::MAX_OPTIMAL_FACE_CORNERS / 4 + 1, 0.0625, true), false,
         true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        mVertices.clear();
        mTriangles.clear();
        mesh(faceOf(c.corners, c.horizontal, c.ccw ? "" : "ccw FALSE"));
        // Indices are looked up in `polygon` below, so the list must hold one vertex per corner. A
        // triangulation without additional points has n - 2 triangles.
        ASSERT_EQ(c.corners.size(), mVertices.size());
        ASSERT_EQ(c.corners.size() - 2, mTriangles.size());
        // The corners as the file gave them, in the face's plane.
        std::vector<Point2> polygon;
        // Taken from the mesh and not from c.corners, so the areas are measured on the coordinates
        // as rounded to float.
        for (Vec3<float> const& p : mVertices) {
            polygon.push_back({p.mX, c.horizontal ? p.mZ : p.mY});
        }
        double const area = doubleArea(polygon);
        std::vector<std::array<Point2, 3>> made;
        double sum = 0.0;
        unsigned int reversed = 0;
        for (IndexedTriangle const& t : mTriangles) {
            // Every triangle in the face's own direction (reversed by ccw FALSE).
            std::array<Point2, 3> triangle = {polygon[t.mIndices[0]], polygon[t.mIndices[1]], polygon[t.mIndices[2]]};
            // Exchanging the first and the last corner undoes the reversal, so both directions go
            // through the same checks.
            if (!c.ccw) {
                std::swap(triangle[0], triangle[2]);
            }
            double const twice = turn(triangle[0], triangle[1], triangle[2]);
            // The product is negative only if the triangle runs against the face. A triangle
            // without area is not counted as reversed.
            reversed += twice * area < 0.0 ? 1 : 0;
            sum += twice;
            made.push_back(triangle);
        }
        EXPECT_EQ(0u, reversed);
        // With no triangle reversed, the areas must add up to that of the face. An overlap as
        // large as a gap would still pass, which is why points are sampled below.
        EXPECT_NEAR(area, sum, std::fabs(area) * 1e-9);
        // Points off every side: inside the face in exactly one triangle, outside in none.
        double minU = polygon[0].u, maxU = minU, minV = polygon[0].v, maxV = minV;
        for (Point2 const& p : polygon) {
            minU = std::min(minU, p.u);
            maxU = std::max(maxU, p.u);
            minV = std::min(minV, p.v);
            maxV = std::max(maxV, p.v);
        }
        double const sign = area > 0.0 ? 1.0 : -1.0;
        unsigned int wrong = 0;
        for (int i = 0; i < 500; ++i) {
            for (int j = 0; j < 20; ++j) {
                // The steps are fine along u, where the combs are long: the first one is 511 wide
                // and 7 high. The odd fractions keep the samples off the corners and sides, where
                // the strict comparisons below would find no triangle.
                Point2 const p = {minU + (maxU - minU) * (i + 0.4321) / 500, minV + (maxV - minV) * (j + 0.5373) / 20};
                int covering = 0;
                for (std::array<Point2, 3> const& t : made) {
                    if (sign * turn(t[0], t[1], p) > 0 && sign * turn(t[1], t[2], p) > 0 &&
                        sign * turn(t[2], t[0], p) > 0) {
                        ++covering;
                    }
                }
                // Counts a point inside the face that has no triangle or several, and a point
                // outside that has one.
                wrong += covering != (insidePolygon(polygon, p) ? 1 : 0) ? 1 : 0;
            }
        }
        EXPECT_EQ(0u, wrong);
    }
}

// Faces that are not simple in their plane have no triangulation inside them; they still get
// n - 2 triangles of their own corners, without an assertion.
TEST_F(MeshGenTest, LargeFacesThatCrossThemselvesStillGetTheirTriangles) {
    std::vector<Point2> crossing;  // a circle's points taken three steps at a time
    // 3 and 101 have no common factor, so each of the 101 points comes up once while the outline
    // goes round three times and crosses itself.
    for (int i = 0; i < 101; ++i) {
        double const angle = 2 * M_PI * ((3 * i) % 101) / 101;
        crossing.push_back({std::cos(angle), std::sin(angle)});
    }
    std::vector<Point2> line;  // every corner on one line, some twice
    // The u values run from 0 to 36 and start again, so corners coincide and the face has no area
    // to go by.
    for (int i = 0; i < 100; ++i) {
        line.push_back({static_cast<double>(i % 37), 0});
    }
    for (std::vector<Point2> const& corners : {crossing, line}) {
        mVertices.clear();
        mTriangles.clear();
        mesh(faceOf(corners, false, ""));
        EXPECT_EQ(corners.size() - 2, mTriangles.size());
        for (IndexedTriangle const& t : mTriangles) {
            EXPECT_TRUE(t.mIndices[0] < corners.size() && t.mIndices[1] < corners.size() &&
                        t.mIndices[2] < corners.size());
        }
    }
}

TEST_F(MeshGenTest, CornersBeyondTheFloatRangeLeaveTheirGeometryOut) {
    // Each scale is a float, their product is not: the corners used to become infinite or NaN.
    mesh("Transform { scale 1e30 1 1 children Transform { scale 1e30 1 1 children [\n"
         "  Shape { geometry Box {} }\n"
         "  Shape { geometry IndexedFaceSet { coord Coordinate { point [0 0 0, 1 0 0, 0 1 0, 1 1 0] }"
         " coordIndex [0 1 2 -1 1 3 2] } } ] } }\n"
         "Transform { scale 1e30 1 1 children Shape { geometry Box {} } }");
    // 1e30 * 1e30 is 1e60, far above the largest float of about 3.4e38. The box is reported once
    // as a whole, the face set once for each of its faces, in the order of the scene.
    EXPECT_EQ((std::vector<std::string>{
                  "finite\nError Message: a box with a corner that is not finite after its transforms; left out",
                  "finite\nError Message: a face with a corner that is not finite after its transforms; left out",
                  "finite\nError Message: a face with a corner that is not finite after its transforms; left out"}),
              VeskTest::takeAssertions());
    // The set keeps its four points although both faces are gone, while the box left out adds no
    // vertex. The last box, under a single scale that still fits, therefore starts at 4: {0, 1, 5}
    // becomes {4, 5, 9}.
    EXPECT_EQ(4u + 8u, mVertices.size());  // the set's points, then the finite box
    Triangles made = triangles();
    ASSERT_EQ(12u, made.size());
    EXPECT_EQ((Triangles{{4, 5, 9}, {4, 9, 8}}), Triangles(made.begin(), made.begin() + 2));
}

TEST_F(MeshGenTest, TrianglesBeyondTheBudgetFailTheMeshAndLeaveTheListsAsTheyWere) {
    std::unique_ptr<GroupNode> root =
        parseText("Shape { geometry Box {} } Shape { geometry Box {} } Shape { geometry IndexedFaceSet {"
                  " coord Coordinate { point [0 0 0, 1 0 0, 0 1 0] } coordIndex [0 1 2] } }");
    // One entry in each list shows that a failure takes back only what the call itself added.
    mVertices.push_back(Vec3<float>(7, 7, 7));
    mTriangles.push_back(IndexedTriangle(0, 0, 0));
    MeshGen generator;
    EXPECT_EQ(MeshGen::DEFAULT_TRIANGLE_BUDGET, generator.getTriangleBudget());
    // The scene needs 12 + 12 + 1 = 25 triangles, so 24 fails only at the last face. By then both
    // boxes have fitted, and still nothing of them may remain in the lists.
    generator.setTriangleBudget(24);
    std::unique_ptr<VRML2ParserException> error = VeskTest::caughtException<VRML2ParserException>(
        [&] { generator.createMesh(mVertices, mTriangles, root.get()); });
    ASSERT_NE(nullptr, error);
    EXPECT_STREQ("VRML2::MeshGen: the scene exceeds the triangle budget of 24 triangles", error->mMessage.getCString());
    EXPECT_EQ(1u, mVertices.size());
    EXPECT_EQ(1u, mTriangles.size());
    // The budget may be used up exactly, and the same generator works again after a failure.
    generator.setTriangleBudget(25);
    generator.createMesh(mVertices, mTriangles, root.get());
    EXPECT_EQ(1u + 8 + 8 + 3, mVertices.size());
    EXPECT_EQ(1u + 25, mTriangles.size());
}

TEST_F(MeshGenTest, TriangulationDoesNotDependOnTheTransform) {
    // Diagonal 0-2 is the shorter one in the file's coordinates; stretched along y by the
    // transform, 1-3 would be.
    mesh("Transform { scale 1 3 1 children Shape { geometry IndexedFaceSet {"
         " coord Coordinate { point [0 0 0, 1.5 0.25 0, 1 2 0, -0.5 1.75 0] } coordIndex [0 1 2 3] } } }");
    // In the file's coordinates diagonal 0-2 measures about 2.24 and 1-3 measures 2.5. With y
    // stretched by 3 they become about 6.08 and 4.92, so choosing after the transform would pick
    // the other one. Both triangles holding corners 0 and 2 proves the split along 0-2.
    ASSERT_EQ(2u, mTriangles.size());
    for (std::vector<uint32_t> const& t : triangles()) {
        std::set<uint32_t> corners(t.begin(), t.end());
        EXPECT_TRUE(corners.count(0) == 1 && corners.count(2) == 1);
    }
}

TEST_F(MeshGenTest, OnlyShapesUnderGroupsInlinesAndTransformsCount) {
    // Boxes stand here in a material, a Switch and a texture, places the generator does not look
    // into for shapes. A Shape without geometry and an empty Group add nothing and raise no error.
    mesh("Shape {} Group {} Appearance { material Shape { geometry Box {} } }\n"
         "Switch { choice Shape { geometry Box {} } }\n"
         "Shape { appearance Appearance { texture Shape { geometry Box {} } } }");
    EXPECT_TRUE(mVertices.empty());
    EXPECT_TRUE(mTriangles.empty());

    std::unique_ptr<GroupNode> root = parseFile(VeskTest::dataPath("vrml2/inline/main.wrl"));
    MeshGen().createMesh(mVertices, mTriangles, root.get());
    EXPECT_EQ(16u, mVertices.size());  // parts/leaf.wrl, once through parts/part.wrl and once directly
    EXPECT_EQ(24u, mTriangles.size());
}

TEST_F(MeshGenTest, EachUseOfACoordinateAddsItsOwnPoints) {
    // USE brings the coordinate in again, so the second set's points lie at 3 to 5 and its indices
    // 2 1 0 become {5, 4, 3}. The two sets share no vertices.
    mesh("Shape { geometry IndexedFaceSet { coord DEF P Coordinate { point [0 0 0, 1 0 0, 0 1 0] } coordIndex [0 1 2] } }\n"
         "Shape { geometry IndexedFaceSet { coord USE P coordIndex [2 1 0] } }");
    EXPECT_EQ(6u, mVertices.size());
    EXPECT_EQ((Triangles{{0, 1, 2}, {5, 4, 3}}), triangles());
}

TEST_F(MeshGenTest, GeometryItCannotUseIsReported) {
    mesh("Shape { geometry IndexedFaceSet { coordIndex [0 1 2] } }");
    EXPECT_EQ("node->mCoord\nError Message: need coordinate set in indexed face set for import",
              VeskTest::takeSingleAssertion());

    std::string face;
    // The <= makes one corner more than allowed, 1025. They may all name point 0, since only their
    // number matters. The short face behind them must still come out, showing that only the
    // oversized one is dropped.
    for (uint32_t i = 0; i <= MeshGen::MAX_FACE_CORNERS; ++i) {
        face += "0 ";
    }
    mesh("Shape { geometry IndexedFaceSet { coord Coordinate { point [0 0 0] } convex FALSE coordIndex [" + face +
         "-1 0 0 0] } }");
    EXPECT_EQ(
        "face.size() <= MAX_FACE_CORNERS\nError Message: a face of 1025 corners is more than 1024; left out",
        VeskTest::takeSingleAssertion());
    EXPECT_EQ((Triangles{{0, 0, 0}}), triangles());

    // Trees a host builds itself: a geometry class the generator does not know, and an
    // index beyond the points.
    struct Cone : GeometryNode {
        Cone() : GeometryNode(7) {}
        void parseFields(ParseInterface*) override {}
        GeometryNode* clone(SharedPtr<Memory::Allocator> const&) const override { return nullptr; }
        char const* getNodeName() const override { return "Cone"; }
    };
    // createMesh takes any node as its root, here a Shape without a group around it.
    ShapeNode shape;
    Cone cone;
    shape.mGeometry = &cone;
    MeshGen().createMesh(mVertices, mTriangles, &shape);
    // The cone is a local variable and, declared after the shape, is destroyed before it.
    // Detaching it keeps the shape from holding a pointer to a dead node.
    shape.mGeometry = nullptr;
    EXPECT_EQ("\nError Message: no conversion routine for geometry of type: 7", VeskTest::takeSingleAssertion());

    std::unique_ptr<GroupNode> root = parseText(
        "Shape { geometry IndexedFaceSet { coord Coordinate { point [0 0 0, 1 0 0, 0 1 0] } coordIndex [0 1 2] } }");
    // The points are numbered 0 to 2, so 3 is the first index out of range. It is put into the
    // tree after parsing, which leaves the check to the generator; the whole face is then dropped,
    // not just the corner.
    static_cast<IndexedFaceSetNode*>(static_cast<ShapeNode*>(root->mChildren[0])->mGeometry)->mCoordIndex[1] = 3;
    mTriangles.clear();
    MeshGen().createMesh(mVertices, mTriangles, root.get());
    EXPECT_EQ("false\nError Message: coordIndex entry 3 is beyond the 3 points; face left out",
              VeskTest::takeSingleAssertion());
    EXPECT_TRUE(mTriangles.empty());
}

}  // namespace
