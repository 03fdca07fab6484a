/*
 * Holds the steps a convex decomposition shares: checking the polygon to cut, flattening its
 * vertices to plane points, and storing the finished pieces. Pieces are gathered entry by entry,
 * each closed by endPiece, and appendTo then copies them into the output set in one go. Until that
 * copy, neighbours count from the call's own first piece and are not yet indices in the set.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/map/navmesh/globalnodeid.h>

#include "build/convexpieces.h"
#include "build/planeprojection.h"

namespace VESK {
namespace Map {
namespace Build {

using Common::Container::Vector;
using Common::Math::Vec2;
using Common::Math::Vec3;

IndexedSurfacePolygon const* polygonToCut(IndexedSurfacePolygonSet const& in, uint32_t polygonIndex,
                                          char const* countCondition) {
    // The same test follows as a plain branch, so a bad index still yields null where the
    // assertion lets execution go on.
    VESK_ASSERT(polygonIndex < in.mPolygons.size(), "no such polygon");
    if (polygonIndex >= in.mPolygons.size()) {
        return nullptr;
    }
    IndexedSurfacePolygon const& polygon = in.mPolygons[polygonIndex];
    VESK_ASSERT_COND(polygon.mPolygon.size() >= 3, countCondition, "mPolygon cannot have less than 3 nodes");
    return polygon.mPolygon.size() >= 3 ? &polygon : nullptr;
}

bool projectEntries(IndexedSurfacePolygonSet const& in, Vector<SurfacePolygonEdge> const& entries,
                    Vec3<float> const& up, bool reversed, CallArray<Vec2<float>>& points,
                    CallArray<uint32_t>& vertexIDs) {
    PlaneProjection const project(up);
    std::size_t const n = entries.size();
    for (std::size_t k = 0; k < n; ++k) {
        // Reversed, four entries are read as 3, 2, 1, 0; point and id are pushed together, so
        // equal positions in both arrays describe the same vertex.
        uint32_t const vertexID = entries[reversed ? n - 1 - k : k].mVertexID;
        VESK_ASSERT(vertexID < in.mVertices.size(), "vertex id " << vertexID << " outside the vertices");
        if (vertexID >= in.mVertices.size()) {
            return false;
        }
        points.push_back(project(in.mVertices[vertexID]));
        vertexIDs.push_back(vertexID);
    }
    return true;
}

ConvexPieces::ConvexPieces(Common::Memory::Allocator* allocator)
    : mEntries(CallAllocator(allocator)), mEnds(CallAllocator(allocator)) {}

void ConvexPieces::appendTo(IndexedSurfacePolygonSet& out, uint32_t heightClass, uint16_t surfaceTypeID) const {
    std::size_t const before = out.mPolygons.size();
    // Piece numbers shift by the polygons already present: with 5 in the set, piece 2 becomes
    // polygon 7.
    uint32_t const offset = static_cast<uint32_t>(before);
    Common::SharedPtr<Common::Memory::Allocator> const allocator = out.mPolygons.get_allocator().getAllocator();
    try {
        uint32_t first = 0;
        // Ends of 4 and 7 give the entry ranges 0 to 3 and 4 to 6.
        for (uint32_t end : mEnds) {
            out.mPolygons.emplace_back(allocator);
            IndexedSurfacePolygon& piece = out.mPolygons.back();
            piece.mHeightClass = heightClass;
            piece.mSurfaceTypeID = surfaceTypeID;
            piece.mPolygon.reserve(end - first);
            for (uint32_t e = first; e < end; ++e) {
                SurfacePolygonEdge const& entry = mEntries[e];
                // OUTLINE must be singled out before the addition: with an offset of 5 it would
                // wrap round to 4, a valid-looking polygon index.
                piece.mPolygon.push_back(SurfacePolygonEdge(
                    entry.mVertexID,
                    entry.mNeighbourID == OUTLINE ? GlobalNodeID::INVALID_NODEID : entry.mNeighbourID + offset));
            }
            first = end;
        }
    } catch (...) {
        // Drops the half-filled last piece along with the complete ones.
        out.mPolygons.erase(out.mPolygons.begin() + static_cast<std::ptrdiff_t>(before), out.mPolygons.end());
        throw;
    }
}

}  // namespace Build
}  // namespace Map
}  // namespace VESK
