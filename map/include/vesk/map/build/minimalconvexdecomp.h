#ifndef VESK_MAP_BUILD_MINIMALCONVEXDECOMP_H
#define VESK_MAP_BUILD_MINIMALCONVEXDECOMP_H

#include <vesk/common/math/vec3.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/map/api.h>
#include <vesk/map/build/convexdecomp.h>
#include <vesk/map/build/indexedsurfacepolygonset.h>

#include <cstdint>

namespace VESK {
namespace Map {
namespace Build {

/// The minimal convex decomposition: cuts a polygon into convex pieces so that the cuts,
/// summed, are as short as its dynamic programme can find. Slower than FastConvexDecomp
/// (time grows with the cube of the entry count, memory with its square); the sector task
/// uses it first when the configuration asks for it, and otherwise for the polygons the fast
/// one cannot cut.
///
///     MinimalConvexDecomp* minimal = checkedNew(new (workerAllocator) MinimalConvexDecomp(0.0f));
///     if (!minimal->decompose(b, a, i, NavMeshBuildConfig::MAIN_AXES[axis])) {
///         // offer polygon i to the other decomposition
///     }
///     delete minimal;
///
/// The entries are projected onto the plane of `up` (Geom::Utility::GetPlaneCoordSystem),
/// in entry order; the projection mirrors the outline, so the polygon runs clockwise there.
/// A vertex is flagged when twice the signed area of it and its two neighbours is at least
/// -0.0001: reflex or nearly straight.
/// 1. Visibility: from every vertex a, a sweep forward and one backward around the ring
///    marks the vertices hidden behind flagged vertices. At a flagged vertex o past which
///    the ring turns away from a, a ray continues from o in the direction a -> o; the
///    nearest ring edge it meets (hits within 0.0001 of each other go to the edge whose
///    midpoint lies nearer o) ends the hidden stretch, whose vertices are marked unseen; a
///    vertex that lies on the line of sight itself stays seen, in both sweeps. Only
///    diagonals between seen pairs are ever cut, and only those with a flagged end.
/// 2. The programme: cost(i, j) is the least total cut length of the part of the polygon
///    behind the diagonal i-j, that diagonal's length included. The piece at the diagonal is
///    built vertex by vertex from i towards j; every vertex keeps a stack of partial pieces
///    (fragments) that reach it, and a partial piece is extended only where the turn stays
///    convex. Sub-problems are solved once each, on an explicit stack: their nesting is as
///    deep as the ring is long.
/// 3. The pieces: the one at the edge from entry 0 to entry n-1 first, then, breadth first,
///    the one behind each of its cuts, and so on.
/// See ConvexDecomp for the pieces' ids, neighbours and vertex order.
///
/// Failures answer false and leave `out` as it was:
/// - a cancelled build (ConvexDecomp::setCancelFlag; a step is a ring position of a sweep,
///   four edges of a ray cast, or one partial piece offered to a vertex);
/// - more than MAX_VERTICES entries;
/// - no convex piece found for the whole polygon or behind one of its cuts (a vertex that no
///   partial piece reaches, or a diagonal whose part has no piece), or as many pieces as
///   entries;
/// - the assertions "mN >= 3\nError Message: mPolygon cannot have less than 3 nodes",
///   "polygonIndex < in.mPolygons.size()\nError Message: no such polygon", "vertexID <
///   in.mVertices.size()\nError Message: vertex id " + id + " outside the vertices",
///   "bestFragment\nError Message: no best fragment found" and "len > 0\nError Message:
///   the visible line cannot be of length zero" (both guard the programme's bookkeeping).
/// Per-call arrays, the fragment pool and the chain pools come from the object's allocator
/// (the sector task's working allocator); they are given back before decompose returns. A
/// sub-problem's partial pieces go once it is solved, only its piece's chain is kept: what a
/// call holds grows with the pieces of the solved parts, not with the programme's n^3 steps. The
/// pieces' edge vectors come from `out`'s allocator. Running out of memory throws
/// std::bad_alloc or Memory::OutOfMemoryException, `out` unchanged. One object per sector
/// task, used by that task's thread only.
class VESKMAP_API MinimalConvexDecomp : public ConvexDecomp, public Common::Memory::MemoryManaged {
public:
    /// The most entries a polygon may have: the diagonal table holds n (n + 1) / 2 entries
    /// and the programme's time grows with n^3, so a longer outline would stall a worker;
    /// it is left to the fast decomposition.
    static constexpr uint32_t MAX_VERTICES = 1024;
    /// Records per segment of the pool of the solved parts' chains.
    static constexpr uint32_t POOL_SEGMENT_SIZE = 1024;

    /// A decomposition that first moves every projected vertex by `offset` (geometry units)
    /// along the unit normal of its corner, (s.y, -s.x) with s the normalised sum of the
    /// unit vectors along its two edges, each vertex seeing its predecessor already moved.
    /// The sector task passes 0, which leaves the points as they are.
    explicit MinimalConvexDecomp(float offset);
    ~MinimalConvexDecomp() override;

    MinimalConvexDecomp(MinimalConvexDecomp const&) = delete;
    MinimalConvexDecomp& operator=(MinimalConvexDecomp const&) = delete;

    bool decompose(IndexedSurfacePolygonSet& out, IndexedSurfacePolygonSet const& in, uint32_t polygonIndex,
                   Common::Math::Vec3<float> const& up) override;

private:
    class Work;

    float mOffset;
};

}  // namespace Build
}  // namespace Map
}  // namespace VESK

#endif
