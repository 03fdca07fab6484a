#ifndef VESK_MAP_BUILD_POLYGONEDGEREDUCER_H
#define VESK_MAP_BUILD_POLYGONEDGEREDUCER_H

#include <vesk/common/math/vec2.h>
#include <vesk/common/math/vec3.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/map/api.h>
#include <vesk/map/build/cancelwatch.h>
#include <vesk/map/build/indexedsurfacepolygonset.h>

#include <atomic>
#include <cstdint>

namespace VESK {
namespace Map {
namespace Build {

/// Thins out the outline polygons of one sector before they are cut into convex pieces.
/// Outlines traced from voxels follow the cube grid: slanted walls become staircases of
/// cube-sized steps and straight borders carry a vertex per cube. The reducer flattens
/// single steps, drops nearly straight vertices and thins the borders that two polygons
/// share, removing the same vertices from both, so that the borders still match.
///
///     connector->connect(set, step, step, upSign, vertComp);  // neighbours first
///     PolygonEdgeReducer* reducer =
///         checkedNew(new (workerAllocator) PolygonEdgeReducer(NavMeshBuildConfig::MAIN_AXES[axis], cube));
///     reducer->reduce(set);
///     delete reducer;
///
/// All lengths and angles are taken in the plane of the up direction, on the points (P . u,
/// P . v) of Geom::Utility::GetPlaneCoordSystem, which mirror the outlines' orientation.
/// Edge i of a polygon runs from its entry i to entry i + 1 (cyclically); it is a border
/// edge when its mNeighbourID is INVALID_NODEID. Removing a vertex deletes its entry, so
/// that the edge before it takes over the following edge and keeps its own mNeighbourID.
/// L = (cube size + r)^2 + 0.0001 bounds "short" edges (at most a cube long), where r is
/// eight float steps of the set's largest plane coordinate (0 for a set without vertices):
/// far from the origin an edge of one cube between corners rounded each on their own comes
/// out a float step longer or shorter, and is short either way. reduce runs these
/// steps, each on every polygon of more than three entries in polygon order, and writes
/// each polygon back after each step:
/// 1. Step removal: a window pp, p, c, n, nn, nnn goes once around the ring from its first
///    entry. When p -> c and c -> n are border edges and |n - c|^2 <= L, c is removed if
///    |c - p|^2 <= L too, angleAt(n, p, c) lies within 0.01 of pi/2, angleAt(c, pp, p) in
///    [2.3461945, 4.722389] and angleAt(nn, c, n) in [3.9169908, 5.507787] (the window goes
///    on with n as c); else n is removed if n -> nn is a border edge too, |nn - n|^2 <= L,
///    angleAt(n, p, c) lies in [3.9169908, 5.507787], angleAt(nn, c, n) within 0.01 of
///    pi/2 and angleAt(nnn, n, nn) in [2.3461945, 4.722389] (the window keeps c). So only
///    steps of one cube each way go: a corner after a longer run stays, since cutting it
///    would shave a triangle a cube deep off the run, and a strip one cube wide would end
///    in a sliver no body fits through behind a link a cube wide.
/// 2. Straight vertices: each entry c once; removed when p -> c and c -> n are border
///    edges and angleAt(n, p, c) lies within 0.08726646 (5 degrees) of pi.
/// 3. Shared borders: where p, c and n of polygon i all name polygon r (below the polygon
///    count, not i, more than three entries), r's first entry j within 0.01 of c is looked
///    up; when r's entry j + 1 lies within 0.01 of p, a joint walk follows the border,
///    index a from j downwards in r (modulo r's current count) as the window moves on in
///    i, while p, c and n name r and r's entries a, a - 1 and a - 2 name i: c and r's entry
///    a (the same point) are removed together when |n - c|^2 <= L and angleAt(n, p, c) lies
///    within 0.08726646 of pi/2 or 3 pi/2 and angleAt(nn, c, n) within it of 3 pi/2, or
///    when |n - c|^2 > L and angleAt(n, p, c) lies within it of pi. The walk ends at i's
///    ring head; the window then moves on by one.
/// A removal that any step calls for is skipped when the edge joining the removed vertex's
/// neighbours would cross or touch another edge of its polygon (on a shared border, of
/// either polygon), or fold back over the edge before or after it: judged corner by corner,
/// a run of removals along a gently curving border could otherwise cut across a nearby part
/// of the outline, and no convex decomposition covers such a polygon. No step takes a
/// polygon below three entries, and polygons of three entries or fewer are never changed.
/// A polygon is written back from its ring head: its first entry, or, when that was
/// removed, the entry before it (the one before that, when it went too, and so on). "Once
/// around" ends when the window would move past the last entry of the ring as it stood
/// when the step began.
///
/// The set keeps its polygons' order, heights and surface types, and its mVertices is never
/// touched. A polygon that refers to a vertex id outside mVertices is left as it is and is
/// not used as a neighbour. The per-call arrays, among them a grid of each polygon's edges
/// that keeps the test above from reading the whole outline for every removal, come from
/// the reducer's allocator (the sector task's working allocator) and are freed before
/// reduce returns. One reducer per sector task, used by that task's thread only. Nothing is
/// reported; running out of memory throws std::bad_alloc.
class VESKMAP_API PolygonEdgeReducer : public Common::Memory::MemoryManaged {
public:
    /// `up` is the main axis's unit vector (NavMeshBuildConfig::MAIN_AXES), `cubeSize` the
    /// build's voxel edge (geometry units).
    PolygonEdgeReducer(Common::Math::Vec3<float> const& up, float cubeSize);
    ~PolygonEdgeReducer() override;

    PolygonEdgeReducer(PolygonEdgeReducer const&) = delete;
    PolygonEdgeReducer& operator=(PolygonEdgeReducer const&) = delete;

    /// Runs the steps above on `set` (in-out).
    void reduce(IndexedSurfacePolygonSet& set);

    /// `cancel` (may be null; must outlive the reducer's calls) is watched while reduce
    /// runs: once it is set, reduce stops within CancelWatch::CHECK_INTERVAL steps (a step
    /// is a ring position, or an entry looked at or moved on a shared border) and returns
    /// with the set partly reduced but whole, to be thrown away.
    void setCancelFlag(std::atomic<bool> const* cancel) { mCancelWatch.setFlag(cancel); }
    /// Whether a reduce call stopped because the cancel flag was set.
    bool wasCancelled() const { return mCancelWatch.cancelled(); }

    /// The counter-clockwise angle at `c` from the ray c -> `b` to the ray c -> `a`, in [0,
    /// 2 pi) radians: atan2 of the unit vector towards a minus atan2 of the unit vector
    /// towards b (a zero vector stays zero), plus 6.2831855 when negative.
    static float angleAt(Common::Math::Vec2<float> const& a, Common::Math::Vec2<float> const& b,
                         Common::Math::Vec2<float> const& c);

private:
    class Ring;

    void removeSteps(Ring& ring);
    void removeStraightVertices(Ring& ring);
    void reduceSharedBorders(Ring& ring, uint32_t polygonID);
    // The first entry of `other` at point `c` if the one after it lies at `p`, else
    // INVALID_NODEID.
    uint32_t sharedEntry(Common::Container::Vector<SurfacePolygonEdge> const& other, Common::Math::Vec2<float> const& c,
                         Common::Math::Vec2<float> const& p);
    // The joint walk from window c (in-out) and r's entry a; false when it came back to
    // the ring head.
    bool walkSharedBorder(Ring& ring, uint32_t& c, uint32_t polygonID, uint32_t r, uint32_t a);
    /// Whether removing entry `i` of `polygon` keeps it from crossing or touching itself.
    bool canRemoveEntry(Common::Container::Vector<SurfacePolygonEdge> const& polygon, uint32_t i) const;

    Common::Math::Vec3<float> mUp;
    float mCubeSize;
    float mShortEdge;  ///< L: the largest squared length of a short edge, set by reduce

    // During reduce: the set, its vertices in the plane, and which polygons may be read.
    IndexedSurfacePolygonSet* mSet;
    Common::Math::Vec2<float> const* mPoints;
    Common::Container::Vector<bool> const* mUsable;
    CancelWatch mCancelWatch;
};

}  // namespace Build
}  // namespace Map
}  // namespace VESK

#endif
