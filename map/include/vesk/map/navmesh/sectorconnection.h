#ifndef VESK_MAP_NAVMESH_SECTORCONNECTION_H
#define VESK_MAP_NAVMESH_SECTORCONNECTION_H

#include <vesk/common/container/vector.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/map/api.h>
#include <vesk/map/navmesh/globalnodeid.h>

#include <cstdint>

namespace VESK {
namespace Map {

/// One node edge of a sector that leads into a neighbour sector.
struct SectorConnectionEdge {
    uint32_t mNodeID;         ///< node index in the own sector
    uint32_t mEdgeID;         ///< edge index in that node
    GlobalNodeID mNeighbour;  ///< the node across the edge, in the neighbour sector
};

/// The links of a sector into one neighbour sector. While active, the neighbour ids stand
/// in the named node edges; while inactive, those edges hold INVALID_NODEID (or whatever the
/// build left there), so a sector links into a neighbour only while both are loaded.
/// Owned by its sector; made from the sector's allocator.
class VESKMAP_API SectorConnection : public Common::Memory::MemoryManaged {
public:
    SectorConnection(Common::SharedPtr<Common::Memory::Allocator> const& allocator, uint32_t sectorA,
                     uint32_t sectorB);
    ~SectorConnection() override;

    Common::Container::Vector<SectorConnectionEdge> mEdges;  ///< nodes in index order, edges in edge order
    uint32_t mSectorA;                                       ///< the own sector id
    uint32_t mSectorB;                                       ///< the neighbour sector id
    bool mActive;
};

}  // namespace Map
}  // namespace VESK

#endif
