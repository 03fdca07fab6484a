#ifndef VESK_MAP_BUILD_FASTCONVEXDECOMP_H
#define VESK_MAP_BUILD_FASTCONVEXDECOMP_H

#include <vesk/common/math/vec3.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/map/api.h>
#include <vesk/map/build/convexdecomp.h>
#include <vesk/map/build/indexedsurfacepolygonset.h>

#include <cstdint>

namespace VESK {
namespace Map {
namespace Build {

/// The fast convex decomposition: triangulates the polygon by ear clipping on integer
/// coordinates, then merges the triangles back into convex pieces by leaving out the
/// diagonals whose two ends stay convex. Time grows with the square of the entry count.
///
///     FastConvexDecomp* fast = checkedNew(new (workerAllocator) FastConvexDecomp(cubeSize));
///     for (uint32_t i = 0; i < a.mPolygons.size(); ++i) {
///         if (!fast->decompose(b, a, i, NavMeshBuildConfig::MAIN_AXES[axis])) {
///             // offer polygon i to the other decomposition
///         }
///     }
///     delete fast;
///
/// The polygon's entries are projected onto the plane of `up` (Geom::Utility::
/// GetPlaneCoordSystem, which mirrors the outline into counter-clockwise order once the
/// entries are reversed), measured from the first entry's point and scaled by 4 / cube
/// size, rounded to the nearest integer: outline corners on the grid of half cubes keep
/// their exact places. All tests on these integer points are exact, and points that
/// coincide there count as one point.
/// 1. Ear clipping on the reversed ring: a vertex is an ear when the segment between its
///    neighbours lies in both neighbours' cones and meets no ring edge that does not end
///    at one of its points. Ear flags are computed once; then the first ear from the ring
///    head is clipped, its neighbours' flags recomputed (before it leaves the ring) and
///    the following vertex becomes the head, until three vertices are left.
/// 2. Every diagonal whose ends were both convex or straight before its clip is dropped:
///    the triangles on its two sides merge. The others are kept.
/// 3. The last kept diagonal splits the ring; each side is walked into pieces, and the
///    piece behind each further kept diagonal is merged into the piece in front when both
///    turns at the diagonal's ends stay convex or straight, and otherwise becomes a piece
///    of its own that names the piece in front across the diagonal.
/// The pieces are appended in the order the walks close them; see ConvexDecomp for ids,
/// neighbours and the vertex order.
///
/// Failures answer false and leave `out` as it was (the pieces are made in temporaries and
/// appended only on success):
/// - a cancelled build (ConvexDecomp::setCancelFlag; a step is a block of four edges
///   compared, or a ring vertex passed in the search for an ear);
/// - no ear found in a whole round (a self-intersecting or degenerate outline);
/// - a projected coordinate, less the first entry's, times the scale of magnitude 2^30 or
///   more, or not a number
///   (the integer tests would overflow);
/// - the assertions "mNumVertices >= 3\nError Message: mPolygon cannot have less than 3
///   nodes", "polygonIndex < in.mPolygons.size()\nError Message: no such polygon",
///   "vertexID < in.mVertices.size()\nError Message: vertex id " + id + " outside the
///   vertices", "mPolygonIDRemap[polyIter->mID] == -1" and "remapID &
///   DECOMP_POLYINSERTMASK" (the last two guard the piece bookkeeping).
/// Per-call arrays come from the object's allocator (the sector task's working allocator)
/// and are freed before decompose returns; the pieces' edge vectors from `out`'s
/// allocator. Running out of memory throws std::bad_alloc or Memory::OutOfMemoryException,
/// `out` unchanged.
class VESKMAP_API FastConvexDecomp : public ConvexDecomp, public Common::Memory::MemoryManaged {
public:
    /// Marks a piece's place among the new pieces in the remap table, apart from piece ids.
    static constexpr uint32_t DECOMP_POLYINSERTMASK = 0x80000000u;
    /// Projected coordinates less the first entry's, times the scale, must stay below this in
    /// magnitude.
    static constexpr float MAX_SCALED_COORDINATE = 1073741824.0f;

    /// A decomposition for the cube size `cubeSize` (geometry units, above 0): the integer
    /// grid has four points per cube.
    explicit FastConvexDecomp(float cubeSize);
    ~FastConvexDecomp() override;

    FastConvexDecomp(FastConvexDecomp const&) = delete;
    FastConvexDecomp& operator=(FastConvexDecomp const&) = delete;

    bool decompose(IndexedSurfacePolygonSet& out, IndexedSurfacePolygonSet const& in, uint32_t polygonIndex,
                   Common::Math::Vec3<float> const& up) override;

private:
    class Work;

    float mScale;  ///< 4 / cube size
};

}  // namespace Build
}  // namespace Map
}  // namespace VESK

#endif
