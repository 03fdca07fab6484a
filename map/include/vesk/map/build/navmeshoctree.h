#ifndef VESK_MAP_BUILD_NAVMESHOCTREE_H
#define VESK_MAP_BUILD_NAVMESHOCTREE_H

#include <vesk/common/container/list.h>
#include <vesk/common/container/segmentvector.h>
#include <vesk/common/container/vector.h>
#include <vesk/common/geom/aabb3d.h>
#include <vesk/common/math/vec3.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/map/api.h>
#include <vesk/map/build/cancelwatch.h>
#include <vesk/map/build/geometryinfo.h>
#include <vesk/map/build/outlinepolygon.h>
#include <vesk/map/build/sectortrianglelist.h>
#include <vesk/map/build/triangleclass.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace VESK {
namespace Map {
namespace Build {

class NavMeshBuildConfig;

/// Turns the input triangles that touch one sector into the walkable outlines of that
/// sector. The triangles are voxelised into an octree of cubes of the configured cube size;
/// an occupied cube whose triangles the host's classifier accepts is a walkable top surface
/// when nothing lies right above it and the free height above it reaches a height class.
/// Walkable cubes are linked to their four horizontal neighbours of the same surface type
/// and a matching clearance, and the border of each linked region is traced into one
/// OutlinePolygon: the outer border counter-clockwise seen from above, holes clockwise and
/// joined to it by bridge paths. Collinear outline vertices are removed at the end.
///
///     NavMeshOctree* octree = new (allocator) NavMeshOctree(config, build->mInputGeometry);
///     octree->build(lists, numLists, sectorBox, config.mMainAxis, outlines);
///     delete octree;
///
/// Geometry is expressed relative to the main axis (NavMeshBuildConfig::MAIN_AXES): cells
/// are addressed by integer positions (x, y, z) on the world axes, and "up" and the four
/// horizontal directions are integer offsets chosen by the main axis, the directions
/// running counter-clockwise seen from above.
///
/// A triangle marks every cube it comes within 0.0001 of (so that a floor lying on a cube
/// face marks the cubes on both sides); with cube sizes near or below that distance each
/// triangle marks many cubes, and time and memory grow accordingly.
///
/// The configuration must be prepared (its height classifier exists); the input is read
/// only and must outlive the octree. Arrays live in the octree's allocator (the sector
/// task's working allocator), the outlines in the allocator of the caller's list. An octree
/// is used by one thread: its lookup cache makes even lookups unsafe for concurrent use.
/// The host's classifiers are called from that thread.
///
/// Failures: a configuration without height classifier raises "heightClass\nError Message:
/// No heightclassifier set in buildconfig" at construction, and build then gives nothing.
/// build gives up on a sector, with one assertion and no outline, when it would need more
/// than MAX_DEPTH levels ("depth <= MAX_DEPTH\nError Message: Sector needs too many cubes
/// per edge, increase the cube size or decrease the sector size") or more than MAX_LOOP_ID
/// + 1 border loops ("loopID <= MAX_LOOP_ID\nError Message: Too many border loops in
/// sector"). Should the links of a region ever not close into an outline, that region is
/// left out with an assertion whose condition is "outline traced". Running out of memory
/// throws std::bad_alloc or Memory::OutOfMemoryException.
class VESKMAP_API NavMeshOctree : public Common::Memory::MemoryManaged {
public:
    /// Records per segment of the node and leaf arrays.
    static constexpr uint32_t SEGMENT_SIZE = 65536;
    /// Entries per segment of the flood fill's queue: 80 KiB. A segment of SEGMENT_SIZE
    /// entries (1.25 MiB) would be mostly empty in a sector of a few thousand walkable
    /// leaves, and every worker's scratch allocator would keep one between its tasks.
    static constexpr uint32_t QUEUE_SEGMENT_SIZE = 4096;
    /// The most levels below the root: cell positions, and the position one step beyond the
    /// grid, must fit an int32.
    static constexpr int32_t MAX_DEPTH = 30;
    /// A leaf's loop id while it has none.
    static constexpr uint32_t NO_LOOP = 0xFFFFFF;
    /// Steps of the voxelisation, traversals and flood fill between two looks at the cancel
    /// flag: a look is one atomic load, and this many steps take well under a millisecond.
    static constexpr uint32_t CANCEL_CHECK_INTERVAL = 1024;
    /// The largest border loop id: loop ids take the low 24 bits of Octant::mRegion.
    static constexpr uint32_t MAX_LOOP_ID = 0xFFFFFE;

    /// Octant::mFlags bits; bits 4 to 7 (LINK_SHIFT) link the cell to its neighbour in
    /// horizontal direction 0 to 3.
    enum OctantFlag { OCTANT_WALKABLE = 1, OCTANT_TRACED = 2, OCTANT_MERGENODE = 4 };
    static constexpr int LINK_SHIFT = 4;
    /// Octant::mRegion: bits 0 to 23 the border loop id, bits 24 to 27 (TRACED_SHIFT) the
    /// border edge in direction k is traced, bits 28 to 31 (PATH_SHIFT) the path bits of
    /// direction k (towards the flood fill's parent, or along a bridge path).
    static constexpr int TRACED_SHIFT = 24;
    static constexpr int PATH_SHIFT = 28;

    /// A leaf: one occupied cube.
    struct Octant {
        uint8_t mFlags;
        /// The leaf's clearance + 1 once the neighbour pass has scanned it, else 0 (and for
        /// clearances beyond 254 cells, which are scanned each time); in what would be padding.
        uint8_t mClearance;
        uint16_t mSurfaceTypeID;  ///< given by the triangle classifier
        uint32_t mRegion;

        Octant() : mFlags(0), mClearance(0), mSurfaceTypeID(0), mRegion(NO_LOOP) {}
    };

    /// An inner node: its existing children (mask bit i for child i) are stored one after
    /// another, in child order, from mFirstChild on in the next level's array.
    struct OctreeNode {
        uint32_t mChildMask;
        uint32_t mFirstChild;

        OctreeNode() : mChildMask(0), mFirstChild(0xFFFFFFFF) {}
    };

    /// Called by traverse for every leaf, with its cell position (mW 0).
    class VESKMAP_API LeafFunctional {
    public:
        virtual ~LeafFunctional();
        virtual void operator()(Common::Math::Vec3<int32_t> const& cell, Octant& leaf) = 0;
    };

    /// `config` (prepared) is read here: the octree copies its cube size, height classes and
    /// largest physical height. `input` (the build's geometry) is read only and must outlive
    /// the octree.
    NavMeshOctree(NavMeshBuildConfig const& config, Common::Container::Vector<GeometryInfo> const& input);
    ~NavMeshOctree() override;

    NavMeshOctree(NavMeshOctree const&) = delete;
    NavMeshOctree& operator=(NavMeshOctree const&) = delete;

    /// Builds the octree of the triangles in `lists` (`numLists` entries; triangles that
    /// GeometryInfo::readTriangle refuses are left out) inside `sectorBox` (world
    /// coordinates), with the up direction MAIN_AXES[`mainAxis`] (0 to 5, else an assertion
    /// and nothing), and appends one OutlinePolygon per walkable region to `out`. Cells
    /// whose centre lies outside `sectorBox` are never made. Call it once per octree.
    void build(SectorTriangleList const* lists, uint32_t numLists, Common::Geom::AABB3D<float> const& sectorBox,
               int32_t mainAxis, Common::Container::List<OutlinePolygon>& out);

    /// `cancel` (may be null; must outlive build) is watched while build runs: once it is
    /// set, build stops within CANCEL_CHECK_INTERVAL steps and appends no outline.
    /// A walkable cube as the voxel and neighbour passes leave it (a leaf that keeps
    /// OCTANT_WALKABLE): its cell, the height class of its clearance and its surface type.
    struct WalkableCell {
        Common::Math::Vec3<int32_t> mCell;
        uint32_t mHeightClass;
        uint16_t mSurfaceTypeID;
    };

    /// The first passes of build (box, voxels, walkability and height classes), then every
    /// walkable cube appended to `out`, instead of the outlines: the coarse build grows its
    /// own regions from them and puts them in an order of its own. The cubes are build's
    /// leaves, found another way: each triangle is clipped to the columns of cubes it spans
    /// (the cubes tested a little larger, as build tests them), and they come column by
    /// column, each column from the top down; no tree is made, so traverse then visits the
    /// leaves in that order and findOctant finds none. The clipping is made in double
    /// precision where build's cube test is made in float: the two agree on every scene and
    /// case tried, but a triangle that grazes a cube within float rounding of the test's
    /// margin could be taken by one and not the other. A box of more than 4096 cubes on an
    /// edge, or whose row of columns holds more than 2^22 cubes, is subdivided as build does,
    /// and its cubes come in traversal order. Same arguments and conditions as build;
    /// `out` gains nothing when build would give no outline for want of leaves or a height
    /// classifier, or when the build is cancelled. Read the cubes' positions with
    /// getDirection, getUp and latticePoint afterwards. Unlike build, it asks a triangle's
    /// classifier once and hands the verdict to every later cell the triangle touches (the
    /// host keeps its verdicts unchanged while a build runs, TriangleClassifier): a cell
    /// then sees the verdict a fresh record got, which is the same for a classifier that
    /// writes both fields.
    void buildCells(SectorTriangleList const* lists, uint32_t numLists, Common::Geom::AABB3D<float> const& sectorBox,
                    int32_t mainAxis, Common::Container::Vector<WalkableCell>& out);
    /// As buildCells, and besides appends to `steep` every cube that holds triangles none of
    /// which is walkable (too steep, or of geometry without a classifier) and that has room
    /// above it of some height class, with that class and surface type 0: the coarse build
    /// reads them to bridge creases too narrow and low to stop a walker.
    void buildCells(SectorTriangleList const* lists, uint32_t numLists, Common::Geom::AABB3D<float> const& sectorBox,
                    int32_t mainAxis, Common::Container::Vector<WalkableCell>& out,
                    Common::Container::Vector<WalkableCell>& steep);
    /// As buildCells with `steep`: the same cubes with the same classes and surfaces, in the
    /// same order, appended to `out` and `steep` in the same cases; but the column pass hands
    /// each cube out as it reads it and keeps no leaf, so that traverse visits none and
    /// findOctant finds none afterwards. For a caller that wants the cubes alone (the coarse
    /// build): it spares the leaves' memory (one leaf, cell and clearance per occupied cube,
    /// where the lists take only the cubes with room above them) and the pass that reads the
    /// leaves back. A box too large for the column pass is subdivided as buildCells does it,
    /// and its leaves then stay.
    ///
    /// `corners` (in, may be null): what GeometryInfo::readTriangle gives for every listed
    /// triangle, three corners each in the order of the lists, for a caller that read them
    /// already (every listed triangle then reads); they are taken over in place of reading the
    /// triangles again, and `corners` is left empty. Ignored, and the triangles read, unless it
    /// holds three corners per listed triangle and every list names a geometry of the input.
    void buildCellsWithoutLeaves(SectorTriangleList const* lists, uint32_t numLists,
                                 Common::Geom::AABB3D<float> const& sectorBox, int32_t mainAxis,
                                 Common::Container::Vector<WalkableCell>& out,
                                 Common::Container::Vector<WalkableCell>& steep,
                                 Common::Container::Vector<Common::Math::Vec3<float>>* corners = nullptr);
    /// Horizontal direction k (0 to 3, counter-clockwise seen from above) and the up
    /// direction of the main axis of the last build, as cell offsets.
    Common::Math::Vec3<int32_t> const& getDirection(int32_t k) const { return mDirections[k & 3]; }
    Common::Math::Vec3<int32_t> const& getUp() const { return mUp; }
    /// The point at `halfCubes` half cube sizes from the box's minimum corner on each axis
    /// (a cell's centre lies at 2 * cell + (1, 1, 1)), rounded once, so that a point shared
    /// by several cells comes out as the same float from each.
    Common::Math::Vec3<float> latticePoint(Common::Math::Vec3<int32_t> const& halfCubes) const;
    /// The box's minimum corner and the cube size of the last build.
    Common::Math::Vec3<float> const& getBoxMin() const { return mBoxMin; }
    float getCubeSize() const { return mCubeSize; }

    void setCancelFlag(std::atomic<bool> const* cancel) { mCancelWatch.setFlag(cancel); }
    /// Whether the last build stopped because the cancel flag was set.
    bool wasCancelled() const { return mCancelWatch.cancelled(); }

    /// The leaf at `cell`, or null when the cell lies outside the grid (a coordinate outside
    /// [0, cells per edge)), holds no leaf, or buildCells made the leaves without a tree.
    /// Once the subdivision is done it reads a table of the nodes of 2 x 2 x 2 cells;
    /// before, or when that table would be too large, it descends the tree from the path of
    /// the previous lookup, which it remembers. Valid during and after build.
    Octant* findOctant(Common::Math::Vec3<int32_t> const& cell);

    /// Calls `functional` for every leaf, depth first, children in child order (after
    /// buildCells' column pass: in the order that pass made them).
    void traverse(LeafFunctional& functional);

    /// Removes the vertices of `polygon`'s outline (a ring) that lie on the line between
    /// their neighbours: where the unit vectors to the two neighbours have a dot product of
    /// at most cos(pi - `angleTolerance`) (radians; a zero-length edge counts as a turn).
    /// The walk tests each vertex once in ring order from the first, goes on after a
    /// removal with the removed vertex's successor, and ends by testing once more the
    /// vertex it started from (or the first vertex's predecessor, when the first vertex was
    /// removed). A removal that would leave fewer than three vertices empties the outline
    /// instead. An outline of fewer than three vertices stays as it is and raises the
    /// assertion "polygon.size() >= 3". build() applies it with 1 degree to every outline.
    static void simplifyCollinear(OutlinePolygon& polygon, float angleTolerance);

private:
    class BuildNeighbourBits;
    class MarkFaceBorder;
    class BuildFinalPolygon;
    class CollectCells;
    class RoomClasses;
    struct BorderEntry {
        uint32_t mLeaf;  ///< index in mLeaves
        Common::Math::Vec3<int32_t> mCell;
    };

    bool setUpBox(Common::Geom::AABB3D<float> const& sectorBox);
    /// Caches the listed triangles: their corners taken over from `corners` (may be null) as
    /// buildCellsWithoutLeaves describes it, else read.
    void cacheTriangles(SectorTriangleList const* lists, uint32_t numLists,
                        Common::Container::Vector<Common::Math::Vec3<float>>* corners);

    // The passes of build, in their order, each in a source of its own. The members declared
    // inline below are defined beside the sources, where every pass reads them.
    /// Makes the nodes and leaves from the cached triangles, each leaf walkable where a
    /// classifier accepts one of its triangles.
    void voxelise();
    /// Confirms the walkable leaves by their clearance and links the neighbours among them.
    void linkNeighbours();
    /// Gives the border leaves of each linked region their loop ids and queues them for
    /// floodFillBorderQueue.
    void markBorders();
    /// Appends the outline of each linked region to `out`.
    void traceOutlines(Common::Container::List<OutlinePolygon>& out);

    /// Makes the children of node `nodeIndex` from its `count` triangles (`triangles`, in
    /// their order), and below them the subtree.
    void subdivide(uint32_t nodeIndex, uint32_t const* triangles, uint32_t count,
                   Common::Math::Vec3<float> const& centre, float edge, int32_t levelsLeft);
    /// Offers `leaf`'s triangles to their classifiers: triangles[firstHit], then each later
    /// one of the `count` for which `touches`(its position in `triangles`) holds.
    template <class Touches>
    void classifyLeaf(Octant& leaf, uint32_t const* triangles, uint32_t firstHit, uint32_t count,
                      Touches const& touches);
    /// buildCells' last level: makes the leaves of node `nodeIndex` (cells only) from its
    /// `count` triangles in one pass, each triangle's verdict asked once; `touchingOf`(t,
    /// allowed) gives the cells of `allowed` that triangle t touches, `open` the cells that
    /// may be made. The leaves come out as classifyLeaf would make them.
    template <class Touching>
    void makeCellsOnce(uint32_t nodeIndex, Touching const& touchingOf, uint32_t const* triangles, uint32_t count,
                       uint32_t open);
    /// traverse for a functional of a known type: the build's own passes are final classes,
    /// so their calls per leaf are made directly (and inlined) rather than through the vtable.
    template <class Functional>
    void traverseLeaves(Functional& functional);
    template <class Functional>
    void traverseNode(Functional& functional, uint32_t index, int32_t level,
                      Common::Math::Vec3<int32_t> const& minCell);

    static constexpr uint32_t NO_LEAF = 0xFFFFFFFF;
    /// leafAt(cell) for a cell inside the grid; on a miss `emptyShift` (out) receives the
    /// log2 of the edge, in cells, of the aligned empty cube that holds `cell`.
    inline uint32_t leafAt(Common::Math::Vec3<int32_t> const& cell, int32_t& emptyShift);
    /// leafAt(cell, emptyShift) down the tree, from the lookup cache.
    __attribute__((noinline)) uint32_t descend(Common::Math::Vec3<int32_t> const& cell, int32_t& emptyShift);
    int32_t clearance(Common::Math::Vec3<int32_t> const& cell);
    /// clearance(cell) read from the block table (made), for the cell of a leaf.
    int32_t blockClearance(Common::Math::Vec3<int32_t> const& cell);
    /// clearance(cell) of `leaf`, the leaf of `cell`: the neighbour pass asks for most
    /// leaves up to five times, and the leaves do not change while it runs.
    int32_t leafClearance(Common::Math::Vec3<int32_t> const& cell, Octant& leaf);
    bool findHeightClass(float height, uint32_t& classID, float& low, float& high) const;
    bool isLinked(Octant const& leaf, int32_t direction) const {
        return (leaf.mFlags & (1u << (LINK_SHIFT + direction))) != 0;
    }
    uint32_t newLoop();
    uint32_t componentOf(uint32_t loopID);
    void joinComponents(uint32_t fromLoop, uint32_t toLoop);
    void floodFillBorderQueue();
    void markBridge(uint32_t index, Common::Math::Vec3<int32_t> cell, int32_t direction);
    /// The index of the leaf at `cell` (inside or outside the grid), or NO_LEAF.
    inline uint32_t leafAt(Common::Math::Vec3<int32_t> const& cell);
    /// The index of the leaf at `next`, the cell in direction `direction` of leaf `index`, or
    /// NO_LEAF: read from mNeighbours when the two are linked, else looked up.
    inline uint32_t stepFrom(uint32_t index, Common::Math::Vec3<int32_t> const& next, int32_t direction);

    Common::Math::Vec3<float> topPoint(Common::Math::Vec3<int32_t> const& cell) const;
    /// Both buildCells and buildCellsWithoutLeaves (`keepLeaves` false): `steep` null leaves
    /// the unwalkable cubes out.
    void collectCells(SectorTriangleList const* lists, uint32_t numLists, Common::Geom::AABB3D<float> const& sectorBox,
                      int32_t mainAxis, Common::Container::Vector<WalkableCell>& out,
                      Common::Container::Vector<WalkableCell>* steep, bool keepLeaves,
                      Common::Container::Vector<Common::Math::Vec3<float>>* corners = nullptr);
    /// What every build does first: the directions of `mainAxis`, the box and the cached
    /// triangles (their corners from `corners` as cacheTriangles takes them); false when
    /// nothing follows.
    bool setUp(SectorTriangleList const* lists, uint32_t numLists, Common::Geom::AABB3D<float> const& sectorBox,
               int32_t mainAxis, Common::Container::Vector<Common::Math::Vec3<float>>* corners = nullptr);

    Common::Container::Vector<GeometryInfo> const& mInput;
    bool mHasHeightClasses;

    // Height classes: ascending physical heights and their class ids.
    Common::Container::Vector<float> mHeightKeys;
    Common::Container::Vector<uint32_t> mHeightClassIDs;
    float mMaxPhysicalHeight;
    int64_t mClearanceCells;  ///< f: cells that the largest physical height spans

    // The cubic box and its grid.
    float mCubeSize;
    Common::Geom::AABB3D<float> mSectorBox;
    Common::Math::Vec3<float> mBoxMin;
    Common::Math::Vec3<float> mBoxMax;
    Common::Math::Vec3<float> mCentre;
    Common::Math::Vec3<float> mCellOrigin;
    int32_t mDepth;
    int32_t mNumCells;  ///< per box edge: 2^mDepth

    // Directions of the main axis.
    Common::Math::Vec3<int32_t> mDirections[4];
    Common::Math::Vec3<int32_t> mUp;
    Common::Math::Vec3<float> mUpFloat;

    Common::Container::SegmentVector<OctreeNode, SEGMENT_SIZE> mNodes;
    Common::Container::SegmentVector<Octant, SEGMENT_SIZE> mLeaves;

    // The listed triangles, read once: three corners each, and where they came from.
    Common::Container::Vector<Common::Math::Vec3<float>> mCorners;
    /// Per cached triangle, the lowest and highest corner coordinate on x, y and z.
    struct TriangleBox {
        float mLow[3];
        float mHigh[3];
    };
    Common::Container::Vector<TriangleBox> mTriangleBoxes;
    Common::Container::Vector<uint32_t> mTriangleGeometry;
    Common::Container::Vector<uint32_t> mTriangleIndex;
    /// buildCells only: each cached triangle's verdict once asked (mVerdictKnown), so that
    /// the classifier is asked once per triangle rather than once per cell.
    bool mVerdictOnce = false;
    Common::Container::Vector<TriangleClass> mVerdicts;
    Common::Container::Vector<uint8_t> mVerdictKnown;
    /// Frees the cached triangles, their verdicts and the subdivision's lists (buildCells,
    /// once the leaves stand).
    void releaseTriangles();
    /// Where the column pass puts the cubes when it keeps no leaves: the lists of
    /// buildCellsWithoutLeaves (mSteep null: the unwalkable cubes are left out), and the
    /// height classes of the rooms above them.
    struct CellLists {
        Common::Container::Vector<WalkableCell>* mOut;
        Common::Container::Vector<WalkableCell>* mSteep;
        RoomClasses* mClasses;
        /// Lists the cube `cell` (its surface `surface` when `walkable`) with `room` cells of
        /// room above it, as both buildCells and buildCellsWithoutLeaves list cubes: no room
        /// right above, or room of no height class, lists nothing.
        inline void take(Common::Math::Vec3<int32_t> const& cell, bool walkable, uint16_t surface,
                         int32_t room) const;
    };
    /// buildCells' voxel pass in place of voxelise: each triangle clipped to the columns of
    /// cubes it spans, the cubes of each column that its clipped part reaches made leaves.
    /// The leaves, column by column and each column from the top down, go to mLeaves, their
    /// cells to mLeafCells and their clearances to mLeafClearances; no node is made. With
    /// `direct` (may be null) the cubes go straight to its lists instead, as collectCells
    /// would put them there, and no leaf is made. False when the grid is too deep or too
    /// large for a grid of every cube (voxelise then does the work).
    bool rasteriseColumns(CellLists const* direct);
    /// Entries per segment of mLeafCells and mLeafClearances (128 KiB of cells). The cells
    /// come leaf by leaf, their count unknown until the last band of columns: a vector would
    /// copy them at each growth and leave the blocks it outgrew behind, touched in vain.
    static constexpr uint32_t LEAF_CELL_SEGMENT_SIZE = 8192;
    /// The leaves' cells, by leaf: rasteriseColumns notes them as it makes the leaves, and
    /// buildCells collects them from the tree otherwise; traverse reads them when set.
    Common::Container::SegmentVector<Common::Math::Vec3<int32_t>, LEAF_CELL_SEGMENT_SIZE> mLeafCells;
    /// The leaves' clearances in cells (the scan's limit + 1 where none is within it), by
    /// leaf, as rasteriseColumns or buildCells finds them.
    Common::Container::SegmentVector<int32_t, LEAF_CELL_SEGMENT_SIZE> mLeafClearances;
    // The triangles (indices into the cache above) of the nodes being subdivided: all of
    // them for the root, then per level the eight lists of the children of the node there,
    // one after the other.
    Common::Container::Vector<Common::Container::Vector<uint32_t>> mLevelTriangles;
    /// Per triangle of the node being subdivided, in its list's order: the mask of the
    /// children it touches.
    Common::Container::Vector<uint8_t> mTriangleChildren;

    // Lookup cache: the inner node visited at each level on the way to mCacheCell.
    uint32_t mCacheNodes[MAX_DEPTH + 1];
    int32_t mCacheLevels;  ///< levels of mCacheNodes that are valid; 0 while empty
    Common::Math::Vec3<int32_t> mCacheCell;
    /// The inner node at each level on the way to the leaf traverse is visiting.
    uint32_t mTraversalPath[MAX_DEPTH + 1];
    /// Sets the lookup cache to the path of the leaf traverse is visiting, at `cell`: a
    /// functional that looks up its neighbours one after another (each lookup leaving the
    /// cache elsewhere) starts each from its own leaf's parent this way, not from high up.
    void cacheTraversalPath(Common::Math::Vec3<int32_t> const& cell);

    /// The most entries of the block table (mBlocks): 8 bytes each.
    static constexpr uint32_t MAX_BLOCK_GRID = 1u << 17;
    /// Copies of the nodes of the last level above the cells (a block: 2 x 2 x 2 cells) by
    /// block position, over the box of the blocks that exist (mBlockMin, mBlockSpan blocks per
    /// axis; a block not made reads as a node without children). Made once the octree stands,
    /// so that the lookups and clearance scans of the passes over it read one entry per cell
    /// instead of descending; empty when the octree has fewer than two levels or the box would
    /// need more than MAX_BLOCK_GRID entries, and then lookups descend.
    Common::Container::Vector<OctreeNode> mBlocks;
    Common::Math::Vec3<int32_t> mBlockMin;
    Common::Math::Vec3<int32_t> mBlockSpan;
    /// The walk of a clearance scan through mBlocks: the up axis (0 to 2) and its step (+1
    /// or -1), the place of the axis's bit in a child pattern, the box of the blocks on the
    /// axis, and the distance in mBlocks from one block to the next along it.
    struct BlockColumn {
        int32_t mAxis = 0;
        int32_t mStep = 1;
        uint32_t mPatternShift = 0;
        int32_t mBlockMin = 0;
        uint32_t mBlockSpan = 0;
        std::ptrdiff_t mStride = 0;
    };
    BlockColumn mUpColumn;
    void makeBlockGrid();
    /// The place in mBlocks of the block at `block` (in blocks), or of the block of cell `cell`.
    std::size_t blockIndexOf(Common::Math::Vec3<int32_t> const& block) const {
        Common::Math::Vec3<int32_t> const at = block - mBlockMin;
        return (static_cast<std::size_t>(at.mX) * static_cast<uint32_t>(mBlockSpan.mY) +
                static_cast<std::size_t>(at.mY)) *
                   static_cast<uint32_t>(mBlockSpan.mZ) +
               static_cast<std::size_t>(at.mZ);
    }
    std::size_t blockIndex(Common::Math::Vec3<int32_t> const& cell) const {
        return blockIndexOf(Common::Math::Vec3<int32_t>(cell.mX >> 1, cell.mY >> 1, cell.mZ >> 1));
    }
    /// The child pattern (x * 4 + y * 2 + z) of `cell` in its block.
    static uint32_t cellPattern(Common::Math::Vec3<int32_t> const& cell) {
        return static_cast<uint32_t>((cell.mX & 1) << 2 | (cell.mY & 1) << 1 | (cell.mZ & 1));
    }
    struct PlacedBlock {
        Common::Math::Vec3<int32_t> mBlock;  ///< position in blocks
        OctreeNode mNode;
    };
    /// Appends the blocks below node `index` at `level` (above the blocks' level), whose
    /// first cell is `minCell`, to `blocks`; stops with false once the cancel flag is seen
    /// set or `blocks` holds more than MAX_BLOCK_GRID (each block takes an entry of its own
    /// in the table): a sector of millions of cells would otherwise gather all its blocks,
    /// tens of megabytes for hundreds of milliseconds, only to find the table too large.
    bool gatherBlocks(uint32_t index, int32_t level, Common::Math::Vec3<int32_t> const& minCell,
                      Common::Container::Vector<PlacedBlock>& blocks);
    /// Whether `cell` lies outside the box of the blocks (once mBlocks is made).
    bool outsideBlocks(Common::Math::Vec3<int32_t> const& cell) const {
        return static_cast<uint32_t>((cell.mX >> 1) - mBlockMin.mX) >= static_cast<uint32_t>(mBlockSpan.mX) ||
               static_cast<uint32_t>((cell.mY >> 1) - mBlockMin.mY) >= static_cast<uint32_t>(mBlockSpan.mY) ||
               static_cast<uint32_t>((cell.mZ >> 1) - mBlockMin.mZ) >= static_cast<uint32_t>(mBlockSpan.mZ);
    }

    // Border loops, as a union-find forest: a loop's entry leads to its component's root.
    Common::Container::Vector<uint32_t> mLoopParents;
    /// The flood fill's queue: millions of entries in a large sector, in segments, as a
    /// vector's growth would copy all of them at once, for a long stretch without a look at
    /// the cancel flag. The segments are small (QUEUE_SEGMENT_SIZE), as most sectors queue a
    /// few thousand leaves and each segment is held until the octree goes.
    Common::Container::SegmentVector<BorderEntry, QUEUE_SEGMENT_SIZE> mBorderQueue;
    /// Per leaf, the indices of its linked neighbours in directions 0 to 3, written as the
    /// neighbour pass links them: the later passes follow links only, and step along them
    /// without a lookup.
    Common::Container::Vector<uint32_t> mNeighbours;
    /// The index of the leaf traverse passes to the functional.
    uint32_t mVisitedLeaf;
    bool mGaveUp;

    // Counts `steps` steps of work and answers true once the cancel flag was seen set; the
    // flag is looked at whenever CANCEL_CHECK_INTERVAL steps have gathered.
    bool cancelRequested(uint32_t steps = 1) { return mCancelWatch.advance(steps); }
    CancelWatch mCancelWatch;
};

}  // namespace Build
}  // namespace Map
}  // namespace VESK

#endif
