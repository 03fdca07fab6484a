/*
 * Geometry helpers for 2D distances, plane axes, ray hits, vertex normals and polygon
 * triangulation. The functions keep no state between calls and hand results back through return
 * values or reference parameters. Both mesh routines check indices against the vertex count before
 * reading a corner, but the normals skip just the bad triangle while the triangulation gives up
 * before appending anything. The triangulation first fills two tables from short corner ranges to
 * long ones, then walks the recorded splits to emit triangles.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/geom/utility.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace VESK {
namespace Common {
namespace Geom {
namespace Utility {

using Math::Vec2;
using Math::Vec3;

bool IsPointOnLine2D(Vec2<float> const& a, Vec2<float> const& b, Vec2<float> const& p, float epsilon) {
    return PointOnLine2DTest(a, b).contains(p, epsilon);
}

// Measures to the segment a..b, not the endless line: s is where p projects along it, 0 at a and 1
// at b. For a = (0, 0), b = (4, 0), p = (1, 3), s is 4 / 16 = 0.25 and the distance 12 / 4 = 3.
float DistancePointToLine2D(Vec2<float> const& a, Vec2<float> const& b, Vec2<float> const& p) {
    Vec2<float> d = b - a;
    float lengthSquared = d.lengthSquared();
    float s = d.dot(p - a) / lengthSquared;
    if (s >= 0.0f && s <= 1.0f) {
        return std::fabs(d.mX * (a.mY - p.mY) - d.mY * (a.mX - p.mX)) / std::sqrt(lengthSquared);
    }
    if (s < 0.0f) {
        return (a - p).length();
    }
    return (b - p).length();  // also when s is not a number (a == b)
}

// n need not be of unit length but must not be zero. The results are perpendicular to n and to
// each other, and u x v points against n: n = (0, 0, 1) gives v = (0, 1, 0) and u = (-1, 0, 0).
void GetPlaneCoordSystem(Vec3<float>& u, Vec3<float>& v, Vec3<float> const& n) {
    float const ax = std::fabs(n.mX);
    float const ay = std::fabs(n.mY);
    float const az = std::fabs(n.mZ);
    float maxVal = ax;
    int axis = 0;
    if (ay > maxVal) {
        maxVal = ay;
        axis = 1;
    }
    if (az > maxVal) {
        maxVal = az;
        axis = 2;
    }
    VESK_ASSERT_COND(maxVal > 0.0f, "maxVal > 0", "");

    // The unit axis that follows the largest component cyclically.
    Vec3<float> const next[3] = {Vec3<float>(0, 1, 0), Vec3<float>(0, 0, 1), Vec3<float>(1, 0, 0)};
    // The chosen axis differs from the one where n is largest, so it is never parallel to n and
    // this product cannot vanish for a nonzero n.
    v = n.cross(next[axis]);
    u = n.cross(v);
    u.normalize();
    v.normalize();
}

// t is also an input: the farthest hit accepted, in multiples of direction's length. It is lowered
// only on a hit, so calling this for several planes with the same t leaves the nearest one. Planes
// are hit from either side.
bool IntersectRayPlane(float& t, Vec3<float> const& origin, Vec3<float> const& direction,
                       Vec3<float> const& planePoint, Vec3<float> const& planeNormal) {
    float denominator = planeNormal.dot(direction);
    if (std::fabs(denominator) < 0.0001f) {
        return false;
    }
    float s = -planeNormal.dot(origin - planePoint) / denominator;
    if (s < 0.0f || s > t) {
        return false;
    }
    t = s;
    return true;
}

void ComputeMeshNormals(Container::Vector<Vec3<float>>& normals, Container::Vector<Vec3<float>> const& vertices,
                        Container::Vector<IndexedTriangle> const& triangles) {
    size_t const count = vertices.size();
    normals.resize(count);
    // Sums start from zero, whatever the caller's vector held before.
    for (Vec3<float>& normal : normals) {
        normal = Vec3<float>();
    }
    for (IndexedTriangle const& triangle : triangles) {
        uint32_t const i0 = triangle.mIndices[0];
        uint32_t const i1 = triangle.mIndices[1];
        uint32_t const i2 = triangle.mIndices[2];
        bool const inside = i0 < count && i1 < count && i2 < count;
        VESK_ASSERT(inside, "triangle (" << i0 << ", " << i1 << ", " << i2 << ") indexes beyond the " << count
                                         << " vertices");
        if (!inside) {
            continue;
        }
        Vec3<float> face = (vertices[i1] - vertices[i0]).cross(vertices[i2] - vertices[i0]);
        // Unit length before summing gives each face the same weight at its corners, whatever its
        // area.
        face.normalize();
        normals[i0] += face;
        normals[i1] += face;
        normals[i2] += face;
    }
    for (Vec3<float>& normal : normals) {
        normal.normalize();
    }
}

namespace {

inline float distance(Vec3<float> const& a, Vec3<float> const& b) {
    return (a - b).length();
}

// The tables come from malloc, so they must go back through free, not delete.
struct FreeDeleter {
    void operator()(void* block) const { std::free(block); }
};

// A table from the run-time heap, freed on every way out (appending may throw).
template <class T>
struct HeapTable : std::unique_ptr<T, FreeDeleter> {
    explicit HeapTable(void* block) : std::unique_ptr<T, FreeDeleter>(static_cast<T*>(block)) {}
};

}  // namespace

// Takes time cubic and memory quadratic in n. Only corner distances enter the choice, not whether
// a diagonal stays inside the polygon.
void triangulatePolygon(Container::Vector<Vec3<float>> const& vertices, Container::Vector<uint32_t> const& polygon,
                        Container::Vector<uint32_t>& out) {
    size_t const n = polygon.size();
    if (n < 3) {
        VESK_ASSERT_ALWAYS("polygon needs at least three vertices for triangulation");
        return;
    }
    for (uint32_t index : polygon) {
        VESK_ASSERT(index < vertices.size(), "polygon index " << index << " is beyond the " << vertices.size()
                                                               << " vertices");
        if (index >= vertices.size()) {
            return;
        }
    }

    // Tables of n * n entries, entry (i, j) at i + j * n; sizes in 64 bits so that large
    // polygons fail to allocate instead of wrapping to a small table.
    bool const fits = n <= SIZE_MAX / n / sizeof(float);
    // Zero entries go with a null cost table, which ends the call below. Both element types take
    // four bytes, so the one size check covers both tables.
    size_t const entries = fits ? n * n : 0;
    HeapTable<float> costTable(fits ? std::malloc(entries * sizeof(float)) : nullptr);
    if (!costTable) {
        VESK_ASSERT_ALWAYS("cannot alloc costs array");
        return;
    }
    HeapTable<int32_t> splitTable(std::malloc(entries * sizeof(int32_t)));
    if (!splitTable) {
        VESK_ASSERT_ALWAYS("cannot alloc min array");
        return;
    }
    float* const costs = costTable.get();
    int32_t* const splits = splitTable.get();
    for (size_t e = 0; e < entries; ++e) {
        costs[e] = -1.0f;
        // Neighbouring corners keep this -1, which tells the emit loop that nothing is left to
        // split.
        splits[e] = -1;
    }

    // cost(i, j): the smallest sum of triangle perimeters over the sub-polygon i..j, built
    // from the shortest spans up, so the depth stays constant whatever n is.
    for (size_t i = 0; i + 1 < n; ++i) {
        costs[i + (i + 1) * n] = 0.0f;
    }
    // Both parts of a split have shorter spans than i..j, so their costs are final when read here.
    for (size_t span = 2; span < n; ++span) {
        for (size_t i = 0; i + span < n; ++i) {
            size_t const j = i + span;
            Vec3<float> const& pi = vertices[polygon[i]];
            Vec3<float> const& pj = vertices[polygon[j]];
            float const sideJI = distance(pj, pi);
            float best = FLT_MAX;
            int32_t bestSplit = -1;
            for (size_t k = i + 1; k < j; ++k) {
                Vec3<float> const& pk = vertices[polygon[k]];
                float const perimeter = sideJI + distance(pi, pk) + distance(pk, pj);
                // For a rhombus with sides 5 and diagonals 8 (corners 0, 2) and 6 (corners 1, 3),
                // range 0..3 costs 16 + 16 = 32 at k = 1 and 18 + 18 = 36 at k = 2, so k = 1 wins.
                float const c = perimeter + costs[i + k * n] + costs[k + j * n];
                if (c < best) {  // strict: the smallest k wins ties
                    best = c;
                    bestSplit = static_cast<int32_t>(k);
                }
            }
            costs[i + j * n] = best;
            splits[i + j * n] = bestSplit;
        }
    }

    // Emit: triangle (i, k, j), then the part (i, k), then the part (k, j).
    std::vector<std::pair<size_t, size_t>> pending;
    pending.emplace_back(0, n - 1);
    while (!pending.empty()) {
        size_t const i = pending.back().first;
        size_t const j = pending.back().second;
        pending.pop_back();
        int32_t const k = splits[i + j * n];
        if (k < 0) {
            continue;
        }
        out.push_back(polygon[i]);
        out.push_back(polygon[static_cast<size_t>(k)]);
        out.push_back(polygon[j]);
        pending.emplace_back(static_cast<size_t>(k), j);
        // Pushed last, so popped first, which gives the order stated above. Since i < k < j, each
        // triangle keeps the polygon's direction.
        pending.emplace_back(i, static_cast<size_t>(k));
    }
}

}  // namespace Utility
}  // namespace Geom
}  // namespace Common
}  // namespace VESK
