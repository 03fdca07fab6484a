#ifndef VESK_MAP_PATH_ASTAR_POLYEDGEKEY_H
#define VESK_MAP_PATH_ASTAR_POLYEDGEKEY_H

#include <vesk/map/navmesh/globalnodeid.h>

#include <cstdint>

namespace VESK {
namespace Map {
namespace Path {

/// Edge `mEdge` of the polygon of node `mNode`, seen from inside that node; edge -1 stands
/// for the node's middle point. The search node of the poly-edge search, and the parent link
/// of a midpoint record (the parent node and the edge it was left through).
struct PolyEdgeKey {
    GlobalNodeID mNode;
    int32_t mEdge;

    PolyEdgeKey() : mNode(GlobalNodeID::INVALID_NODEID), mEdge(-1) {}
    PolyEdgeKey(GlobalNodeID node, int32_t edge) : mNode(node), mEdge(edge) {}

    /// Every bit set: no key, or no parent.
    static PolyEdgeKey invalid() { return PolyEdgeKey(); }
    bool isValid() const { return !(*this == invalid()); }

    bool operator==(PolyEdgeKey const& other) const { return mNode == other.mNode && mEdge == other.mEdge; }
    bool operator!=(PolyEdgeKey const& other) const { return !(*this == other); }
};

}  // namespace Path
}  // namespace Map
}  // namespace VESK

#endif
