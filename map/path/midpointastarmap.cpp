
#include "path/midpointastarmap.h"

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
    Vec3<float> a;
    Vec3<float> b;
    mNavMesh->getEdgeEndpoints(a, b, record.mParent.mNode, static_cast<uint32_t>(record.mParent.mEdge));
    return PathPoint((a + b) * 0.5f, record.mParent.mNode, record.mParent.mEdge, 0.0f);
}

}  // namespace Path
}  // namespace Map
}  // namespace VESK
