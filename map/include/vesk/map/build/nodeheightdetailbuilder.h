#ifndef VESK_MAP_BUILD_NODEHEIGHTDETAILBUILDER_H
#define VESK_MAP_BUILD_NODEHEIGHTDETAILBUILDER_H

#include <vesk/common/container/vector.h>
#include <vesk/common/math/vec2.h>
#include <vesk/common/math/vec3.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/map/api.h>
#include <vesk/map/navmesh/nodeheightdetail.h>

#include <cfloat>
#include <cstddef>
#include <cstdint>

namespace VESK {
namespace Map {

class NavMeshSector;

namespace Build {

/// Measures the floor under a node whose ground follows its corners and, where the floor
/// strays from that surface by more than a tolerance, makes the node's height detail: the
/// build calls it for every node with corner heights (NavMeshSector::hasNodeCornerHeights)
/// after the node's corners are final.
///
///     NodeHeightDetailBuilder details(allocator);
///     NodeHeightDetail detail;
///     for each node n with corner heights:
///         if (details.build(*sector, n, floor, numFloor, cubeSize, detail))
///             sector->setNodeHeightDetail(n, detail);
///
/// Each edge is sampled first, at points at least EDGE_SPACING_TOLERANCES tolerances apart
/// (fewer than SAMPLES_PER_SIDE), from its lower end to its higher one; where the floor strays
/// from the edge's straight line by more than the tolerance, the worst samples go onto the
/// edge until it follows the floor within REFINE_FRACTION of the tolerance. Whichever node
/// asks, an edge is sampled the same way from the same end, so two nodes that share an edge
/// and see the same floor along it take the same points, and their grounds meet there. Which
/// floor a sample takes also depends on the node asking (its cubes and the heights of its
/// corners, see the second build), and a node's edge may run past a corner of the node
/// across: there the two take different points, and each ground follows the floor within
/// the tolerance at its samples, so that the two stay near each other, not on one line.
/// A node with such points gets a detail even where its inside follows its corners.
/// Inside, the floor is sampled on a grid of at most SAMPLES_PER_SIDE x SAMPLES_PER_SIDE points
/// over the node's box in the plane, no closer than the edges' samples, keeping those
/// strictly inside the polygon (so the border keeps the points the edges took and the
/// ground stays continuous into the neighbours), and at the floor's own corners and beside
/// the sides where it ends, inside the polygon as well (see build).
/// The floor height at a sample is that of the floor triangle over it nearest to the corner
/// surface there, among those within the clearance of the node's height class of it (a
/// floor farther away belongs to another storey); given the node's cubes, the top floor of
/// the cube whose column holds the sample (see the second build). Samples are added, worst first, to a
/// triangulation of the polygon (the fan of the corners, or where corners lie in a row with the
/// first its corners cut off one by one; split at each sample and kept
/// Delaunay in the plane) until every sample lies within REFINE_FRACTION of the tolerance or
/// the detail reaches its limits (NodeHeightDetail::MAX_POINTS, MAX_TRIANGLES). The detail's points are the
/// node's corners, in order, then the edges' points, then the inner samples taken.
///
/// The builder keeps its working arrays between calls (from the allocator given to the
/// constructor), so one builder per build thread serves all its nodes; a detail it hands
/// out views those arrays and lives until the next call. Not for several threads at once.
class VESKMAP_API NodeHeightDetailBuilder {
public:
    /// `allocator` gives the working arrays; it must outlive the builder.
    explicit NodeHeightDetailBuilder(Common::SharedPtr<Common::Memory::Allocator> const& allocator);

    NodeHeightDetailBuilder(NodeHeightDetailBuilder const&) = delete;
    NodeHeightDetailBuilder& operator=(NodeHeightDetailBuilder const&) = delete;

    /// Measures node `nodeID` of `sector` (its corners and the sector's container axes)
    /// against `floor`: `numFloorTriangles` triangles, three corners each (9 floats apart
    /// as Vec3s: corner i of triangle t is floor[3 t + i]), in the space of the sector's
    /// vertices; triangles whose box in the plane misses the node's are passed over at the
    /// cost of one box test each, so a caller may hand the whole sector's floor.
    /// `tolerance` (metres along the up direction, > 0; at most one cube is the terraced
    /// mesh's own error) is how far the ground may stray from the floor at a sample.
    /// The samples: points along the node's edges, a grid inside it (SAMPLES_PER_SIDE), the
    /// floor triangles' corners inside it, and pairs just either side of each side of a
    /// floor triangle that no other floor triangle shares, where the floors on the two sides
    /// lie more than `tolerance` apart (SIDE_INSET_TOLERANCES). Where two floors lie in the
    /// band of one of the node's cubes (given the cubes: a ramp laid through a stair), also
    /// points just inside the sides of the floor triangles that cross another within the
    /// node, as far apart as the edges' samples, over the stretch of each side that the
    /// other covers (but where it lies more than `tolerance` over the side), where the top
    /// floor bends passing through the other or drops from one to the other. A floor bends
    /// only at its triangles' sides or where it crosses another, and jumps only where it
    /// ends, so the ground cuts no bend off and slopes across no jump between the grid's
    /// samples.
    /// True, with `detail` viewing the builder's arrays, when the corner surface strays
    /// further than `tolerance` at some sample, on an edge or inside; false, with `detail`
    /// empty, when it does not, when no floor lies under the node, or for a node without
    /// three corners. Samples where
    /// no floor triangle lies are left out. Memory::OutOfMemoryException from the allocator.
    bool build(NavMeshSector const& sector, uint32_t nodeID, Common::Math::Vec3<float> const* floor,
               uint32_t numFloorTriangles, float tolerance, NodeHeightDetail& detail);

    /// Readies the builder for many calls of build on one `floor` of `numFloorTriangles`
    /// triangles (as build takes them; may be null with 0): the first such call places each
    /// triangle in the plane once, and the later ones with the same `floor`, count and
    /// container axes read those places instead of forming them again, which a sector's
    /// nodes, each handed the whole sector's floor, would otherwise do node by node. The
    /// builder keeps no copy: the array must stay as it is, in place, until the next call
    /// of prepareFloor or the builder's end. The answers of build are the same either way.
    void prepareFloor(Common::Math::Vec3<float> const* floor, uint32_t numFloorTriangles);
    /// The same for the cubes of the second build: `cubes` (`numCubes` centres; may be null
    /// with 0) holds the cubes of many nodes, and a call of build whose cubes lie within it
    /// reads their places in the plane, formed once, instead of forming them node by node.
    /// The array must stay as it is, in place, until the next call of prepareCubes or the
    /// builder's end. The answers of build are the same either way.
    void prepareCubes(Common::Math::Vec3<float> const* cubes, uint32_t numCubes);

    /// As above, with the walkable cubes the node was cut from, so that where floors lie
    /// over one another (a platform or ramp over a lower floor) the node's detail follows
    /// its own floor only. `cubes` (`numCubes` centres, in the space of the sector's
    /// vertices, one per column; may be null when `numCubes` is 0, which is the call above)
    /// are the cubes of `cubeSize` (metres, > 0) the node was cut from. At a sample, the
    /// floor is looked for only within `groundReach` (metres, >= 0; the bound below kept
    /// out, the one above in; 1.5 cubes at the least) along the up direction of the centre
    /// of the cube of the sample's column, or of the nearest cube when the sample lies off
    /// the cubes' columns (by at most 1.5 cubes in the plane; farther samples are left out).
    /// In a cube's own column the floor is the highest from 1.5 cubes below the cube's
    /// centre to its top where one lies there: a lower one lies under it (a tread inside a
    /// stair, a floor under a box) and carries no one. Where none lies there (the cube holds
    /// the floor beside the point only), a floor in the band is taken only within
    /// `tolerance` of the heights the node's corners span. Off the cubes' columns, a floor
    /// further than that from those heights and more than a step (`groundReach` less half a
    /// cube) from the nearest cube's centre is left out too: the floor under the margin of
    /// an outline thinned past its floor's side, across a drop (below a ramp's side).
    bool build(NavMeshSector const& sector, uint32_t nodeID, Common::Math::Vec3<float> const* floor,
               uint32_t numFloorTriangles, float tolerance, NodeHeightDetail& detail,
               Common::Math::Vec3<float> const* cubes, uint32_t numCubes, float cubeSize, float groundReach);

    /// Whether the last call of build stopped at the detail's limits (NodeHeightDetail::MAX_POINTS,
    /// MAX_TRIANGLES) with a sample, on an edge or inside, still further than REFINE_FRACTION
    /// of the tolerance from the ground (between such samples it may stray beyond the
    /// tolerance): the floor under the node is too rough for one detail to hold, and the
    /// caller may cut the node smaller (each part gets a detail of its own). False after a
    /// call that answered false.
    bool overflowed() const { return mOverflowed; }

    /// The grid's side: at most this many samples per side of the node's box in the plane.
    static constexpr uint32_t SAMPLES_PER_SIDE = 32;
    /// Of the tolerance: once a node (or an edge) strays further than the tolerance, points
    /// go in until every sample lies within this share of it, so that the ground between
    /// the samples stays within the tolerance too.
    static constexpr float REFINE_FRACTION = 0.5f;
    /// Edge samples lie at least this many tolerances apart.
    static constexpr float EDGE_SPACING_TOLERANCES = 1.0f;
    /// Samples along a side where the walkable floor ends lie this many tolerances inside
    /// its triangle and as far outside, so that both ends of the jump there get theirs (a
    /// riser's top and foot lie one over the other).
    static constexpr float SIDE_INSET_TOLERANCES = 0.05f;

private:
    /// Of the tolerance: how far a corner may lie off the plane of the others for the node
    /// to count as flat.
    static constexpr float FLAT_SLACK = 0.01f;

    /// Whether the node's corners (0 .. numCorners - 1 taken) lie in one plane and every
    /// corner of the floor triangles near it lies within `tolerance` of that plane, so that
    /// no sample can stray: the quick answer for the many nodes that need no detail.
    bool flatFloorUnder(uint32_t numCorners, float tolerance) const;
    /// flatFloorUnder with every floor corner within `floorLimit` of the plane, passing over
    /// the triangles whose corners all lie below `low` or all above `high` (up . point).
    bool flatFloorWithin(uint32_t numCorners, float tolerance, float floorLimit, float low, float high) const;
    /// Whether every corner of the floor triangles (but those whose corners all lie below
    /// `low` or all above `high`) lies within `floorLimit` of the plane of each triangle of
    /// mTriangles whose box in the plane its triangle's box meets.
    bool floorFollowsFan(float floorLimit, float low, float high) const;
    /// The triangles the samples go into: the fan of the corners (0 .. numCorners - 1), or,
    /// where corners in a row with the first would give the fan triangles without area, the
    /// corners cut off one by one; true in the second case.
    bool startTriangles(uint32_t numCorners);
    /// Puts points on the node's edges (corners 0 .. numCorners - 1 taken) where the floor
    /// strays from the edge's straight line by more than `tolerance`; whether it put any.
    bool addEdgePoints(uint32_t numCorners, float reach, float tolerance);
    /// The node's box is cut into this many buckets per side for the floor look-ups.
    static constexpr uint32_t BUCKETS_PER_SIDE = 8;

    /// Sorts the floor triangles into the buckets over the box minX .. maxX, minY .. maxY.
    void bucketFloor(float minX, float minY, float maxX, float maxY);
    /// Floats per block of mBucketPacked: four floor triangles' boxes (low x, high x, low y,
    /// high y), corners in the plane (a, b, c) and areas (GroundSurface::triangleArea), each
    /// value in four lanes.
    static constexpr size_t FLOOR_BLOCK = 44;
    /// Floor triangle `t`'s values for a lane of the buckets' blocks, row by row.
    void floorLane(size_t t, float (&values)[FLOOR_BLOCK / 4]) const;
    /// mSideStretches: for each side of a floor triangle that crosses another within the
    /// box minX .. maxX, minY .. maxY in the plane (over their common part, one lies over the
    /// other on one side of a line and under it on the other, and that line meets the box),
    /// the stretch of the side over those others, but where one of them lies further than
    /// `buried` over it; empty (low over high) for the others.
    void markCrossingFloor(float minX, float minY, float maxX, float maxY, float buried);
    /// What floor triangle u holds over side k (from corner k to the next) of floor triangle
    /// t: SIDE_MISSES, else the stretch of the side over u (low .. high, 0 at corner k, 1 at
    /// the next) less where u's plane lies further than `buried` over it (low over high
    /// when all of it does), and SIDE_OVER, or SIDE_CROSSED where u's plane passes through
    /// the side there (u lies over one part of the side and under another), with the plane
    /// point where it does into `at`.
    static constexpr uint32_t SIDE_MISSES = 0;
    static constexpr uint32_t SIDE_OVER = 1;
    static constexpr uint32_t SIDE_CROSSED = 2;
    uint32_t sideOver(size_t t, size_t k, size_t u, float buried, float& low, float& high,
                      Common::Math::Vec2<float>& at) const;
    /// For each side of the `numTriangles` triangles of `floor` (side k of triangle t, from
    /// corner k to the next, at 3 t + k), whether another side of them has the same two ends,
    /// either way round, into `shared` (1, else 0): the floor goes on across such a side.
    void markSharedSides(Common::Math::Vec3<float> const* floor, size_t numTriangles,
                         Common::Container::Vector<uint8_t>& shared);
    /// The bucket column (`axis` 0) or row (1) of plane coordinate `value`, clamped to the box.
    uint32_t bucketOf(float value, uint32_t axis) const;
    /// The floor under plane point `at` within floorBand, into `point`: in a cube's own column
    /// the highest in the own band, else (elsewhere, or none there) the nearest to `surface`
    /// in the band; in an own column, only within the tolerance of the heights the node's
    /// corners span. Without the node's cubes, only floors within `reach` of `surface` count.
    /// Where no floor lies at `at` at all and `pastEnd`, the node's cubes given, the floor's
    /// nearest edge within a cube lends its height (the margin of an outline past the
    /// floor's end).
    bool sampleFloor(Common::Math::Vec2<float> const& at, float surface, float reach, Common::Math::Vec3<float>& point,
                     bool pastEnd = true) const;
    /// What the floor triangles hold at plane point `at`, whatever the cubes say: FLOOR_SAME
    /// when one lies within `tolerance` of `height` (up . point), else FLOOR_OTHER when one
    /// lies within `reach` of it, else FLOOR_NONE.
    static constexpr uint8_t FLOOR_NONE = 0;
    static constexpr uint8_t FLOOR_SAME = 1;
    static constexpr uint8_t FLOOR_OTHER = 2;
    uint8_t floorBeside(Common::Math::Vec2<float> const& at, float height, float tolerance, float reach) const;
    /// The current triangulation's value (up . point) at plane point `at`, and the triangle
    /// that gave it; among the triangles mTouched marks only, when `touchedOnly`.
    float heightAt(Common::Math::Vec2<float> const& at, bool touchedOnly, uint32_t& triangle) const;
    /// Puts the last point into the triangulation and finds the samples it moved again.
    void take();
    /// Marks the end of a triangle's list of samples (mSampleNext, mTriangleSamples).
    static constexpr uint32_t NO_SAMPLE = UINT32_MAX;
    /// Lists every sample under its triangle (mSampleTriangles) and finds each triangle's
    /// worst: once the samples are all in, before the worst are taken.
    void listSamples();
    /// Takes sample `s` out of its triangle's list.
    void unlistSample(uint32_t s);
    /// Sample `s` moves to index `to` (the last sample filling the room of a taken one):
    /// its triangle's list names it by its new index.
    void renameSample(uint32_t s, uint32_t to);
    /// mTriangleWorst[t] and mTriangleWorstSample[t] from triangle t's list: its largest
    /// error (NaN passed over) and the first sample with it, or NO_SAMPLE.
    void findTriangleWorst(size_t t);
    /// Sample `s`, now in triangle t's list, into mTriangleWorst[t] and mTriangleWorstSample[t]
    /// (findTriangleWorst's rule, so that a list followed sample by sample ends alike).
    void noteWorst(size_t t, uint32_t s);
    /// The sample with the largest error (NaN passed over; the first among equals) and, into
    /// `error`, that error; NO_SAMPLE, with `error` -1, when there is none.
    uint32_t worstSample(float& error) const;
    /// The triangle that holds sample `s` and the sample's height error there, into
    /// mSampleTriangles[s] and mSampleErrors[s]; among the triangles mTouched marks only,
    /// when `touchedOnly`.
    void locate(size_t s, bool touchedOnly);
    /// Puts point `index` (a sample) into the triangulation and restores the Delaunay rule;
    /// mTouched marks the triangles it changed or made.
    void insert(uint8_t index);
    /// mTouchedList from mTouched: the triangles the last insert changed or made, rising;
    /// their shapes are formed again.
    void listTouched();
    /// mShapes[t] from triangle t's corners, and its lanes of mPacked (which must hold it).
    void shapeTriangle(size_t t);
    /// Floats per block of mPacked: a, b and c in the plane, the area and the three corners'
    /// values (up . point), four lanes each.
    static constexpr size_t PACKED_BLOCK = 40;
    /// mShapes and mPacked sized for `numTriangles`: lanes past the last triangle have no
    /// area (and are passed over); the shapes already formed stay.
    void sizeShapes(size_t numTriangles);
    /// heightAt(at, false, triangle), the same answer bit for bit, from mPacked.
    float heightAtPacked(Common::Math::Vec2<float> const& at, uint32_t& triangle) const;
    /// heightAt over `numTriangles` triangles packed in `packed` (blocks as mPacked's), the
    /// same answer bit for bit as heightAt over them in that order: lane k is triangle
    /// ids[k] (k itself without `ids`).
    float heightAmong(Common::Math::Vec2<float> const& at, float const* packed, size_t numTriangles,
                      uint32_t const* ids, uint32_t& triangle) const;
    /// The triangle holding edge `a` -> `b` (the first, should two hold it), or -1.
    int32_t findEdge(uint8_t a, uint8_t b) const;
    /// Every edge a -> b between the first EDGE_POINTS points and its triangle + 1 (0 for
    /// none), for findEdge: a node with more points (few have) searches its triangles.
    static constexpr uint32_t EDGE_POINTS = 128;
    static constexpr uint32_t EDGE_KEYS = EDGE_POINTS * EDGE_POINTS;
    static uint32_t edgeKey(uint8_t a, uint8_t b) { return static_cast<uint32_t>(a) * EDGE_POINTS + b; }
    /// Triangles from this one on (+ 1) are past the table's entries.
    static constexpr size_t EDGE_NONE_LEFT = 256;
    /// A new node: the table (empty) serves findEdge.
    void startEdges();
    /// Enters (`own`) or clears triangle t's edges a -> b, b -> c and c -> a in the table;
    /// where an edge has a triangle already, or t is too large for it, the table is given
    /// up for the node (dropEdges; findEdge then searches the triangles).
    void ownEdges(size_t t, uint8_t a, uint8_t b, uint8_t c, bool own);
    /// Clears the table's entries of the triangles and stops reading it for this node.
    void dropEdges();
    /// No triangles (and the table empty).
    void clearTriangles();
    /// Adds the triangle a, b, c (mTriangles and mTriangleWords).
    void appendTriangle(uint8_t a, uint8_t b, uint8_t c);
    /// Makes triangle `t` a, b, c (mTriangles and mTriangleWords).
    void setTriangle(size_t t, uint8_t a, uint8_t b, uint8_t c);
    /// Of all triangles, the one that holds plane point `p` best (the largest least weight,
    /// the first among equals), by weighByArea on mShapes, from mPacked: its index, with its
    /// weights into `w`; 0 with `w` all 0 when no triangle has area.
    size_t bestHolder(Common::Math::Vec2<float> const& p, float (&w)[3]) const;
    Common::Math::Vec2<float> planeOf(uint8_t index) const { return mPlane[index]; }

    /// Where the floor under a plane point may lie (up . point, metres), from the node's
    /// cubes: within [mLow, mHigh] and, when the point lies in a cube's own column
    /// (mOwnColumn), best the highest within [mOwnLow, mOwnHigh].
    struct FloorBand {
        float mLow = 0.0f;
        float mHigh = 0.0f;
        bool mOwnColumn = false;
        float mOwnLow = 0.0f;
        float mOwnHigh = 0.0f;
        float mCentre = 0.0f;  ///< of the cube the band is taken from (up . centre)
    };
    /// The band under plane point `at`, whose ground is expected near `surface` (up .
    /// point): false when no cube lies near enough; true with the whole up range when the
    /// node has no cubes.
    bool floorBand(Common::Math::Vec2<float> const& at, float surface, FloorBand& band) const;
    /// The cube grid has at most this many cells per side (a box wider than that many cubes
    /// puts more cubes into its edge cells, and the look-up stays exact).
    static constexpr uint32_t MAX_CUBE_GRID_SIDE = 1024;
    /// Sorts `numCubes` cubes (plane x, y and up) into cells of one cube over the box
    /// minX .. maxX, minY .. maxY (which holds them all), for nearestCube: mCubes, or the
    /// places of a prepared region's cubes.
    void gridCubes(Common::Math::Vec3<float> const* cubes, size_t numCubes, float minX, float minY, float maxX,
                   float maxY);
    /// The cube grid's column (`axis` 0) or row (1) `cells` cells from its low corner, clamped.
    uint32_t clampCubeCell(float cells, uint32_t axis) const;
    /// Of the cubes within `limit` of plane point `at` along the farther axis, the nearest
    /// (the first in mCubes among equals): its offset into `nearest` and its up coordinate
    /// into `centre`; false, with `nearest` beyond `limit` or FLT_MAX, when none is.
    bool nearestCube(Common::Math::Vec2<float> const& at, float limit, float& nearest, float& centre) const;
    /// Grid cells: columns mX0 .. mX1 of rows mY0 .. mY1.
    struct CellRange {
        uint32_t mX0;
        uint32_t mX1;
        uint32_t mY0;
        uint32_t mY1;
    };
    /// The cells that hold the cubes within `limit` of plane point `at` along the farther
    /// axis (and some farther ones).
    CellRange cellsNear(Common::Math::Vec2<float> const& at, float limit) const;
    struct CellCube;
    /// Whether the node takes grid cube `cube` (it lies in the node's box and margin).
    bool takesCube(CellCube const& cube) const;
    /// mInnerCells from the grid and the node's box.
    void findInnerCells();
    /// Whether every cell of `cells` is one of mInnerCells.
    bool innerCells(CellRange const& cells) const;
    /// Calls visit(cube, offset) for every cube of `cells` the node takes, cell by cell, with
    /// its offset from plane point `at` along the farther axis.
    template <typename Visit>
    void visitCells(CellRange const& cells, Common::Math::Vec2<float> const& at, Visit&& visit) const;
    /// The nearest cube a look-up has met so far: its offset from the point along the farther
    /// axis (FLT_MAX before the first), its index in mCubes (NO_CUBE before the first) and its
    /// up coordinate.
    struct NearCube {
        float mOffset = FLT_MAX;
        uint32_t mIndex = NO_CUBE;
        float mCentre = 0.0f;
    };
    static constexpr uint32_t NO_CUBE = UINT32_MAX;
    /// Meets the cubes the node takes in the one cell of grid column `column` and row `row`:
    /// `nearest` becomes the nearer to plane point `at` of itself and them (the first in
    /// mCubes among equals), whichever order the cells are met in.
    void nearerInCell(uint32_t column, uint32_t row, Common::Math::Vec2<float> const& at, NearCube& nearest) const;
    /// Of the cubes within `limit` of plane point `at` along the farther axis, the one whose
    /// up coordinate lies nearest `surface` (the nearer in the plane, then the first in
    /// mCubes, among equals): its up coordinate into `centre`; false when none is that near.
    bool cubeNearestSurface(Common::Math::Vec2<float> const& at, float limit, float surface, float& centre) const;

    Common::Math::Vec3<float> mXAxis;
    Common::Math::Vec3<float> mYAxis;
    Common::Math::Vec3<float> mUp;
    /// A floor triangle's box in the plane.
    struct FloorBox {
        float mMinX;
        float mMinY;
        float mMaxX;
        float mMaxY;
    };

    Common::Math::Vec3<float> const* mPreparedFloor = nullptr;        ///< prepareFloor's array
    uint32_t mPreparedCount = 0;                                       ///< and its triangles
    bool mPreparedPlaced = false;                                      ///< placed in the plane below
    Common::Math::Vec3<float> mPreparedXAxis;                          ///< the axes they were placed with
    Common::Math::Vec3<float> mPreparedYAxis;
    Common::Container::Vector<Common::Math::Vec2<float>> mPreparedPlane; ///< its corners in the plane
    Common::Container::Vector<FloorBox> mPreparedBoxes;                ///< its triangles' boxes in the plane
    Common::Container::Vector<uint8_t> mPreparedShared;                ///< its sides: markSharedSides
    Common::Math::Vec3<float> const* mPreparedCubes = nullptr;        ///< prepareCubes' array
    uint32_t mPreparedCubeCount = 0;                                   ///< and its cubes
    bool mPreparedCubesPlaced = false;                                 ///< placed below
    Common::Math::Vec3<float> mPreparedCubeAxes[3];                    ///< with x axis, y axis and up
    Common::Container::Vector<Common::Math::Vec3<float>> mPreparedCubePlaces; ///< plane x, y and up of each
    Common::Container::Vector<Common::Math::Vec3<float>> mFloor;      ///< the floor triangles near the node
    Common::Container::Vector<Common::Math::Vec2<float>> mFloorPlane; ///< their corners in the plane
    Common::Container::Vector<FloorBox> mFloorBoxes;                   ///< one per floor triangle
    /// Per floor triangle near the node: its index in the floor handed to build.
    Common::Container::Vector<uint32_t> mFloorSource;
    /// markSharedSides of the floor near the node, when the floor handed in is not prepared.
    Common::Container::Vector<uint8_t> mFloorShared;
    /// markSharedSides' scratch: each side's ends as one key (six floats), and a hash table of
    /// sides + 1 (0 for an empty slot).
    Common::Container::Vector<float> mSideKeys;
    Common::Container::Vector<uint32_t> mSideSlots;
    /// A floor triangle's first and last bucket column and row.
    struct FloorBuckets {
        uint8_t mX0;
        uint8_t mX1;
        uint8_t mY0;
        uint8_t mY1;
    };
    Common::Container::Vector<FloorBuckets> mFloorBuckets;             ///< while the buckets fill
    Common::Math::Vec2<float> mBucketOrigin;                           ///< the node box's low corner
    Common::Math::Vec2<float> mBucketScale;                            ///< buckets per metre, x and y
    Common::Container::Vector<uint32_t> mBucketStart;                  ///< each bucket's first block
    Common::Container::Vector<uint32_t> mBucketFill;                   ///< while the buckets fill
    Common::Container::Vector<uint32_t> mBucketItems;                  ///< floor triangles, four per block
    Common::Container::Vector<float> mBucketPacked;                    ///< their blocks (FLOOR_BLOCK)
    /// Near the node, when its cubes are not within the prepared ones: plane x, y, up.
    Common::Container::Vector<Common::Math::Vec3<float>> mCubes;
    bool mHasCubes = false;  ///< whether the node took cubes (its box and margin hold some)
    Common::Math::Vec2<float> mCubeGridOrigin;                         ///< the cube grid's low corner
    uint32_t mCubeGridColumns = 0;
    uint32_t mCubeGridRows = 0;
    /// The last column and row, as floats (for the clamp of a look-up).
    float mCubeGridLast[2] = {0.0f, 0.0f};
    /// The least distance (in cells) of a cube from a side of its cell that has a cell beyond
    /// it: a cube of another cell lies at least this much further from a point than the
    /// side of the point's cell between them.
    float mCubeSlack = 0.0f;
    Common::Container::Vector<uint32_t> mCubeCellStart;                ///< each cell's first item
    Common::Container::Vector<uint32_t> mCubeCellFill;                 ///< while the cells fill
    /// A cube in its cell: its place (plane x, y and up) and its index in mCubes.
    struct CellCube {
        float mX;
        float mY;
        float mUp;
        uint32_t mIndex;
    };
    Common::Container::Vector<CellCube> mCubeCellItems;                ///< mCubes, cell by cell
    Common::Container::Vector<uint32_t> mCubeCells;                    ///< while the cells fill: each cube's cell
    /// The prepared region's cubes the grid holds (their first, count and cube size), or
    /// null when it holds a node's own (mCubes).
    Common::Math::Vec3<float> const* mGridCubes = nullptr;
    uint32_t mGridCount = 0;
    float mGridCubeSize = 0.0f;
    /// The box (plane x and y) the node takes its cubes from: a look-up passes over the
    /// grid's other cubes.
    float mCubeLowX = 0.0f;
    float mCubeHighX = 0.0f;
    float mCubeLowY = 0.0f;
    float mCubeHighY = 0.0f;
    /// The grid's cells whose every cube the node takes (none when mX0 > mX1 or mY0 > mY1):
    /// their look-ups test no cube against the node's box.
    CellRange mInnerCells{1, 0, 1, 0};
    float mCubeInverse = 0.0f;                                         ///< 1 / mCubeSize
    float mCubeSize = 0.0f;
    float mGroundReach = 0.0f;
    float mTolerance = 0.0f;   ///< of the build call
    bool mOverflowed = false;  ///< see overflowed()
    /// Whether a sample of the last build found two floors in its own cube's band
    /// (sampleFloor sets it).
    mutable bool mLayered = false;
    /// Whether the last sampleFloor took the top floor of a column of the node's cubes with
    /// another floor lower in that cube's band.
    mutable bool mLastCrossing = false;
    float mCornerLow = 0.0f;   ///< the node's lowest corner (up . corner)
    float mCornerHigh = 0.0f;  ///< and highest
    Common::Container::Vector<Common::Math::Vec3<float>> mPoints;     ///< the detail's points
    Common::Container::Vector<Common::Math::Vec2<float>> mPlane;      ///< their plane coordinates
    Common::Container::Vector<uint8_t> mTriangles;                     ///< 3 per triangle, counter-clockwise
    /// Per triangle its corners a | b << 8 | c << 16 | a << 24: each edge is one 16-bit
    /// window of the word, so that findEdge tests four triangles at a time.
    Common::Container::Vector<uint32_t> mTriangleWords;
    Common::Container::Vector<Common::Math::Vec3<float>> mSamples;    ///< floor points not yet taken
    /// A sample's place in the plane and its height (up . point), formed once.
    struct SamplePlace {
        Common::Math::Vec2<float> mAt;
        float mHeight;
    };
    Common::Container::Vector<SamplePlace> mSamplePlaces;              ///< one per sample
    Common::Container::Vector<uint32_t> mSampleTriangles;              ///< the triangle holding each sample
    Common::Container::Vector<float> mSampleErrors;                    ///< each sample's height error
    /// The samples of each triangle, linked: the first (per triangle) and the next (per
    /// sample), so that an insert finds again only those of the triangles it changed.
    Common::Container::Vector<uint32_t> mTriangleSamples;
    Common::Container::Vector<uint32_t> mSampleNext;
    /// Per triangle its samples' largest error and the first sample with it (NO_SAMPLE for
    /// none): the worst sample is looked for among the triangles, not all samples.
    Common::Container::Vector<float> mTriangleWorst;
    Common::Container::Vector<uint32_t> mTriangleWorstSample;
    Common::Container::Vector<uint32_t> mMovedSamples;                 ///< while take finds them again
    Common::Container::Vector<uint8_t> mEdgeOwners;                    ///< per edge key: its triangle + 1
    bool mEdgesOwned = false;                                          ///< whether the table holds the edges
    Common::Container::Vector<float> mSideStretches;                   ///< per floor side: low, high
    /// Per floor triangle: its lowest and highest corner (up . corner), and its plane's
    /// height over the plane's origin and slopes along x and y.
    Common::Container::Vector<float> mFloorHeights;
    Common::Container::Vector<uint8_t> mTouched;                       ///< per triangle: changed by the last insert
    Common::Container::Vector<uint32_t> mTouchedList;                  ///< those triangles, rising
    Common::Container::Vector<float> mTouchedPacked;                   ///< their shapes, packed in that order
    /// A triangle as points are weighed against it: its corners in the plane, its area as
    /// GroundSurface::triangleArea forms it and its corners' values (up . point), formed
    /// once per change of the triangle rather than once per point.
    struct TriangleShape {
        Common::Math::Vec2<float> mA;
        Common::Math::Vec2<float> mB;
        Common::Math::Vec2<float> mC;
        float mArea;
        float mValues[3];
    };
    Common::Container::Vector<TriangleShape> mShapes;                  ///< one per triangle
    /// A side of the node in the plane: its first corner, the way to the next and its length.
    struct PlaneEdge {
        Common::Math::Vec2<float> mFrom;
        Common::Math::Vec2<float> mAlong;
        float mLength;
    };
    Common::Container::Vector<PlaneEdge> mEdges;                       ///< the node's sides, for the inner grid
    Common::Container::Vector<float> mPacked;                          ///< mShapes four to a block
    Common::Container::Vector<uint8_t> mFlips;                         ///< edges to check, 2 per edge
    Common::Container::Vector<Common::Math::Vec2<float>> mFloorCorners; ///< the floor's corners inside the node
    /// A side of a floor triangle: its ends (the lesser first) and the triangle.
    struct FloorSide {
        Common::Math::Vec3<float> mLow;
        Common::Math::Vec3<float> mHigh;
        uint32_t mTriangle;
    };
    Common::Container::Vector<FloorSide> mFloorSides;                  ///< the floor's sides no other shares
    Common::Container::Vector<uint32_t> mFloorSideOrder;               ///< mFloorSides' places, sorted by their ends
};

}  // namespace Build
}  // namespace Map
}  // namespace VESK

#endif
