/*
 * Answers how high the ground of a mesh node lies and where a ray meets it, and stores the data
 * those answers rest on. A node's ground is its height detail, a small triangle set, if it has
 * one, and otherwise the fan of triangles over its corner vertices. Height queries take a shortcut
 * for flat nodes and otherwise go through interpolateGround, which works on the point's position
 * in the plane of the container's x and y axes. The build-only setters change the per-node bits
 * and details, keep the counts in step with them, and refresh or drop what was derived from them.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/geom/ray3d.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshsector.h>

#include "memory/mapallocator.h"
#include "navmesh/groundsurface.h"
#include "navmesh/vec3axis.h"

#include <cmath>
#include <new>

namespace VESK {
namespace Map {

using Common::Math::Vec2;
using Common::Math::Vec3;

namespace {

bool isFinite(Vec3<float> const& point) {
    return std::isfinite(point.mX) && std::isfinite(point.mY) && std::isfinite(point.mZ);
}

}  // namespace

// --- the ground of a node --------------------------------------------------------------------

NodeHeightDetail NavMeshSector::getNodeHeightDetail(unsigned int nodeID) const {
    // Details are optional for the whole sector, so a null table, like an id out of range, gives
    // an empty detail. A node without one has a slot with null pointers and zero counts, which
    // comes out empty as well.
    if (mHeightDetails == nullptr || nodeID >= mNumNodes) {
        return NodeHeightDetail();
    }
    StoredHeightDetail const& stored = mHeightDetails[nodeID];
    return NodeHeightDetail(stored.mPoints, stored.mNumPoints, stored.mTriangles, stored.mNumTriangles);
}

// Shared by the height and the coordinate query: value turns a 3D corner into the number to
// interpolate, so one search for the triangle serves both. nodeID is not checked here and must be
// in range.
template <class Value>
float NavMeshSector::interpolateGround(Vec2<float> const& planePoint, unsigned int nodeID, Value value) const {
    Vec3<float> const& xAxis = mContainer->getXAxis();
    Vec3<float> const& yAxis = mContainer->getYAxis();
    // A triangle count other than zero is what marks a node as having detail; the table has a slot
    // for each node once one node has any.
    if (mHeightDetails != nullptr && mHeightDetails[nodeID].mNumTriangles != 0) {
        StoredHeightDetail const& detail = mHeightDetails[nodeID];
        Vec3<float> const* points = detail.mPoints;
        uint8_t const* triangles = detail.mTriangles;
        // Three byte indices per triangle, laid end to end: corner 2 of triangle 4 is entry 14,
        // which names a point of this node's detail and not a sector vertex.
        auto const cornerOf = [&](uint32_t t, uint32_t corner) -> Vec3<float> const& {
            return points[triangles[3 * t + corner]];
        };
        if (mDetailPlanes != nullptr) {
            // The plane positions and box sizes of all nodes share two sector-wide arrays. The
            // node's offsets lead to its part, after which the indices are the same as in the
            // detail itself.
            Vec2<float> const* detailPlane = mDetailPlanes + mDetailOffsets[nodeID].points;
            float const* boxSizes = mDetailBoxSizes + mDetailOffsets[nodeID].triangles;
            auto const planeOf = [&](uint32_t t, uint32_t corner) { return detailPlane[triangles[3 * t + corner]]; };
            auto const valueOf = [&](uint32_t t, uint32_t corner) { return value(cornerOf(t, corner)); };
            // The cell's list holds every triangle that a point of the cell may lie on or near
            // (see makeDetailGrids and GroundSurface::LISTED_LEAST): where the point lies on or
            // near one of them, the pick among them is the pick among all.
            DetailGrid const* grid = mDetailGrids != nullptr ? &mDetailGrids[nodeID] : nullptr;
            // Zero columns mean the node has no grid. A point outside the grid's bounds, or one
            // with a NaN coordinate, fails these comparisons and takes the full pass with boxes
            // below.
            if (grid != nullptr && grid->columns != 0 && planePoint.mX >= grid->minX && planePoint.mX <= grid->maxX &&
                planePoint.mY >= grid->minY && planePoint.mY <= grid->maxY) {
                // Cells are numbered row by row: row 2, column 1 of a grid with 4 columns is cell
                // 2 * 4 + 1 = 9.
                uint32_t const cell =
                    GroundSurface::gridCell(grid->minY, grid->perY, grid->rows, planePoint.mY) * grid->columns +
                    GroundSurface::gridCell(grid->minX, grid->perX, grid->columns, planePoint.mX);
                // A cell's list runs from its own start to the start of the next cell, so starts
                // of 12 and 15 mean three triangles. The last cell needs one more start after it.
                uint16_t const* starts = mDetailGridStarts + grid->firstStart + cell;
                uint8_t const* listed = mDetailGridItems + grid->firstItem + starts[0];
                GroundSurface::TrianglePick pick = GroundSurface::pickTriangle(
                    planePoint, static_cast<uint32_t>(starts[1] - starts[0]),
                    [&](uint32_t k, uint32_t corner) { return planeOf(listed[k], corner); },
                    static_cast<float const*>(nullptr));
                if (pick.triangle >= 0 && !pick.isSliver && pick.least >= GroundSurface::LISTED_LEAST) {
                    // The pick counts within the cell's list, while valueOf expects the node's own
                    // triangle numbers. With a list of 4, 7, 9 a pick of 1 becomes triangle 7.
                    pick.triangle = listed[pick.triangle];
                    return GroundSurface::valueOfPick(pick, valueOf);
                }
                // No triangle lies near the point then, nor does one that the boxes let
                // through hold it (it would be listed): interpolateInPlane would weigh them
                // all again after its boxes' pass, which is done at once.
                return GroundSurface::interpolateInPlane(planePoint, detail.mNumTriangles, planeOf, valueOf);
            }
            return GroundSurface::interpolateInPlane(planePoint, detail.mNumTriangles, planeOf, valueOf, boxSizes);
        }
        return GroundSurface::interpolate(planePoint, detail.mNumTriangles, cornerOf, xAxis, yAxis, value);
    }
    NavMeshNode const& node = mNodes[nodeID];
    // Nodes with fewer than three corners have no triangle to interpolate in: none gives 0, one or
    // two give the first corner's value. This also keeps the mNumEdges - 2 below at one or more.
    if (node.mNumEdges == 0) {
        return 0.0f;
    }
    if (node.mNumEdges < 3) {
        return value(mVertices[node.mEdges[0].mVertexID]);
    }
    // The fan from the first corner: triangle t is corners 0, t + 1, t + 2.
    auto const fanCorner = [](uint32_t t, uint32_t corner) { return corner == 0 ? 0 : t + corner; };
    auto const cornerOf = [&](uint32_t t, uint32_t corner) -> Vec3<float> const& {
        return mVertices[node.mEdges[fanCorner(t, corner)].mVertexID];
    };
    // With stored plane positions the corners need no projection onto the axes; the 3D vertices
    // are read just for their values. Five corners give three triangles, the last (t = 2) being
    // corners 0, 3 and 4.
    if (mCornerPlanes != nullptr) {
        Vec2<float> const* planes = mCornerPlanes + mEdgeOffsets[nodeID];
        return GroundSurface::interpolateInPlane(
            planePoint, node.mNumEdges - 2, [&](uint32_t t, uint32_t corner) { return planes[fanCorner(t, corner)]; },
            [&](uint32_t t, uint32_t corner) { return value(cornerOf(t, corner)); });
    }
    return GroundSurface::interpolate(planePoint, node.mNumEdges - 2, cornerOf, xAxis, yAxis, value);
}

float NavMeshSector::getGroundHeightInPlane(Vec2<float> const& planePoint, unsigned int nodeID) const {
    NavMeshNode const& node = mNodes[nodeID];
    Vec3<float> const up = mContainer->getUpDirection();
    // A flat node has one height throughout, so its first corner answers for any point and
    // planePoint is not used.
    if (isNodeFlat(nodeID)) {
        return node.mNumEdges == 0 ? 0.0f : up.dot(mVertices[node.mEdges[0].mVertexID]);
    }
    return interpolateGround(planePoint, nodeID, [&](Vec3<float> const& p) { return up.dot(p); });
}

float NavMeshSector::getGroundHeight(Vec3<float> const& point, unsigned int nodeID) const {
    return getGroundHeightInPlane(Vec2<float>(mContainer->getXAxis().dot(point), mContainer->getYAxis().dot(point)),
                                  nodeID);
}

// Differs from getGroundHeight in what it returns: the ground's component along the main axis, not
// its dot product with the up direction. The two need not agree when up is not exactly that axis.
float NavMeshSector::getGroundCoordinate(Vec3<float> const& point, unsigned int nodeID) const {
    NavMeshNode const& node = mNodes[nodeID];
    uint32_t const axis = mContainer->getMainAxis();
    if (isNodeFlat(nodeID)) {
        return node.mNumEdges == 0 ? 0.0f : axisComponent(mVertices[node.mEdges[0].mVertexID], axis);
    }
    Vec2<float> const planePoint(mContainer->getXAxis().dot(point), mContainer->getYAxis().dot(point));
    return interpolateGround(planePoint, nodeID, [axis](Vec3<float> const& p) { return axisComponent(p, axis); });
}

// Tests the ray against each ground triangle and keeps the nearest hit. The ray is changed only on
// a hit, so a caller can pass the same ray to node after node and its fraction shrinks to the
// closest one.
bool NavMeshSector::intersectGround(Common::Geom::Ray3D<unsigned int, float>& ray, unsigned int nodeID,
                                    Vec3<float> const& direction, float length) const {
    // Rays along the ground miss it, as they miss a flat node's plane.
    if (!(std::fabs(mContainer->getUpDirection().dot(direction)) >= 0.0001f)) {
        return false;
    }
    // The search reaches only as far as the hit the ray already carries: length 10 and fraction
    // 0.5 give a reach of 5, and a hit at distance 3 then sets the fraction to 0.3.
    float const reach = length * ray.mFraction;
    // A negative distance stands for a miss, both here and in what intersectTriangle returns.
    float nearest = -1.0f;
    auto test = [&](Vec3<float> const& a, Vec3<float> const& b, Vec3<float> const& c) {
        float const distance = GroundSurface::intersectTriangle(ray.mStart, direction, reach, a, b, c);
        if (distance >= 0.0f && (nearest < 0.0f || distance < nearest)) {
            nearest = distance;
        }
    };
    if (mHeightDetails != nullptr && mHeightDetails[nodeID].mNumTriangles != 0) {
        StoredHeightDetail const& detail = mHeightDetails[nodeID];
        for (uint32_t t = 0; t < detail.mNumTriangles; ++t) {
            uint8_t const* corners = detail.mTriangles + 3 * t;
            test(detail.mPoints[corners[0]], detail.mPoints[corners[1]], detail.mPoints[corners[2]]);
        }
    } else {
        NavMeshNode const& node = mNodes[nodeID];
        Vec3<float> const& first = mVertices[node.mEdges[0].mVertexID];
        for (uint32_t i = 1; i + 1 < node.mNumEdges; ++i) {
            test(first, mVertices[node.mEdges[i].mVertexID], mVertices[node.mEdges[i + 1].mVertexID]);
        }
    }
    if (nearest < 0.0f) {
        return false;
    }
    ray.mID = nodeID;
    ray.mFraction = nearest / length;
    return true;
}

// --- build only ----------------------------------------------------------------------------

void NavMeshSector::setNodeCornerHeights(uint32_t nodeID, bool cornerHeights) {
    VESK_ASSERT_COND(nodeID < mNumNodes, "nodeID < mNumNodes", "Node id out of range");
    // Returning when the bit already has the wanted value keeps mNumCornerHeights equal to the
    // number of set bits, as each later step changes exactly one.
    if (nodeID >= mNumNodes || hasNodeCornerHeights(nodeID) == cornerHeights) {
        return;
    }
    if (mCornerHeights == nullptr) {
        // One bit per node, rounded up to whole bytes: 10 nodes take 2 bytes. Node 13 is bit 5
        // (mask 32) of byte 1.
        uint32_t const bytes = (mNumNodes + 7) / 8;
        mCornerHeights = allocateArray<uint8_t>(allocatorOf(*this).get(), bytes);
        for (uint32_t i = 0; i < bytes; ++i) {
            mCornerHeights[i] = 0;
        }
    }
    uint8_t const bit = static_cast<uint8_t>(1u << (nodeID & 7));
    if (cornerHeights) {
        mCornerHeights[nodeID >> 3] = static_cast<uint8_t>(mCornerHeights[nodeID >> 3] | bit);
        ++mNumCornerHeights;
    } else {
        mCornerHeights[nodeID >> 3] = static_cast<uint8_t>(mCornerHeights[nodeID >> 3] & ~bit);
        --mNumCornerHeights;
    }
    // The node's box holds its corners whatever their ground, so the node search stays; the
    // tables keep the node's flatness and its middle point on the ground.
    if (mNodeCorners != nullptr) {
        mNodeCorners[nodeID].flat = isNodeFlat(nodeID);
        mMiddlePoints[nodeID] = computeNodeMiddlePoint(nodeID);
    }
}

void NavMeshSector::releaseCornerHeights() {
    if (mCornerHeights != nullptr) {
        allocatorOf(*this)->free(mCornerHeights);
    }
    // The null pointer makes the next setNodeCornerHeights allocate a fresh, zeroed table, which a
    // count of 0 has to match.
    mCornerHeights = nullptr;
    mNumCornerHeights = 0;
}

void NavMeshSector::setNodeHeightDetail(uint32_t nodeID, NodeHeightDetail const& detail) {
    VESK_ASSERT_COND(nodeID < mNumNodes, "nodeID < mNumNodes", "Node id out of range");
    if (nodeID >= mNumNodes) {
        return;
    }
    // Everything is checked before anything is stored, so a refused detail leaves the node as it
    // was. The null checks come first because the loops below stop at once when fits is false and
    // so never read a missing array.
    bool fits = detail.mNumPoints <= NodeHeightDetail::MAX_POINTS &&
                detail.mNumTriangles <= NodeHeightDetail::MAX_TRIANGLES &&
                (detail.mNumPoints == 0 || detail.mPoints != nullptr) &&
                (detail.mNumTriangles == 0 || (detail.mTriangles != nullptr && detail.mNumPoints >= 3));
    for (uint32_t i = 0; fits && i < detail.mNumPoints; ++i) {
        fits = isFinite(detail.mPoints[i]);
    }
    // Indices count from 0: with 5 points, 4 is the highest allowed. The queries use them without
    // checking again.
    for (uint32_t i = 0; fits && i < 3 * detail.mNumTriangles; ++i) {
        fits = detail.mTriangles[i] < detail.mNumPoints;
    }
    VESK_ASSERT(fits, "Height detail out of its limits");
    if (!fits) {
        return;
    }
    Common::SharedPtr<Common::Memory::Allocator> allocator = allocatorOf(*this);
    if (detail.isEmpty()) {
        if (mHeightDetails != nullptr && mHeightDetails[nodeID].mNumTriangles != 0) {
            releaseHeightDetail(mHeightDetails[nodeID]);
            --mNumHeightDetails;
        }
        return;
    }
    if (mHeightDetails == nullptr) {
        mHeightDetails = allocateArray<StoredHeightDetail>(allocator.get(), mNumNodes);
        // Each slot starts out empty, since the other methods read mNumTriangles of any node as
        // soon as the table exists.
        for (uint32_t i = 0; i < mNumNodes; ++i) {
            new (&mHeightDetails[i]) StoredHeightDetail{nullptr, nullptr, 0, 0};
        }
    }
    // The copy is completed before the slot is touched. If the second allocation throws, the
    // points are freed and the old detail and the count stay valid. It also lets detail point into
    // the node's own stored arrays, which are freed only after copying.
    StoredHeightDetail copy{nullptr, nullptr, detail.mNumPoints, detail.mNumTriangles};
    copy.mPoints = allocateArray<Vec3<float>>(allocator.get(), detail.mNumPoints);
    try {
        copy.mTriangles = allocateArray<uint8_t>(allocator.get(), 3 * detail.mNumTriangles);
    } catch (...) {
        releaseHeightDetail(copy);
        throw;
    }
    for (uint32_t i = 0; i < detail.mNumPoints; ++i) {
        new (&copy.mPoints[i]) Vec3<float>(detail.mPoints[i]);
    }
    for (uint32_t i = 0; i < 3 * detail.mNumTriangles; ++i) {
        copy.mTriangles[i] = detail.mTriangles[i];
    }
    StoredHeightDetail& slot = mHeightDetails[nodeID];
    // Replacing a detail leaves the count alone; only a slot that was empty adds one.
    if (slot.mNumTriangles != 0) {
        releaseHeightDetail(slot);
    } else {
        ++mNumHeightDetails;
    }
    slot = copy;
    // The node's box takes in the samples, which may lie below its corners.
    initNodeSearch(false);
    releasePointTables();
}

// Copes with a half-built detail, whose triangles are still null, and leaves the slot empty so
// that a second call frees nothing. The count is left to the caller.
void NavMeshSector::releaseHeightDetail(StoredHeightDetail& detail) {
    Common::SharedPtr<Common::Memory::Allocator> allocator = allocatorOf(*this);
    if (detail.mPoints != nullptr) {
        allocator->free(detail.mPoints);
    }
    if (detail.mTriangles != nullptr) {
        allocator->free(detail.mTriangles);
    }
    detail = StoredHeightDetail{nullptr, nullptr, 0, 0};
}

void NavMeshSector::releaseHeightDetails() {
    if (mHeightDetails == nullptr) {
        return;
    }
    // The arrays of each node go first, as the table holds the only pointers to them.
    for (uint32_t i = 0; i < mNumNodes; ++i) {
        releaseHeightDetail(mHeightDetails[i]);
    }
    allocatorOf(*this)->free(mHeightDetails);
    mHeightDetails = nullptr;
    mNumHeightDetails = 0;
}

}  // namespace Map
}  // namespace VESK
