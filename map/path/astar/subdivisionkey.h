#ifndef VESK_MAP_PATH_ASTAR_SUBDIVISIONKEY_H
#define VESK_MAP_PATH_ASTAR_SUBDIVISIONKEY_H

#include <vesk/map/navmesh/globalnodeid.h>

#include <cstdint>

namespace VESK {
namespace Map {
namespace Path {

/// Point `mPoint` on edge `mEdge` of the polygon of node `mNode`, seen from inside that node;
/// edge and point 0xFFFF stand for the node's middle point. The search node of the
/// subdivision search.
struct SubdivisionKey {
    static constexpr uint16_t NONE = 0xFFFF;

    GlobalNodeID mNode;
    uint16_t mEdge;
    uint16_t mPoint;

    SubdivisionKey() : mNode(GlobalNodeID::INVALID_NODEID), mEdge(NONE), mPoint(NONE) {}
    SubdivisionKey(GlobalNodeID node, uint16_t edge, uint16_t point) : mNode(node), mEdge(edge), mPoint(point) {}

    /// Every bit set: no key, or no parent.
    static SubdivisionKey invalid() { return SubdivisionKey(); }
    bool isValid() const { return !(*this == invalid()); }

    bool operator==(SubdivisionKey const& other) const {
        return mNode == other.mNode && mEdge == other.mEdge && mPoint == other.mPoint;
    }
    bool operator!=(SubdivisionKey const& other) const { return !(*this == other); }
};

}  // namespace Path
}  // namespace Map
}  // namespace VESK

#endif
