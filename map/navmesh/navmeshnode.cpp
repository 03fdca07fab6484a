/*
 * Turns a polygon of a sector's surface into a navigation node with its own edge array. Copying a
 * node copies only the edge pointer, so just one copy may pass through releaseEdges, with the
 * allocator that made the array.
 */
#include <vesk/map/build/indexedsurfacepolygon.h>
#include <vesk/map/navmesh/navmeshnode.h>

#include "memory/mapallocator.h"

#include <new>

namespace VESK {
namespace Map {

NavMeshNode::NavMeshNode()
    : mEdges(nullptr),
      mNumEdges(0),
      mComponentID(GlobalNodeID::INVALID_NODEID),
      mHeightClass(0xFFFFFFFF),
      mSurfaceTypeID(0xFFFF),
      mFlags(0) {}

NavMeshNode::NavMeshNode(Common::SharedPtr<Common::Memory::Allocator> const& allocator,
                         Build::IndexedSurfacePolygon const* polygon, unsigned int sectorID)
    : mEdges(nullptr),
      mNumEdges(0),
      mComponentID(GlobalNodeID::INVALID_NODEID),
      mHeightClass(polygon->mHeightClass),
      mSurfaceTypeID(polygon->mSurfaceTypeID),
      mFlags(0) {
    uint64_t count = polygon->mPolygon.size();
    mEdges = allocateArray<NodeEdge>(allocator.get(), count);
    mNumEdges = static_cast<uint32_t>(count);
    for (uint32_t i = 0; i < mNumEdges; ++i) {
        // The polygon names neighbours by index within the sector; the shift binds before the or,
        // so neighbour 5 in sector 2 becomes 5 | (2 << SECTOR_SHIFT).
        Build::SurfacePolygonEdge const& source = polygon->mPolygon[i];
        // 0xFFFFFFFF ("none") has every bit set, so or-ing the sector into it keeps it.
        new (&mEdges[i]) NodeEdge{source.mVertexID, source.mNeighbourID | sectorID << GlobalNodeID::SECTOR_SHIFT};
    }
}

void NavMeshNode::releaseEdges(Common::Memory::Allocator* allocator) {
    if (mEdges != nullptr) {
        allocator->free(mEdges);
    }
    // Cleared so that a second call frees nothing and loops over mNumEdges find an empty node.
    mEdges = nullptr;
    mNumEdges = 0;
}

}  // namespace Map
}  // namespace VESK
