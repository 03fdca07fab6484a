#ifndef VESK_MAP_BUILD_CONVEXDECOMP_H
#define VESK_MAP_BUILD_CONVEXDECOMP_H

#include <vesk/common/math/vec3.h>
#include <vesk/map/api.h>
#include <vesk/map/build/cancelwatch.h>
#include <vesk/map/build/indexedsurfacepolygonset.h>

#include <atomic>
#include <cstdint>

namespace VESK {
namespace Map {
namespace Build {

/// Cuts one polygon of a sector under construction into convex pieces. The sector task
/// offers every outline polygon to the configured decomposition first and, when that one
/// answers false, to the other one; so a decomposition that cannot cut a polygon says so
/// and leaves the output as it was.
///
/// Pieces keep the input's vertex ids (no vertex is created), so the output set takes over
/// the input set's vertex array once every polygon is cut. Within a call's pieces, an edge
/// along a cut names the piece on its other side by that piece's index in the output set;
/// every other edge is INVALID_NODEID. Pieces list their vertices in the reverse of the
/// input's order: counter-clockwise in the mirrored plane of Geom::Utility::
/// GetPlaneCoordSystem, clockwise seen from above.
///
/// Implementations are made from an allocator (their MemoryManaged base) and deleted
/// through this interface; one object per sector task, used by that task's thread only.
class VESKMAP_API ConvexDecomp {
public:
    virtual ~ConvexDecomp();

    /// Appends the convex pieces of `in`'s polygon `polygonIndex` to `out` (in-out; may be
    /// another set than `in`), each with the input polygon's mHeightClass and
    /// mSurfaceTypeID, and answers true; answers false, with `out` unchanged, when the
    /// polygon cannot be cut this way. `up` is the main axis's unit vector
    /// (NavMeshBuildConfig::MAIN_AXES).
    virtual bool decompose(IndexedSurfacePolygonSet& out, IndexedSurfacePolygonSet const& in, uint32_t polygonIndex,
                           Common::Math::Vec3<float> const& up) = 0;

    /// `cancel` (may be null; must outlive the decomposition's calls) is watched while
    /// decompose runs: once it is set, decompose stops within CancelWatch::CHECK_INTERVAL
    /// steps of its work and answers false with `out` unchanged; so does every later call.
    /// The steps count across calls, so that a run over many small polygons looks too.
    void setCancelFlag(std::atomic<bool> const* cancel) { mCancelWatch.setFlag(cancel); }
    /// Whether a decompose call stopped because the cancel flag was set: its false says
    /// nothing about the polygon then.
    bool wasCancelled() const { return mCancelWatch.cancelled(); }

protected:
    CancelWatch mCancelWatch;
};

}  // namespace Build
}  // namespace Map
}  // namespace VESK

#endif
