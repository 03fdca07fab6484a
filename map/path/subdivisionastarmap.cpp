/*
 * Maps positions to the keys of evenly spaced edge points, and search records back to the point
 * where a path enters a node.
 */
#include <vesk/common/debug/assert.h>

#include "path/subdivisionastarmap.h"

namespace VESK {
namespace Map {
namespace Path {

SubdivisionAStarMap::SubdivisionAStarMap(NavMeshContainer const* navMesh, float subdivisionLength)
    : NavMeshAStarMap(navMesh), mSubdivisionLength(subdivisionLength) {
    // With length 2, an edge 5 long has k = trunc(2.5) = 2 and so 3 points, at t = 1/4, 2/4 and
    // 3/4, which are 1.25 apart.
    VESK_ASSERT(subdivisionLength > 0.0f, "The subdivision length must be positive, not " << subdivisionLength);
}

void SubdivisionAStarMap::findKeys(Common::Math::Vec3<float> const& position,
                                   Common::Container::Vector<Key>& keys) const {
    GlobalNodeID id;
    NavMeshSector const* sector = findSectorAt(position, id);
    if (sector == nullptr) {
        return;
    }
    bool linked = forEachEdgePoint(*sector, id.getNodeIndex(),
                                   [&](uint16_t edge, uint16_t point, Common::Math::Vec3<float> const&) {
                                       keys.push_back(Key(id, edge, point));
                                   });
    if (!linked) {
        keys.push_back(Key(id, SubdivisionKey::NONE, SubdivisionKey::NONE));
    }
}

PathPoint SubdivisionAStarMap::getCrossing(Record const& record) const {
    // PathPoint gets no point index, so the computed position alone tells where on the edge the
    // path crosses.
    return PathPoint(getPosition(record.mParent), record.mParent.mNode, record.mParent.mEdge, 0.0f);
}

}  // namespace Path
}  // namespace Map
}  // namespace VESK
