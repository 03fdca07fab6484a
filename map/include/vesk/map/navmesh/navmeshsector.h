#ifndef VESK_MAP_NAVMESH_NAVMESHSECTOR_H
#define VESK_MAP_NAVMESH_NAVMESHSECTOR_H

#include <vesk/common/container/vector.h>
#include <vesk/common/crypto/md5sum.h>
#include <vesk/common/geom/aabb3d.h>
#include <vesk/common/geom/ray3d.h>
#include <vesk/common/math/vec2.h>
#include <vesk/common/math/vec3.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/platform/endian.h>
#include <vesk/map/api.h>
#include <vesk/map/navmesh/navmeshnode.h>
#include <vesk/map/navmesh/nodeheightdetail.h>
#include <vesk/map/navmesh/sectorconnection.h>
#include <vesk/map/navmesh/sectorgridinfo.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace IO {
class Stream;
}
namespace Serialize {
class BinarySerializeStorage;
}
}  // namespace Common

namespace Map {

namespace Build {
struct IndexedSurfacePolygonSet;
}

class NavMeshContainer;
class NavMeshBSPAdaptor;
template <class Adaptor>
class BSP;

/// One sector of a navigation mesh in memory: its vertices, its walkable convex polygons
/// (nodes, addressed by index), the records of its links into neighbour sectors, its bounds,
/// its content identifier and the node search structure.
///
/// A sector belongs to its container, which supplies the up direction, the plane axes, the
/// cube size and the height classes, and must outlive it. It is made from the container's
/// allocator and takes its arrays from the allocator that made it. Queries may run on any
/// number of threads at once; changes (geometry, connections, node search) are serialised
/// by the caller against them.
///
/// Node indices given to the queries must be below getNumNodes(); only getNodeBoundingBox
/// and getNodeMemoryUsage check them.
///
/// Heights: the ground of a node is flat at its first corner's height, or follows its corners
/// (hasNodeCornerHeights, a mark the sector keeps per node beside the node records, whose flags
/// stay the host's) or its height detail (setNodeHeightDetail, NodeHeightDetail).
/// getGroundHeight answers it at a point in metres along the up direction; the vertical band of
/// the point test, intersectNode, the node boxes and the middle points follow it. Flat nodes
/// answer exactly as the first corner gives, so a mesh of flat nodes (the terraced build's)
/// keeps every answer.
///
/// Path searches ask for node middle points and edge midpoints thousands of times per
/// search, so the sector keeps them in tables made with its node search (initNodeSearch) or
/// its loading (initFromStream) and freed with it; a sector replaced by another version
/// brings its own. Until then the points are computed on each call, with the same results.
class VESKMAP_API NavMeshSector : public Common::Memory::MemoryManaged {
public:
    /// searchNode's answer when no node holds the point.
    static constexpr uint32_t INVALID_NODE_INDEX = 0xFFFFFFFF;

    /// An empty sector to be filled by loading: id 0xFFFFFFFF, no nodes, zero digests.
    explicit NavMeshSector(NavMeshContainer* container);
    /// An empty sector of the build, for the cell `gridInfo` with the given bounds;
    /// `inputChecksum` is the digest of the build input it is made from.
    NavMeshSector(NavMeshContainer* container, SectorGridInfo const& gridInfo,
                  Common::Geom::AABB3D<float> const& bounds, Common::Crypto::MD5Sum const& inputChecksum);
    /// Frees the vertices, the nodes with their edges, the node search and the connections.
    ~NavMeshSector() override;

    NavMeshSector(NavMeshSector const&) = delete;
    NavMeshSector& operator=(NavMeshSector const&) = delete;

    /// Replaces vertices and nodes with copies of the build's result: one node per polygon,
    /// in order (see NavMeshNode's build constructor). A corner whose vertex id lies beyond
    /// the vertex array, or a neighbour index beyond the polygon count, raises an assertion;
    /// such a polygon becomes a node without edges (which holds no point). Any node search
    /// and the point tables are removed: the build changes border nodes before it makes the
    /// node search, which makes the tables again.
    void setGeometry(Build::IndexedSurfacePolygonSet const& geometry);

    uint32_t getID() const { return mGridInfo.mSectorID; }
    SectorGridInfo const& getGridInfo() const { return mGridInfo; }
    Common::Geom::AABB3D<float> const& getBoundingBox() const { return mBounds; }
    NavMeshContainer* getContainer() const { return mContainer; }
    /// The content identifier (computeUniqueID); zero until computed or loaded.
    Common::Crypto::MD5Sum const& getUniqueID() const { return mUniqueID; }
    /// The digest of the build input the sector was made from.
    Common::Crypto::MD5Sum const& getInputChecksum() const { return mInputChecksum; }

    uint32_t getNumVertices() const { return mNumVertices; }
    Common::Math::Vec3<float> const& getVertex(uint32_t vertexID) const { return mVertices[vertexID]; }
    uint32_t getNumNodes() const { return mNumNodes; }
    NavMeshNode const& getNode(uint32_t nodeID) const { return mNodes[nodeID]; }
    /// For the build and the connection of sectors, which write neighbours into node edges.
    NavMeshNode& getNode(uint32_t nodeID) { return mNodes[nodeID]; }

    /// The box a node occupies: its corners and its height detail's samples, and those raised
    /// by the clearance height of its height class, widened on the main up axis by twice the cube size downward and
    /// once more the clearance upward. An index out of range raises "nodeID out of range"
    /// and answers an empty (inverted) box.
    Common::Geom::AABB3D<float> getNodeBoundingBox(unsigned int nodeID) const;
    /// The mean of the node's corners (the origin for a node without corners); for a node
    /// whose ground is not flat, that mean moved along the main up axis onto the ground
    /// (getGroundCoordinate), as paths run through it.
    Common::Math::Vec3<float> getNodeMiddlePoint(unsigned int nodeID) const {
        return mMiddlePoints != nullptr ? mMiddlePoints[nodeID] : computeNodeMiddlePoint(nodeID);
    }
    /// The ends of edge `edge` of the node: its corner and the next one (the last edge ends
    /// at the first corner).
    void getEdgeEndpoints(Common::Math::Vec3<float>& a, Common::Math::Vec3<float>& b, unsigned int nodeID,
                          unsigned int edge) const {
        NavMeshNode const& node = mNodes[nodeID];
        a = mVertices[node.mEdges[edge].mVertexID];
        b = mVertices[node.mEdges[edge + 1 < node.mNumEdges ? edge + 1 : 0].mVertexID];
    }
    /// The midpoint of edge `edge` of the node: (a + b) x 0.5 of getEdgeEndpoints; on a node
    /// with a height detail, at the detail's ground there (the floor under an edge may stray
    /// from the straight line between its corners, and paths run through the midpoints).
    Common::Math::Vec3<float> getEdgeMidpoint(unsigned int nodeID, unsigned int edge) const {
        if (mEdgeMidpoints != nullptr) {
            return mEdgeMidpoints[mEdgeOffsets[nodeID] + edge];
        }
        return computeEdgeMidpoint(nodeID, edge);
    }
    /// The ground height of node `nodeID` under `point`, in metres along the up direction
    /// (up . ground point): for a flat node (no corner heights, no height detail) the
    /// height of its first corner, exactly as up . corner; with corner heights the fan of
    /// triangles from the first corner over the corners' heights; with a height detail its
    /// triangles (NodeHeightDetail). Only the point's position in the plane of the x and y
    /// axes counts. A point outside the polygon (within the point tolerance of searchNode,
    /// say) takes the nearest triangle's height clamped to that triangle, so the answer stays
    /// within the heights of the corners or samples. 0 for a node without corners.
    float getGroundHeight(Common::Math::Vec3<float> const& point, unsigned int nodeID) const;
    /// getGroundHeight for a point given by its plane coordinates (x axis . point, y axis .
    /// point), as the ray trace walks them.
    float getGroundHeightInPlane(Common::Math::Vec2<float> const& planePoint, unsigned int nodeID) const;
    /// The coordinate on the mesh's main up axis (NavMeshContainer::getMainAxis) of the ground
    /// of node `nodeID` under `point`: for a flat node that coordinate of its first corner, else
    /// the corners' (or the detail's samples') coordinates weighted as getGroundHeight weighs
    /// their heights. NavMeshContainer::setToGroundHeight writes it into the point.
    float getGroundCoordinate(Common::Math::Vec3<float> const& point, unsigned int nodeID) const;
    /// Whether the node's ground is flat at its first corner's height: no corner heights
    /// (hasNodeCornerHeights) and no height detail.
    bool isNodeFlat(unsigned int nodeID) const {
        return !hasNodeCornerHeights(nodeID) &&
               (mHeightDetails == nullptr || mHeightDetails[nodeID].mNumTriangles == 0);
    }
    /// The lowest and highest coordinate on the mesh's main up axis (NavMeshContainer::getMainAxis)
    /// of the node's corners (those within the sector's vertices) and its height detail's
    /// samples, in `low` and `high` (out): the vertical span its ground can take, which the
    /// searches compare across a step. Taken from a table made with the point tables, as the
    /// searches ask for it for every node they meet. A node without corners, or whose first
    /// corner lies beyond the sector's vertices, answers its other corners' and samples' span
    /// (FLT_MAX and -FLT_MAX without any). An index out of range raises "nodeID out of range"
    /// and answers FLT_MAX and -FLT_MAX.
    void getNodeHeightRange(unsigned int nodeID, float& low, float& high) const {
        if (mHeightRanges != nullptr && nodeID < mNumNodes) {
            low = mHeightRanges[nodeID].low;
            high = mHeightRanges[nodeID].high;
            return;
        }
        computeNodeHeightRange(nodeID, low, high);
    }
    /// Whether the node's ground follows the heights of its corners (a fan of triangles from
    /// the first corner) instead of lying flat at its first corner's height: the build of
    /// meshes whose nodes span slopes marks them (setNodeCornerHeights). The node's flags
    /// (NavMeshNode::mFlags) play no part.
    bool hasNodeCornerHeights(unsigned int nodeID) const {
        return mCornerHeights != nullptr && (mCornerHeights[nodeID >> 3] & (1u << (nodeID & 7))) != 0;
    }
    /// Whether any node of the sector has corner heights.
    bool hasCornerHeights() const { return mNumCornerHeights != 0; }
    /// The node's height detail, a view of the sector's copy valid until the node's detail or
    /// the sector's geometry changes; an empty view when it has none.
    NodeHeightDetail getNodeHeightDetail(unsigned int nodeID) const;
    /// Whether any node of the sector has a height detail.
    bool hasHeightDetails() const { return mNumHeightDetails != 0; }

    /// Whether `point` lies over the node: its height above the node's ground (along the up
    /// direction; getGroundHeight, for a flat node measured as up . (point - first corner)) is
    /// within [-2 x cube size, clearance of the node's height class], and in the plane of the
    /// x and y axes it lies inside the polygon or on its border. A point with a NaN or
    /// infinite component lies in no node.
    bool isPointInsideNode(Common::Math::Vec3<float> const& point, unsigned int nodeID) const;
    /// isPointInsideNode, or the point lies in the node's vertical band and in the plane
    /// inside its polygon by the even-odd rule or within the container's point tolerance of
    /// its border (NavMeshContainer::getPointTolerance): the test searchNode falls back on.
    bool isPointNearNode(Common::Math::Vec3<float> const& point, unsigned int nodeID) const;
    /// Whether the ray, within its current fraction, crosses the node's ground inside the
    /// polygon: for a flat node the plane through the first corner with the up direction as
    /// normal, else the triangles of getGroundHeight. On a hit the ray's id
    /// becomes the node index and its fraction that of the hit; otherwise the ray is left as
    /// it was. Rays parallel to the plane (|up . direction| < 0.0001) and rays of length 0
    /// hit nothing.
    bool intersectNode(Common::Geom::Ray3D<unsigned int, float>& ray, unsigned int nodeID) const;
    /// intersectNode over every node in index order: the ray ends with the nearest hit.
    bool intersectSector(Common::Geom::Ray3D<unsigned int, float>& ray) const;
    /// The distance in the plane of the x and y axes from `point` to the nearest edge of the
    /// node (the closing edge included); FLT_MAX for a node of fewer than two corners.
    float getDistanceToNearestEdgeOfNode(Common::Math::Vec3<float> const& point, unsigned int nodeID) const;

    /// The index of the first node whose vertical band and polygon (border included) hold
    /// `point`: in index order, or, once initNodeSearch(true) has run, in the order of the
    /// node search's candidates. Where nodes overlap in the plane (floors above each other)
    /// the vertical band of isPointInsideNode decides; where the first node that holds the
    /// point is not flat (isNodeFlat), every node that holds it competes and the one whose
    /// ground lies nearest the point, up or down, is the answer (the first of equals), so
    /// that a point on one level's ground does not land on a sliver of the level a step away
    /// that overlaps it. A flat first node is the answer at once. When no node holds it, the first node
    /// whose polygon holds it by the even-odd rule, else the one whose border lies nearest
    /// within the container's point tolerance (the first of equals): isPointNearNode. And
    /// INVALID_NODE_INDEX when there is none. Allocates nothing.
    uint32_t searchNode(Common::Math::Vec3<float> const& point) const;
    /// Drops the node search; with `build` true makes a new one over the current nodes (the
    /// split values are drawn from the calling thread's random generator, Math::Rand), and
    /// the point tables when there are none (left out when memory runs short), with false
    /// leaves the linear search. Call it again after setGeometry.
    void initNodeSearch(bool build);
    bool isNodeSearchInitialized() const { return mNodeSearch != nullptr; }
    /// The node search, or null.
    BSP<NavMeshBSPAdaptor> const* getNodeSearch() const { return mNodeSearch; }

    /// A copy of the container's up direction.
    Common::Math::Vec3<float> getUpDirection() const;
    Common::Math::Vec3<float> const& getXAxis() const;
    Common::Math::Vec3<float> const& getYAxis() const;

    /// Bytes held: the sector object, 16 per vertex, getNodeMemoryUsage of every node, per
    /// connection its record and 12 per link, and a byte per 8 nodes once a node has corner
    /// heights.
    uint32_t getMemoryUsage() const;
    /// The node record, 8 bytes per edge and, with a height detail, 16 per sample point and 3
    /// per triangle (the sector's marks of corner heights, a bit per node, count in
    /// getMemoryUsage). An index out of range raises
    /// "Node id out of range" and answers 0.
    uint32_t getNodeMemoryUsage(unsigned int nodeID) const;

    /// Records, as a new inactive connection appended to the list, every node edge (nodes
    /// in index order, edges in order) whose neighbour lies in sector `neighbourSectorID`;
    /// a connection to that sector made earlier is removed first. The edges keep their
    /// neighbours. A sector without such edges still gets an (empty) record.
    void addSectorConnection(uint32_t neighbourSectorID);
    /// Frees the connection to that sector, if there is one.
    void removeSectorConnection(uint32_t neighbourSectorID);
    /// Writes the connection's neighbours into its node edges, unless it is active already.
    void activateSectorConnection(uint32_t neighbourSectorID);
    /// Sets the connection's node edges to INVALID_NODEID, unless it is inactive already.
    void deactivateSectorConnection(uint32_t neighbourSectorID);
    /// Frees every connection (the node edges stay as they are).
    void clearSectorConnections();

    /// Fills an empty sector from a sector object ("NavMeshSector", version 26, or 27 for a
    /// sector with nodes whose ground is not flat: the marks of corner heights and the height
    /// details follow the sector connections) of a mesh file. The nodes of a version 26 file
    /// are all flat, whatever their flags hold. Everything read is checked before use: counts
    /// against the bytes left, vertex indices, in-sector neighbours, height classes, corner
    /// height marks and connection records against this sector and the container. False, with
    /// the reason as an Error record and the sector left empty, for a wrong version or damaged
    /// data. Cross-sector neighbours come in as INVALID_NODEID and every connection record
    /// inactive.
    bool initFromStream(Common::IO::Stream* stream);
    /// Writes the sector object in `byteOrder`, without item tags or names: version 26 when
    /// every node is flat (isNodeFlat), else 27 with the marks of corner heights and the
    /// height details. Edges into other sectors are written as INVALID_NODEID; the connection
    /// records keep them.
    void writeToStream(Common::IO::Stream* stream, Common::Platform::Endian::Endiness byteOrder) const;

    uint32_t getNumSectorConnections() const { return static_cast<uint32_t>(mSectorConnections.size()); }
    SectorConnection const* getSectorConnection(uint32_t index) const { return mSectorConnections[index]; }

    // --- build only -------------------------------------------------------------------------
    // The mesh build's own edits of sectors it assembles; nothing else calls them. They change
    // the sector alone: the caller keeps its container's view, graph and node search in step.

    /// Build only: makes `container` the sector's container. The build moves a sector that
    /// did not change out of the host's earlier mesh into the new one, whose settings are
    /// those it was built with.
    void setContainer(NavMeshContainer* container) { mContainer = container; }
    /// Build only: gives node `nodeID` copies of `edges` (`numEdges` of them; the vertex ids
    /// must lie in the vertex array) in place of its edges. A new edge array from the
    /// sector's allocator is made only when the count changes. The connection of sectors
    /// splits border edges at points on them, so the polygon keeps its shape and the node
    /// search stays valid. The tables of node middle points, edge midpoints and corners are
    /// dropped (the points are computed on each call) until initNodeSearch(true) makes them
    /// again. An id out of range raises "nodeID < mNumNodes" ("Node id out of range") and
    /// changes nothing; Memory::OutOfMemoryException leaves the node as it was.
    void setNodeEdges(uint32_t nodeID, NodeEdge const* edges, uint32_t numEdges);
    /// Build only: appends `count` vertices (copied from `vertices`) behind the existing ones,
    /// which keep their ids; the array is reallocated. Memory::OutOfMemoryException leaves
    /// the vertices as they were.
    void appendVertices(Common::Math::Vec3<float> const* vertices, uint32_t count);
    /// Build only: keeps node i at index `newIndex[i]` and drops (with its edges) every node
    /// whose entry is 0xFFFFFFFF. `newIndex` holds getNumNodes() entries, and the entries of
    /// the kept nodes run 0, 1, 2 ... in node order, so nodes only move down inside the array.
    /// A node moves whole (edges, height class, surface type id, flags, corner heights, height
    /// detail); neighbour ids are not touched. The vertices stay. The node search, which names
    /// old indices, is dropped (initNodeSearch builds a new one); the point tables are made
    /// anew, or left out when memory runs short (the points are then computed on each call).
    void compactNodes(uint32_t const* newIndex);
    /// Build only: marks node `nodeID` as one whose ground follows its corners' heights
    /// (`cornerHeights` true) or lies flat at its first corner's (false, as every node starts).
    /// The point tables (the node's middle point and flatness) follow at once; the node
    /// search needs no rebuild, since the node's box holds its corners either way. The first
    /// mark takes a bit per node from the sector's allocator (Memory::OutOfMemoryException
    /// then leaves the sector as it was). An id out of range raises "nodeID < mNumNodes"
    /// ("Node id out of range") and changes nothing.
    void setNodeCornerHeights(uint32_t nodeID, bool cornerHeights);
    /// Build only: gives node `nodeID` a copy of `detail` as its height detail, in place of
    /// any it had; an empty detail (no triangles) removes it. The detail must fit its limits
    /// (NodeHeightDetail::MAX_POINTS and MAX_TRIANGLES, indices below its point count, finite
    /// points): else the assertion "Height detail out of its limits" is raised and nothing
    /// changes. The point tables and the node search (node boxes take in the samples) are
    /// made again by initNodeSearch(true). Memory::OutOfMemoryException leaves the detail as
    /// it was. An id out of range raises "nodeID < mNumNodes" and changes nothing.
    void setNodeHeightDetail(uint32_t nodeID, NodeHeightDetail const& detail);
    /// Build only: replaces the digest of the build input, for a sector whose nodes were
    /// edited after the build so that it no longer matches its input.
    void setInputChecksum(Common::Crypto::MD5Sum const& checksum) { mInputChecksum = checksum; }

    /// Sets the unique id to the MD5 of the sector's content, field by field in
    /// little-endian order: the cell (id, min x, min y, edge length), the bounds (both corners
    /// with their fourth components), the vertices (four floats each), the vertex and node
    /// counts; per node its edges (vertex id, neighbour), height class, surface type id and
    /// flags; the cube size divider, the connection count, and per connection its links
    /// (node, edge, neighbour), own and neighbour sector id; then, when a node has corner
    /// heights, their count and the index of every such node; then, per node with a height
    /// detail, its index, point count, points (four floats each), triangle count and triangle
    /// bytes (nothing of either for a sector of flat nodes, whose id stays as it was). Active
    /// connections are switched off while hashing, so their links never enter it (they depend on which neighbours
    /// are loaded); links of inactive connections enter as they stand. Connections and node
    /// edges are left as they were found.
    void computeUniqueID();

private:
    friend class NavMeshBSPAdaptor;

    void releaseGeometry();
    /// getEdgeMidpoint without the table.
    Common::Math::Vec3<float> computeEdgeMidpoint(unsigned int nodeID, unsigned int edge) const;
    struct StoredHeightDetail;
    void releaseHeightDetail(StoredHeightDetail& detail);
    void releaseHeightDetails();
    void releaseCornerHeights();
    void readCornerHeights(Common::Serialize::BinarySerializeStorage& storage, Common::IO::Stream* stream);
    void readHeightDetails(Common::Serialize::BinarySerializeStorage& storage, Common::IO::Stream* stream);
    /// intersectNode for a node whose ground is not flat, against its triangles; `direction`
    /// is the ray's unit direction and `length` its length (> 0).
    bool intersectGround(Common::Geom::Ray3D<unsigned int, float>& ray, unsigned int nodeID,
                         Common::Math::Vec3<float> const& direction, float length) const;
    /// `value(point)` over the node's ground (its detail, else the fan of its corners) at
    /// `planePoint`; see getGroundHeight. While the point tables stand it reads the plane
    /// coordinates and boxes formed there, with the same answer, bit for bit.
    template <class Value>
    float interpolateGround(Common::Math::Vec2<float> const& planePoint, unsigned int nodeID, Value value) const;
    // The blocks of a sector file in their order, read by initFromStream into this sector;
    // each throws the kit's exception on damage and leaves the clean-up to initFromStream.
    /// True for a sector of the version with heights (a height detail block follows).
    bool readHeader(Common::Serialize::BinarySerializeStorage& storage);
    void readVertices(Common::Serialize::BinarySerializeStorage& storage, Common::IO::Stream* stream);
    void readNodes(Common::Serialize::BinarySerializeStorage& storage, Common::IO::Stream* stream);
    void readSectorConnections(Common::Serialize::BinarySerializeStorage& storage, Common::IO::Stream* stream);
    /// A node's corners in mCorners, with what the point test needs of the node.
    struct NodeCorners {
        uint32_t first;  ///< index of the first corner
        uint32_t count;
        uint32_t heightClass;
        bool flat;  ///< isNodeFlat
    };

    /// Fills the tables of middle points, edge midpoints, corners and node boxes from the current geometry;
    /// Memory::OutOfMemoryException (the sector then has no tables and computes the points).
    void makePointTables();
    /// mDetailGrids and its lists, from mDetailPlanes and mDetailBoxSizes once they are
    /// filled; makePointTables calls it and releases them with the rest on a throw.
    void makeDetailGrids();
    void releasePointTables();
    /// getNodeMiddlePoint without the table.
    Common::Math::Vec3<float> computeNodeMiddlePoint(unsigned int nodeID) const;
    /// getNodeHeightRange without the table.
    void computeNodeHeightRange(unsigned int nodeID, float& low, float& high) const;
    SectorConnection* findSectorConnection(uint32_t neighbourSectorID) const;
    float getClearance(NavMeshNode const& node) const;
    bool isInsidePolygon(Common::Math::Vec3<float> const& point, NavMeshNode const& node) const;

    /// Where the exact test (isPointInsideNode) leaves a point against a node.
    enum PointVerdict : uint8_t { POINT_OUTSIDE_BAND, POINT_OUTSIDE_POLYGON, POINT_INSIDE };
    /// The candidates of one leaf whose verdicts searchNode keeps for its second look.
    static constexpr uint32_t TESTED_MASK_BITS = 64;
    /// Calls `visit(count, heightClass, flat, cornerOf)` with the node's corner count, its
    /// height class, isNodeFlat and a function from corner index to corner, and answers what
    /// it answers.
    template <class Visit>
    auto visitCorners(unsigned int nodeID, Visit visit) const;
    PointVerdict testPoint(Common::Math::Vec3<float> const& point, unsigned int nodeID) const;
    /// Whether `point` lies in the vertical band of node `nodeID` (of `heightClass`, flat or
    /// not, with `firstCorner`): see isPointInsideNode.
    bool isInBand(Common::Math::Vec3<float> const& point, unsigned int nodeID, uint32_t heightClass, bool flat,
                  Common::Math::Vec3<float> const& firstCorner) const;
    /// For a point the exact test puts in the node's band but outside its polygon: 0 when
    /// the even-odd rule puts it inside, else its squared distance in the plane to the
    /// border when that is at most `reachSquared` (> 0), else FLT_MAX.
    float outsideDistance(Common::Math::Vec3<float> const& point, unsigned int nodeID, float reachSquared) const;
    /// 0 when the node's band and polygon hold the point, else outsideDistance for a point
    /// in its band, FLT_MAX for one outside it.
    float nodeDistance(Common::Math::Vec3<float> const& point, unsigned int nodeID, float reachSquared) const;
    /// searchNode's second look, for a point no polygon holds: over the leaves within the
    /// point tolerance. `tested` is the leaf of the exact pass (null for the linear search)
    /// and bit i of `inBand` is set when its candidate i (below TESTED_MASK_BITS) has the
    /// point in its band; the others of those candidates are passed over.
    uint32_t searchNodeNear(Common::Math::Vec3<float> const& point, uint32_t const* tested, uint64_t inBand) const;

    NavMeshContainer* mContainer;
    SectorGridInfo mGridInfo;
    Common::Geom::AABB3D<float> mBounds;
    Common::Math::Vec3<float>* mVertices;
    uint32_t mNumVertices;
    NavMeshNode* mNodes;
    uint32_t mNumNodes;
    Common::Math::Vec3<float>* mMiddlePoints;   ///< per node, or null (see makePointTables)
    Common::Math::Vec3<float>* mEdgeMidpoints;  ///< per node edge, node i's from mEdgeOffsets[i] on, or null
    uint32_t* mEdgeOffsets;                     ///< per node, with mEdgeMidpoints
    NodeCorners* mNodeCorners;                  ///< per node, with mEdgeMidpoints
    Common::Math::Vec3<float>* mCorners;        ///< per node edge, its first corner; laid out as mEdgeMidpoints
    /// Per node edge, its first corner's plane coordinates (x axis . corner, y axis .
    /// corner), for the ground of sloped nodes without detail; laid out as mEdgeMidpoints.
    Common::Math::Vec2<float>* mCornerPlanes;
    /// A node's corners' box in the plane of the x and y axes.
    struct NodeBox {
        float minX;
        float minY;
        float maxX;
        float maxY;
    };
    NodeBox* mNodeBoxes;  ///< per node, with mEdgeMidpoints
    /// A node's span on the main up axis (getNodeHeightRange).
    struct HeightRange {
        float low;
        float high;
    };
    HeightRange* mHeightRanges;  ///< per node, with mEdgeMidpoints
    /// For the ground heights that movement and ray traces ask for again and again, formed
    /// once: the plane coordinates of every height-detail point (x axis . point, y axis .
    /// point) and the size of every detail triangle's box in the plane (by which far
    /// triangles are passed over), node i's from mDetailOffsets[i] on. With mEdgeMidpoints,
    /// and null while no node has a detail.
    Common::Math::Vec2<float>* mDetailPlanes;
    float* mDetailBoxSizes;
    struct DetailOffsets {
        uint32_t points;     ///< into mDetailPlanes
        uint32_t triangles;  ///< into mDetailBoxSizes
    };
    DetailOffsets* mDetailOffsets;  ///< per node, with mDetailPlanes
    /// Per node, a grid over its height detail's box in the plane whose cells list, in
    /// rising order, every detail triangle that a point of the cell may lie on or near (see
    /// makeDetailGrids and GroundSurface::LISTED_LEAST): the ground over a point weighs a few
    /// triangles where it would weigh up to all of them, with the same answer. No grid
    /// (`columns` 0) for a node without detail or with few triangles, nor for a detail whose
    /// points' box has no width.
    struct DetailGrid {
        float minX;
        float minY;
        float maxX;
        float maxY;
        float perX;           ///< cells per unit along x
        float perY;           ///< cells per unit along y
        uint32_t firstStart;  ///< into mDetailGridStarts: columns * rows + 1 entries
        uint32_t firstItem;   ///< into mDetailGridItems: where the grid's lists start
        uint8_t columns;
        uint8_t rows;
    };
    DetailGrid* mDetailGrids;      ///< per node, with mDetailPlanes
    /// Per cell and one more per grid: where its list starts, from its grid's firstItem.
    uint16_t* mDetailGridStarts;
    uint8_t* mDetailGridItems;     ///< the cells' lists of detail triangles
    /// A node's own copy of its height detail: points and triangles in one block.
    struct StoredHeightDetail {
        Common::Math::Vec3<float>* mPoints;  ///< mNumPoints, then the triangles' bytes behind them
        uint8_t* mTriangles;
        uint32_t mNumPoints;
        uint32_t mNumTriangles;
    };
    /// Bit n % 8 of byte n / 8 marks node n's corner heights; (nodes + 7) / 8 bytes, or null
    /// while no node was marked.
    uint8_t* mCornerHeights;
    uint32_t mNumCornerHeights;  ///< nodes marked
    StoredHeightDetail* mHeightDetails;  ///< per node, or null while no node has one
    uint32_t mNumHeightDetails;          ///< nodes with a detail
    uint32_t mCubeSizeDivider;  ///< stored, loaded and hashed; unused in computations
    BSP<NavMeshBSPAdaptor>* mNodeSearch;
    Common::Container::Vector<SectorConnection*> mSectorConnections;
    Common::Crypto::MD5Sum mUniqueID;
    Common::Crypto::MD5Sum mInputChecksum;
};

}  // namespace Map
}  // namespace VESK

#endif
