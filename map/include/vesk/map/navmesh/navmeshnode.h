#ifndef VESK_MAP_NAVMESH_NAVMESHNODE_H
#define VESK_MAP_NAVMESH_NAVMESHNODE_H

#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/map/api.h>
#include <vesk/map/navmesh/globalnodeid.h>

#include <cstdint>

namespace VESK {
namespace Map {

namespace Build {
struct IndexedSurfacePolygon;
}

/// One corner of a node and the edge that starts there: edge i runs from corner i to corner
/// (i + 1) mod the edge count.
struct NodeEdge {
    uint32_t mVertexID;        ///< index into the sector's vertex array
    GlobalNodeID mNeighbour;   ///< the node across the edge; INVALID_NODEID for none
};

/// One walkable convex polygon of a sector. Corners run counter-clockwise in the plane of
/// the mesh's x and y axes. A plain record: the sector that holds it allocates and frees
/// its edge array (releaseEdges), so nodes are copied and moved as values.
///
/// The ground of a node: flat at the height of its first corner (the terraced mesh), or
/// following its corners' own heights where the sector marks it so
/// (NavMeshSector::hasNodeCornerHeights); a height detail that the sector keeps for the node
/// (NavMeshSector::getNodeHeightDetail) overrides both. NavMeshSector::getGroundHeight
/// answers it at a point. Nothing of this lives in the record: its flags are the host's.
struct VESKMAP_API NavMeshNode {
    NodeEdge* mEdges;          ///< mNumEdges entries from the sector's allocator, or null
    uint32_t mNumEdges;
    GlobalNodeID mComponentID; ///< the node's connected component (sector id << 18 | component); INVALID_NODEID until labelled
    uint32_t mHeightClass;     ///< the container's height class: the clearance over the node
    uint16_t mSurfaceTypeID;   ///< id of one of the container's SurfaceTypes
    uint16_t mFlags;           ///< the host's: stored and hashed, never interpreted by the library (0 from the build)

    /// No edges, height class 0xFFFFFFFF, surface type 0xFFFF, flags 0.
    NavMeshNode();
    /// The node of a built polygon of sector `sectorID`: one edge per polygon corner with the
    /// corner's vertex id, and its neighbour index inside the sector turned into a
    /// GlobalNodeID (index | sectorID << 18; 0xFFFFFFFF stays INVALID_NODEID); the height
    /// class and surface type id of the polygon. The edge array comes from `allocator`
    /// (Memory::OutOfMemoryException when it has none left).
    NavMeshNode(Common::SharedPtr<Common::Memory::Allocator> const& allocator,
                Build::IndexedSurfacePolygon const* polygon, unsigned int sectorID);

    /// Gives the edge array back to `allocator` (the one it came from) and leaves no edges.
    void releaseEdges(Common::Memory::Allocator* allocator);
};

}  // namespace Map
}  // namespace VESK

#endif
