
#include "path/midpointastarmap.h"

#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshsector.h>

namespace VESK {
namespace Map {
namespace Path {

using Common::Math::Vec3;

MidpointAStarMap::MidpointAStarMap(NavMeshContainer const* navMesh) : NavMeshAStarMap(navMesh) {}

void MidpointAStarMap::findKeys(Vec3<float> const& position, Common::Container::Vector<Key>& keys) const {
    GlobalNodeID node;
    if (findSectorAt(position, node) != nullptr) {
        keys.push_back(node);
    }
}

PathPoint MidpointAStarMap::getCrossing(Record const& record) const {
    // The sector's midpoint lies on a height detail's ground, where the floor under the edge
    // strays from the straight line between its corners.
    GlobalNodeID const node = record.mParent.mNode;
    NavMeshSector const* sector = mNavMesh->getSector(node.getSectorID());
    if (sector != nullptr) {
        return PathPoint(sector->getEdgeMidpoint(node.getNodeIndex(), static_cast<uint32_t>(record.mParent.mEdge)),
                         node, record.mParent.mEdge, 0.0f);
    }
    Vec3<float> a;
    Vec3<float> b;
    mNavMesh->getEdgeEndpoints(a, b, record.mParent.mNode, static_cast<uint32_t>(record.mParent.mEdge));
    return PathPoint((a + b) * 0.5f, record.mParent.mNode, record.mParent.mEdge, 0.0f);
}

}  // namespace Path
}  // namespace Map
}  // namespace VESK
