#ifndef VESK_MAP_BUILD_NAVMESHCONNECTOR_H
#define VESK_MAP_BUILD_NAVMESHCONNECTOR_H

#include <vesk/common/container/segmentvector.h>
#include <vesk/common/container/vector.h>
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

/// One border edge as the connector's grid lists it: edge mEdgeID of polygon mPolygonID,
/// running from that polygon's entry mEdgeID to the next entry (cyclically).
struct ConnectorEdge {
    // Taken when the record is made: an edge stays as it is while the grid lists it, and its
    // candidates' tests need these once per query (the touch test reads the first six values
    // as two blocks of four floats).
    Common::Math::Vec2<float> mStart;      ///< the start in the grid's plane
    Common::Math::Vec2<float> mEnd;        ///< the end in the grid's plane
    Common::Math::Vec2<float> mDelta;      ///< mEnd - mStart
    float mLengthSquared;                  ///< mDelta.lengthSquared()
    float mLength;                         ///< std::sqrt(mLengthSquared)
    Common::Math::Vec2<float> mDirection;  ///< unit start -> end, zero for a point
    uint32_t mPolygonID;
    uint32_t mEdgeID;
    float mHeight;       ///< the vertical component of the edge's start vertex, as stored
    uint32_t mRefCount;  ///< the number of grid cells that list the record
    bool mQueryMark;     ///< set while a candidate query collects the record

    ConnectorEdge()
        : mLengthSquared(0.0f), mLength(0.0f), mPolygonID(0), mEdgeID(0), mHeight(0.0f), mRefCount(0),
          mQueryMark(false) {}
};

/// Links the polygons of one sector under construction across the edges they share: for
/// every border edge (mNeighbourID INVALID_NODEID) it finds a polygon of the same set with
/// an edge along the same line that overlaps it by at least half a cube, within the allowed
/// step height, and writes that polygon's index into the edge's mNeighbourID. Where two
/// edges overlap only in part, the edge being tested is split by new vertices so that each
/// link covers a whole edge.
///
///     NavMeshConnector* connector = checkedNew(new (workerAllocator) NavMeshConnector(cubeSize));
///     connector->connect(set, largestJump, largestFall, upSign, config.mVerticalComponent);
///     delete connector;
///
/// Polygons are processed in index order. Each one takes its border edges out of a spatial
/// grid (so that it never matches itself), tests them first in, first out against the
/// edges the grid lists near them, and puts back those it linked or rejected for their
/// height, so that later polygons match against them. A link is written from the side
/// being tested only: the polygon on the other side finds its own edge's link when its
/// turn comes. Tests, in order, with e the edge, S and E its ends in the plane:
/// - parallel and facing: the unit directions have -(u . w) >= 0.99 (the polygon across a
///   border runs the other way round it; an edge that runs the same way belongs to a
///   polygon on the same side);
/// - touching: an end of either edge lies on the other, within a quarter cube
///   (Geom::Utility::IsPointOnLine2D);
/// - overlap: the candidate's ends, projected onto e as parameters in [0, 1], span at
///   least half a cube, less a thousandth of a cube for the rounding of the parameters;
/// - on the line: the candidate's two ends lie at most twice the rounding allowance (in
///   sum) beside e's line, the allowance being a thousandth of a cube plus eight float
///   steps of the largest plane coordinate of the set. Edges with a gap between them, a
///   sliver that no polygon covers, stay border edges: a link would lead across it;
/// - height: the candidate's start lies at most maxStepUp above, or maxStepDown below, the
///   first vertex of the tested edge's polygon, each limit widened by a thousandth of a
///   cube so that a rise built to the step is not lost to float rounding. A candidate that
///   fails only this test ends the search: e stays a border edge.
/// The candidates are those the grid lists in the cells e crosses and, where e runs along
/// a grid axis within the rounding allowance of a cell border, in the cells beside them
/// across it: two sectors place the corners of their common border each from its own box,
/// a few float steps apart. Of the candidates that pass the first four tests the one whose
/// ends lie nearest e's line is taken (the first of equals, in grid order; the search
/// ends at one whose ends lie on the line exactly), and the height test is made on it: beside
/// a sliver of a polygon, the polygon beyond the sliver may pass them too. It covers e (a
/// link) when it leaves less than a quarter cube of e at either end, or only part of e: then
/// e is split where the candidate ends (new vertices appended to mVertices, new entries
/// inserted right after e, the one nearer e's start first), and the parts are tested again.
/// Outline corners lie on the grid of half cubes, so a part of half a cube that the
/// candidate leaves is a real one (it may face a hole) and is split off, float rounding
/// whatever. An edge that no candidate passes stays a border edge and is left out of the
/// grid for later polygons.
///
/// The set is changed in place: mNeighbourID fields are written, mVertices and the edge
/// vectors grow by the splits; nothing else changes. Edges with a neighbour on entry are
/// kept as they are and never matched. The grid and its records are made from the
/// connector's allocator (the sector task's working allocator) and freed before connect
/// returns. One connector per sector task, used by that task's thread only.
///
/// Failures are assertions about sets that the build's stages cannot produce (texts at
/// Grid and connect); the connector then skips the edge concerned. A set without border
/// edges, or whose border edges all have length 0, is left unchanged. Running out of memory
/// throws std::bad_alloc or Memory::OutOfMemoryException, the set then partly linked.
class VESKMAP_API NavMeshConnector : public Common::Memory::MemoryManaged {
private:
    class Pass;

public:
    /// The spatial index of one connect call: the border edges of a polygon set, listed in
    /// the square cells of a grid over the set's plane (the two components besides the
    /// vertical one, in ascending order: vertical 0 gives (y, z), 1 gives (x, z), 2 gives
    /// (x, y)). Cells are twice as large as a mean border edge, so an edge meets only a few
    /// of them and a query compares it with few others. The grid reads the set as it stands
    /// at each call (the connector splits edges between calls); it must outlive the grid.
    class VESKMAP_API Grid : public Common::Memory::MemoryManaged {
    public:
        /// The most cells a grid has: a set whose mean border edge is tiny against its
        /// extent gets larger cells instead of a grid that exhausts memory.
        static constexpr uint64_t MAX_CELLS = uint64_t(1) << 24;

        /// An empty grid over `set`, whose vertical component is `vertComp` (0 to 2): the
        /// plane box of all vertices grown by 0.0001, cells of twice the mean plane length
        /// of the set's border edges, doubled until there are at most MAX_CELLS, and the box
        /// grown again by one cell on every side. isValid() is false when `vertComp` is
        /// outside 0 to 2 (the assertion "mVertComp == 0 || mVertComp == 1 || mVertComp ==
        /// 2\nError Message: vertical component must be in range of [0 .. 2]"), when the set
        /// has no border edge, or when the cell size or the box is not finite and the cell
        /// size above 0. Edges whose vertex ids lie outside mVertices are left out.
        Grid(int32_t vertComp, IndexedSurfacePolygonSet const& set);
        ~Grid() override;

        Grid(Grid const&) = delete;
        Grid& operator=(Grid const&) = delete;

        /// Whether the grid can index edges; the other operations do nothing otherwise.
        bool isValid() const { return mValid; }

        /// Lists a new record of edge `edgeID` of polygon `polygonID` in every cell that the
        /// edge crosses (the cell walk below), counting them in its mRefCount. An edge whose
        /// walk meets no cell, or whose ids do not name an edge with valid vertex ids, gets
        /// no record.
        void insertEdge(uint32_t polygonID, uint32_t edgeID);

        /// Takes the record of that edge out of the cells it crosses and frees it; true when
        /// that went as it should. False after the assertion "edgeToRemove != NULL\nError
        /// Message: edge not found" when the first cell of the edge's walk does not list it
        /// (nothing changes), or after "edgeToRemove->mRefCount == 0\nError Message:
        /// reference count of the edge must be zero" when other cells still list it (the
        /// edge moved since it was inserted): the record is then taken out of every cell and
        /// freed all the same.
        bool removeEdge(uint32_t polygonID, uint32_t edgeID);

        /// The records listed in the cells that edge `edgeID` of polygon `polygonID`
        /// crosses, in walk order and each cell's list order, each once, whose height lies
        /// within `tolerance` of the edge's start vertex height. Valid until the next
        /// insert, remove or query; empty for ids that do not name an edge with valid
        /// vertex ids.
        Common::Container::Vector<ConnectorEdge*> const& queryEdges(uint32_t polygonID, uint32_t edgeID,
                                                                    float tolerance);

        /// queryEdges for an edge whose plane ends `start` and `end` and start vertex height
        /// `height` (all in) the caller has read already, as edgeEnds gives them.
        Common::Container::Vector<ConnectorEdge*> const& queryNear(Common::Math::Vec2<float> const& start,
                                                                   Common::Math::Vec2<float> const& end, float height,
                                                                   float tolerance);

        /// Appends to `out` the records that cell (`x`, `y`) lists, in list order; nothing
        /// for a cell outside the grid or never used.
        void getCellEdges(int32_t x, int32_t y, Common::Container::Vector<ConnectorEdge const*>& out) const;

        /// The cells in the order the edge from `start` to `end` (plane coordinates) crosses
        /// them, as y * getGridX() + x: from the start's cell, stepping one cell at a time
        /// across the nearer cell border (in y when both are equally near), up to the end's
        /// cell or the grid's edge. Valid until the next call of any operation.
        Common::Container::Vector<uint32_t> const& walkCells(Common::Math::Vec2<float> const& start,
                                                             Common::Math::Vec2<float> const& end);

        /// The cells a search for the edges lying on the edge from `start` to `end` looks
        /// in: `walk` (in, walkCells(start, end) of this grid), and, for an edge along a grid
        /// axis that runs within `rounding` (in, plane units, >= 0) of a cell border, the
        /// cells beside each of the walk's across that border. An edge a few float steps to
        /// the side of it, as two sectors place their common border, may be listed only
        /// there. Valid until the next call of searchCells.
        Common::Container::Vector<uint32_t> const& searchCells(Common::Container::Vector<uint32_t> const& walk,
                                                               Common::Math::Vec2<float> const& start,
                                                               Common::Math::Vec2<float> const& end, float rounding);

        float getCellSize() const { return mCellSize; }
        Common::Math::Vec2<float> const& getOrigin() const { return mOrigin; }
        int32_t getGridX() const { return mGridX; }
        int32_t getGridY() const { return mGridY; }
        int32_t getVertComp() const { return mVertComp; }

        /// Edge `edgeID` of polygon `polygonID`: its ends in the plane and its start vertex's
        /// vertical component. False when the ids name no edge or a vertex id lies outside
        /// mVertices.
        bool edgeEnds(uint32_t polygonID, uint32_t edgeID, Common::Math::Vec2<float>& start,
                      Common::Math::Vec2<float>& end, float& height) const;

    private:
        // A connect call fills the grid; its pass retires polygons and searches it directly.
        friend class NavMeshConnector;
        friend class Pass;

        static constexpr uint32_t NONE = 0xFFFFFFFF;
        /// Nodes per segment of the first filling: 128 KiB blocks.
        static constexpr uint32_t FILL_SEGMENT_SIZE = 4096;
        /// The retire key of records inserted one by one: no polygon's retire() takes them out.
        static constexpr uint32_t KEPT_UNTIL_REMOVED = 0;

        struct CellList {
            uint32_t mHead;
            uint32_t mTail;
        };
        /// A border edge as the constructor read it, for fill().
        struct BorderEnds {
            uint32_t mPolygonID;
            uint32_t mEdgeID;
            Common::Math::Vec2<float> mStart;
            Common::Math::Vec2<float> mEnd;
            float mHeight;
        };
        /// The search reads mHeight, mDirection and mZero as one block of four floats.
        struct CellNode {
            ConnectorEdge* mEdge;
            uint32_t mNext;
            /// For a record of the first filling, its polygon + 1: once mRetired marks that
            /// polygon, the node counts as taken out and is unlinked when a search meets
            /// it. KEPT_UNTIL_REMOVED for records inserted one by one, which leave through
            /// removeEdge.
            uint32_t mRetireKey;
            float mHeight;  ///< mEdge->mHeight, so that a query turns records away unread
            /// mEdge->mDirection, so that a search turns crossing records away unread.
            Common::Math::Vec2<float> mDirection;
            float mZero;  ///< 0, filling the block
        };

        // As the public constructor, counting one step of `watch` (may be null) per border edge
        // read; once `watch` sees a cancel, the grid is left invalid.
        Grid(int32_t vertComp, IndexedSurfacePolygonSet const& set, CancelWatch* watch);

        Common::Math::Vec2<float> planePoint(uint32_t vertexID) const;
        bool listed(CellNode const& node) const {
            return mRetired[node.mRetireKey] == 0;
        }
        bool startsOnGrid(Common::Math::Vec2<float> const& start) const;
        // A record with the given values, its mDelta, mLengthSquared, mLength and mDirection
        // taken as given (they are what end - start, its lengthSquared(), the square root of
        // that and unit(end - start) give).
        ConnectorEdge* makeRecord(uint32_t polygonID, uint32_t edgeID, float height,
                                  Common::Math::Vec2<float> const& start, Common::Math::Vec2<float> const& end,
                                  Common::Math::Vec2<float> const& delta, float lengthSquared, float length,
                                  Common::Math::Vec2<float> const& direction);
        // The same for the edge from `start` to `end`, forming those four values.
        ConnectorEdge* makeRecord(uint32_t polygonID, uint32_t edgeID, float height,
                                  Common::Math::Vec2<float> const& start, Common::Math::Vec2<float> const& end);
        // `retireKey`: KEPT_UNTIL_REMOVED, or the polygon + 1 whose retire() takes the node out.
        void appendToCell(uint32_t cell, ConnectorEdge* edge, uint32_t retireKey);
        // Appends `node` (of `nodes`, mNodes or the first filling's segments) to the list of
        // `cell`, making the list when the cell has none.
        template <typename Nodes>
        void linkAtTail(Nodes& nodes, uint32_t cell, uint32_t node);
        // Leaves the grid invalid and empty: no cells, lists or nodes.
        void abandon();
        bool takeFromCell(uint32_t cell, ConnectorEdge* edge);
        // Unlinks `node` (after `previous`, NONE at the head) from `entries`, frees it and
        // drops its record's reference.
        void unlink(CellList& entries, uint32_t previous, uint32_t node);
        ConnectorEdge* findInCell(uint32_t cell, uint32_t polygonID, uint32_t edgeID) const;

        // Inserts every border edge of the set into a fresh grid, polygons and edges in order,
        // as insertEdge would, with records that retire() takes out a whole polygon at a time;
        // one step of `watch` per edge and per node laid out, and once `watch` sees a cancel
        // it stops and abandon()s the grid.
        void fill(CancelWatch& watch);
        // From now on the first-fill records of `polygonID` count as removed.
        void retire(uint32_t polygonID);
        // The first record, over `cells` in order and each cell's list in order, whose height
        // lies within `tolerance` of `height`, whose direction runs along the unit `direction`
        // (|cosine| at least PARALLEL_COSINE) and that `accept` takes; null if none.
        template <typename Accept>
        ConnectorEdge* firstAccepted(Common::Container::Vector<uint32_t> const& cells, float height, float tolerance,
                                     Common::Math::Vec2<float> const& direction, Accept const& accept);

        IndexedSurfacePolygonSet const& mSet;
        int32_t mVertComp;
        // A component of a vertex (&Vec3<float>::mX, mY or mZ).
        using Component = float Common::Math::Vec3<float>::*;
        // The vertex components read as the first and second plane component and as the
        // height, picked once instead of per vertex.
        Component mFirst;
        Component mSecond;
        Component mUp;
        bool mValid;
        float mCellSize;
        Common::Math::Vec2<float> mOrigin;
        int32_t mGridX;
        int32_t mGridY;

        // Per cell, its list's index in mLists, or NONE until first used.
        Common::Container::Vector<uint32_t> mCellLists;
        Common::Container::Vector<CellList> mLists;
        // List nodes; freed nodes are chained from mFreeNode through mNext.
        Common::Container::Vector<CellNode> mNodes;
        uint32_t mFreeNode;
        // Records never move, so cells and query results point at them; freed ones are reused.
        Common::Container::SegmentVector<ConnectorEdge, 1024> mEdges;
        Common::Container::Vector<ConnectorEdge*> mFreeEdges;
        Common::Container::Vector<uint32_t> mWalk;
        Common::Container::Vector<uint32_t> mSearch;
        Common::Container::Vector<ConnectorEdge*> mQuery;
        // Per polygon + 1, 1 once its first-fill records count as taken out (sized by fill());
        // entry KEPT_UNTIL_REMOVED stays 0. Sized 1 by the constructor of a valid grid.
        Common::Container::Vector<uint8_t> mRetired;
        // Per polygon, 1 when fill() left out one of its border edges with valid vertices
        // because its walk starts off the grid (sized by fill()).
        Common::Container::Vector<uint8_t> mOffGrid;
        // The border edges with valid vertices, polygons and edges in order, from the
        // constructor to fill(), which empties it.
        Common::Container::Vector<BorderEnds> mBorderEnds;
    };

    /// A connector for the cube size `cubeSize` (the build's voxel edge): edges must overlap
    /// by half a cube to be linked, ends within a quarter cube of the other edge touch it
    /// (and must lie on its line within the rounding allowance to be linked), and an edge is
    /// covered by one that leaves less than a quarter cube of it at each end.
    explicit NavMeshConnector(float cubeSize);
    ~NavMeshConnector() override;

    NavMeshConnector(NavMeshConnector const&) = delete;
    NavMeshConnector& operator=(NavMeshConnector const&) = delete;

    /// Links the border edges of `set` (in-out) as described above. `maxStepUp` and
    /// `maxStepDown` (geometry units, >= 0) are the largest height a link may climb and
    /// drop, each up to getStepRounding() more; candidates are looked up within the larger
    /// of the two widened limits. `upSign` (+1 or -1) is
    /// the sign of the up direction's non-zero component, `vertComp` (0 to 2) its index:
    /// heights are vertical components times `upSign`. The assertions:
    /// - "edgeQueue.empty()" when a polygon's work starts with edges left over;
    /// - "edgeID < numEdges\nError Message: edgeID : " + index + " >= numEdges: " + count
    ///   when a queued edge lies beyond its polygon;
    /// - "convexPoly.mPolygon[edgeID].mVertexID < convexPolys.mVertices.size()" when an
    ///   edge to test starts at a vertex id outside mVertices;
    /// - "\nError Message: fourth case ?!? should not happen" should the overlap of a
    ///   passing candidate fit none of the four cases (cover, start, end, middle);
    /// - those of Grid.
    /// After each one the edge concerned is skipped.
    void connect(IndexedSurfacePolygonSet& set, float maxStepUp, float maxStepDown, float upSign, int32_t vertComp);

    /// `cancel` (may be null; must outlive the connector's calls) is watched while connect
    /// runs: once it is set, connect stops within CancelWatch::CHECK_INTERVAL steps (border
    /// edges read, grid nodes laid out, edges tested) and returns with the set partly linked,
    /// to be thrown away.
    void setCancelFlag(std::atomic<bool> const* cancel) { mCancelWatch.setFlag(cancel); }
    /// Whether a connect call stopped because the cancel flag was set.
    bool wasCancelled() const { return mCancelWatch.cancelled(); }

    /// Sloped edges (off by default): for nodes whose corners carry their own heights (the
    /// coarse mesh). The height test then compares the two edges along their overlap instead
    /// of the candidate's start with the tested polygon's first vertex: at both ends of the
    /// overlap, the candidate's height there may lie at most maxStepUp above and maxStepDown
    /// below the tested edge's (each widened as above). Candidates are looked up at any height,
    /// and one that fails the height test is passed over like one that does not lie along
    /// the edge, so that an edge along a floor above or below does not hide the one beside it.
    /// Once every polygon is connected, a link within the set that the polygon across does
    /// not return (where two sloped outlines overlap along a third polygon's side) is taken
    /// back: every link a sloped connect leaves between polygons of the set runs both ways.
    void setSlopedEdges(bool sloped) { mSlopedEdges = sloped; }
    bool getSlopedEdges() const { return mSlopedEdges; }

    float getMinOverlap() const { return mMinOverlap; }
    float getCoverTolerance() const { return mCoverTolerance; }
    float getPointOnLineTolerance() const { return mPointOnLineTolerance; }
    float getStepRounding() const { return mStepRounding; }

private:
    /// Makes a link of `set` that its neighbour does not return a border edge again.
    static void dropOneWayLinks(IndexedSurfacePolygonSet& set);

    float mMinOverlap;            ///< cube size x 0.5
    float mCoverTolerance;        ///< cube size x 0.25: what a covering edge may leave at each end
    float mPointOnLineTolerance;  ///< cube size x 0.25
    float mStepRounding;          ///< cube size x 0.001: how far a rise may pass a step limit
    bool mSlopedEdges = false;
    CancelWatch mCancelWatch;
};

}  // namespace Build
}  // namespace Map
}  // namespace VESK

#endif
