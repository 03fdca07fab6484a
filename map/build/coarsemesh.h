#ifndef VESK_MAP_BUILD_COARSEMESH_H
#define VESK_MAP_BUILD_COARSEMESH_H

#include <vesk/common/container/vector.h>
#include <vesk/common/math/vec3.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/map/api.h>
#include <vesk/map/build/cancelwatch.h>
#include <vesk/map/build/indexedsurfacepolygonset.h>
#include <vesk/map/build/navmeshoctree.h>

#include <cstdint>

namespace VESK {
namespace Map {
namespace Build {

/// The coarse mesh of one sector, cut from its walkable cubes (NavMeshOctree::buildCells):
/// 1. Regions: cubes of one height class and surface type join across the sides of
///    neighbouring columns whose tops lie at most `stepCells` cubes apart, or one cube more
///    where their floors meet within the unrounded step (see setFloor) (each the other's
///    nearest such cube), one cube per column, every two side by side joined, whatever
///    shape the ground takes (the nodes' height details follow it). Where a region would
///    touch itself only across a corner, one of the two cubes goes to a later
///    region, so that each border loop is a simple lattice polygon apart from the others.
/// 2. Outlines: each region's border loops on the cube border (outer loops counter-clockwise
///    seen from above, holes clockwise). A corner's height is the mean, over the region's
///    cubes around it and the cubes joined to them there, link after link, of each cube's
///    floor at the corner (the plane of the walkable triangle over the cube's column, see
///    setFloor; the cube's top where no floor was given or none lies there), so that two
///    regions that meet at a corner give it the same height.
/// 3. Simplification: where the region on the other side of the border changes (another
///    region, a wall or drop, a side of the sector), a corner stays; the runs between are
///    thinned (Douglas-Peucker) to within SIMPLIFY_TOLERANCE cubes of the cube border in
///    the plane and a third of the step in height (SIMPLIFY_RISE_STEPS), each run in one
///    orientation whichever region it belongs to, so that two regions keep the same corners along their common border; along a wall or
///    drop only outward, so that the region's cubes stay covered. A region whose
///    thinned loops cross, collapse or lose a hole keeps its cube border instead, and so do
///    the regions across from it along their common runs.
/// 4. Convex nodes: each outer loop with its holes (joined by bridges) cut into triangles by
///    ear clipping, which are merged, the longest shared edge first, while the union stays
///    convex and has at most MAX_CORNERS corners. A region that cannot be cut is given one
///    node per cube instead, merged the same way.
/// All plane arithmetic runs on the integer lattice of cube corners, exactly. Corners are
/// written to `out` at their own heights; polygons run counter-clockwise seen from above,
/// with no neighbours yet (the connector links them). One object per sector task, used by
/// its thread only; every temporary comes from the given allocator. Exported for the tests
/// only: not part of the library's interface.
class VESKMAP_API CoarseMesh {
public:
    /// The most corners a node gets from the merge.
    static constexpr uint32_t MAX_CORNERS = 8;
    /// How far (in cubes) a thinned outline may stray from the cube border in the plane.
    static constexpr float SIMPLIFY_TOLERANCE = 1.0f;
    /// In height the thinned outline may stray by the step over this, or SIMPLIFY_TOLERANCE
    /// where that is more: the nodes' height details carry the ground between the corners,
    /// so height needs no finer outline than the plane, while an edge between corners stays
    /// far below a rise the character could not take. Small cubes on rolling ground would
    /// otherwise keep a corner at every cube of rise along the sector sides.
    static constexpr double SIMPLIFY_RISE_STEPS = 3.0;

    /// Where the cubes lie: lattice point p (in half cubes from `mBoxMin`, as
    /// NavMeshOctree::latticePoint) for a cube `cell` has its centre at 2 * cell + (1, 1, 1).
    /// `mRight` and `mForward` are the octree's horizontal directions 1 and 2 (so that
    /// right, forward, up turn counter-clockwise seen from above), `mUp` its up direction.
    /// The sector holds the cubes whose offsets along right and forward lie within
    /// [mRightLow, mRightHigh] and [mForwardLow, mForwardHigh]: the sides beyond face the
    /// neighbouring sectors.
    struct Frame {
        Common::Math::Vec3<int32_t> mRight;
        Common::Math::Vec3<int32_t> mForward;
        Common::Math::Vec3<int32_t> mUp;
        Common::Math::Vec3<float> mBoxMin;
        float mCubeSize;
        int32_t mRightLow;
        int32_t mRightHigh;
        int32_t mForwardLow;
        int32_t mForwardHigh;
        /// Nodes run counter-clockwise in the mesh plane's axes (NavMeshBuildConfig::mXAxis,
        /// mYAxis), as every node of a container does; true when that turn is the opposite of
        /// right-then-forward, so that the corners are handed out in reverse.
        bool mReverseCorners;
    };

    /// The walkable cubes under each node, for the nodes' height details: a node's ground
    /// should follow the floor of its own region's cubes, never a floor of another storey
    /// above or below in the same columns.
    struct Ground {
        /// Per node appended to `out` by build, in order: its region.
        Common::Container::Vector<uint32_t> mNodeRegion;
        /// Region r's cubes are mCubes[mRegionStart[r] .. mRegionStart[r + 1]): their centres
        /// (in the space of the corners), one per column.
        Common::Container::Vector<uint32_t> mRegionStart;
        Common::Container::Vector<Common::Math::Vec3<float>> mCubes;
        explicit Ground(Common::SharedPtr<Common::Memory::Allocator> const& allocator)
            : mNodeRegion(allocator), mRegionStart(allocator), mCubes(allocator) {}
    };

    /// `work` gives every temporary; `watch` is the sector task's cancel watch.
    CoarseMesh(Common::SharedPtr<Common::Memory::Allocator> const& work, CancelWatch& watch);

    /// The walkable triangles of the sector (`numTriangles` x three corners, in world space,
    /// read during build, kept by the caller), from which each cube takes the height of the
    /// floor it stands for; without them (null or none, the default) corners lie on the
    /// cubes' tops, up to a cube above the floor. `stepCubes`, when not below 0, is the
    /// character's step in cubes, unrounded: two cubes beside each other whose tops lie one
    /// cube more than the whole step apart join all the same where their floors meet within
    /// it at both corners of their side (the default -1 joins by the tops alone).
    void setFloor(Common::Math::Vec3<float> const* floor, uint32_t numTriangles, float stepCubes = -1.0f);

    /// The cubes that hold only unwalkable triangles and have room above them (read during
    /// build, kept by the caller; null, the default, for none). A run of at most
    /// MOST_CREASE_CUBES of them across which two walkable cubes face each other joins the
    /// walkable ground where the whole crossing stays within the step: the walkable floors at
    /// its ends within the step of each other, the crease's cubes within the step of the
    /// floors beside them and at most a cube above the higher end. Such a crease is a fold of
    /// rough ground, too steep to stand on but crossed in one stride; its floor runs straight
    /// from one end's floor to the other's. Walls and risers above the step, steep ground
    /// wider than MOST_CREASE_CUBES and creases bridged along fewer than MIN_CREASE_RUN
    /// cubes stay out.
    void setCreases(Common::Container::Vector<NavMeshOctree::WalkableCell> const* steep) { mSteep = steep; }
    /// The widest crease joined, in cubes.
    static constexpr int32_t MOST_CREASE_CUBES = 2;
    /// The fewest bridging cubes of one crease (joined side by side or corner to corner)
    /// that are kept: fewer would open a door narrower than a walker, and on rough steep
    /// ground a maze of such doors between its patches, where crowds stall.
    static constexpr int32_t MIN_CREASE_RUN = 12;

    /// Appends the coarse nodes of `cells` to `out` (its vertices and polygons); false when
    /// the watch saw the build cancelled (`out` then partly filled). `stepCells` (>= 0) is
    /// the largest rise, in cubes, that a region joins. `ground`, when not null, is filled
    /// (cleared first) with the region of each node appended and every region's cubes.
    bool build(Common::Container::Vector<NavMeshOctree::WalkableCell> const& cells, Frame const& frame,
               int32_t stepCells, IndexedSurfacePolygonSet& out, Ground* ground = nullptr);

private:
    Common::SharedPtr<Common::Memory::Allocator> mWork;
    CancelWatch& mWatch;
    Common::Math::Vec3<float> const* mFloor;
    uint32_t mNumFloorTriangles;
    float mFloorStep;
    Common::Container::Vector<NavMeshOctree::WalkableCell> const* mSteep;
};

}  // namespace Build
}  // namespace Map
}  // namespace VESK

#endif
