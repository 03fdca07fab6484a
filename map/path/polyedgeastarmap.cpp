
/*
 * Turns a world position into poly-edge search keys, and a record of the finished search back into
 * the path point where its node was entered.
 */
#include "path/polyedgeastarmap.h"

namespace VESK {
namespace Map {
namespace Path {

PolyEdgeAStarMap::PolyEdgeAStarMap(NavMeshContainer const* navMesh) : NavMeshAStarMap(navMesh) {}

void PolyEdgeAStarMap::findKeys(Common::Math::Vec3<float> const& position,
                                Common::Container::Vector<Key>& keys) const {
    GlobalNodeID id;
    NavMeshSector const* sector = findSectorAt(position, id);
    if (sector == nullptr) {
        return;
    }
    bool linked = forEachLinkedEdge(*sector, id.getNodeIndex(), [&](uint32_t edge, Common::Math::Vec3<float> const&) {
        keys.push_back(Key(id, static_cast<int32_t>(edge)));
    });
    if (!linked) {
        // forEachSuccessor yields nothing for edge -1, so a search cannot leave a node through
        // this key.
        keys.push_back(Key(id, -1));
    }
}

PathPoint PolyEdgeAStarMap::getCrossing(Record const& record) const {
    // The parent's edge is the border that was crossed; mOwnEdge already lies beyond it.
    return PathPoint(getPosition(record.mParent), record.mParent.mNode, record.mParent.mEdge, 0.0f);
}

}  // namespace Path
}  // namespace Map
}  // namespace VESK
