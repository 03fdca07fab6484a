#ifndef VESK_MAP_NAVMESH_GLOBALNODEID_H
#define VESK_MAP_NAVMESH_GLOBALNODEID_H

#include <cstdint>

namespace VESK {
namespace Map {

/// The address of one node (one convex polygon) of a whole navigation mesh: the sector id
/// in the upper 14 bits and the node's index inside its sector in the lower 18 bits, so a
/// mesh has at most 16384 sectors of at most 262144 nodes each. A plain 32-bit value: it
/// converts to and from uint32_t freely and is stored and hashed as one.
class GlobalNodeID {
public:
    /// No node: the neighbour of an edge without one, the answer of a search that failed.
    static constexpr uint32_t INVALID_NODEID = 0xFFFFFFFF;
    static constexpr uint32_t SECTOR_SHIFT = 18;
    static constexpr uint32_t NODE_INDEX_MASK = 0x3FFFF;
    /// The most sectors a mesh can address.
    static constexpr uint32_t MAX_SECTORS = 1u << 14;

    GlobalNodeID() : mValue(INVALID_NODEID) {}
    GlobalNodeID(uint32_t value) : mValue(value) {}
    GlobalNodeID(uint32_t sectorID, uint32_t nodeIndex) : mValue(sectorID << SECTOR_SHIFT | nodeIndex) {}

    operator uint32_t() const { return mValue; }

    uint32_t getSectorID() const { return mValue >> SECTOR_SHIFT; }
    uint32_t getNodeIndex() const { return mValue & NODE_INDEX_MASK; }
    /// False only for INVALID_NODEID (whose sector part would read 16383).
    bool isValid() const { return mValue != INVALID_NODEID; }

private:
    uint32_t mValue;
};

}  // namespace Map
}  // namespace VESK

#endif
