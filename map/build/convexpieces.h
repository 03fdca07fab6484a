#ifndef VESK_MAP_BUILD_CONVEXPIECES_H
#define VESK_MAP_BUILD_CONVEXPIECES_H

#include <vesk/common/container/vector.h>
#include <vesk/common/math/vec2.h>
#include <vesk/common/math/vec3.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/common/memory/stlallocator.h>
#include <vesk/map/build/indexedsurfacepolygonset.h>

#include <cstdint>
#include <vector>

namespace VESK {
namespace Map {
namespace Build {

/// What both convex decompositions do alike: find the polygon to cut, project its entries,
/// and hold the pieces of one call until they are all known, so that a call that fails
/// leaves the output set untouched.

/// A per-call array of a decomposition. It names its allocator without counting a reference
/// (each count takes the allocator's lock): the call keeps the allocator for all of its
/// arrays, which are gone before it returns.
template <class T>
using CallArray = std::vector<T, Common::Memory::PlainSTLAllocator<T>>;
/// Makes a CallArray of any element type: `CallArray<T> array(CallAllocator(allocator))`.
using CallAllocator = Common::Memory::PlainSTLAllocator<uint8_t>;

/// The polygon `polygonIndex` of `in`, or null after the assertion "polygonIndex <
/// in.mPolygons.size()\nError Message: no such polygon" or, for fewer than three entries,
/// `countCondition` + "\nError Message: mPolygon cannot have less than 3 nodes".
IndexedSurfacePolygon const* polygonToCut(IndexedSurfacePolygonSet const& in, uint32_t polygonIndex,
                                          char const* countCondition);

/// Appends the points (P . u, P . v) of `entries`' vertices in the plane of `up`
/// (PlaneProjection) and their vertex ids, in entry order or, with `reversed`, the other way
/// round. False after the assertion "vertexID < in.mVertices.size()\nError Message: vertex id
/// " + id + " outside the vertices".
bool projectEntries(IndexedSurfacePolygonSet const& in, Common::Container::Vector<SurfacePolygonEdge> const& entries,
                    Common::Math::Vec3<float> const& up, bool reversed,
                    CallArray<Common::Math::Vec2<float>>& points, CallArray<uint32_t>& vertexIDs);

/// The pieces of one decompose call, entry by entry: each entry a vertex id of the input
/// set and the position of the piece across its edge among this call's pieces.
class ConvexPieces {
public:
    /// An entry's neighbour where its edge is part of the outline.
    static constexpr uint32_t OUTLINE = 0xFFFFFFFF;

    /// `allocator` (kept alive by the caller for the object's life) holds the entries.
    explicit ConvexPieces(Common::Memory::Allocator* allocator);

    void addEntry(uint32_t vertexID, uint32_t neighbour) { mEntries.push_back(SurfacePolygonEdge(vertexID, neighbour)); }
    /// Names the piece across the edge of the entry added last (OUTLINE for none).
    void setLastNeighbour(uint32_t neighbour) { mEntries.back().mNeighbourID = neighbour; }
    /// Ends the piece whose entries were added last.
    void endPiece() { mEnds.push_back(static_cast<uint32_t>(mEntries.size())); }

    /// Appends the pieces to `out`, each with `heightClass` and `surfaceTypeID`; neighbours
    /// become indices in `out`, outline edges INVALID_NODEID. All or, on an exception, none.
    void appendTo(IndexedSurfacePolygonSet& out, uint32_t heightClass, uint16_t surfaceTypeID) const;

private:
    CallArray<SurfacePolygonEdge> mEntries;
    CallArray<uint32_t> mEnds;  ///< per piece, the end of its entries
};

}  // namespace Build
}  // namespace Map
}  // namespace VESK

#endif
