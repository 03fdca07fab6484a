#ifndef VESK_MAP_PATH_MIDPOINTASTARMAP_H
#define VESK_MAP_PATH_MIDPOINTASTARMAP_H

#include <vesk/common/container/vector.h>
#include <vesk/common/math/vec3.h>
#include <vesk/map/api.h>
#include <vesk/map/path/pathresult.h>

#include "path/astar/astarnoderecord.h"
#include "path/astar/navmeshastarmap.h"
#include "path/astar/navmeshgoaledgecost.h"
#include "path/astar/polyedgekey.h"

#include <cstdint>

namespace VESK {
namespace Map {
namespace Path {

/// The search graph of the midpoint strategy: one search node per mesh node, standing at
/// the node's middle point (the mean of its corners), linked to the node across each of its
/// polygon edges that has one. A path crosses each polygon edge at the edge's midpoint.
///
/// See NavMeshAStarMap for ownership and threads; AStarSearch for the operations' roles.
class VESKMAP_API MidpointAStarMap : public NavMeshAStarMap {
public:
    typedef GlobalNodeID Key;
    typedef AStarNodeRecord<GlobalNodeID> Record;
    /// How a node was reached: from node mNode through edge mEdge of its polygon.
    typedef PolyEdgeKey Link;

    explicit MidpointAStarMap(NavMeshContainer const* navMesh);

    static GlobalNodeID getNode(Key key) { return key; }
    /// The node's middle point.
    Common::Math::Vec3<float> getPosition(Key key) const {
        NavMeshSector const* sector = findSector(key);
        // The mesh's own query raises the assertion for a node that is not there.
        return sector != nullptr ? sector->getNodeMiddlePoint(key.getNodeIndex()) : mNavMesh->getNodeMiddlePoint(key);
    }
    /// The node under `position`, if any.
    void findKeys(Common::Math::Vec3<float> const& position, Common::Container::Vector<Key>& keys) const;
    /// The node across the record's parent edge.
    Key getKey(Record const& record) const { return getNeighbour(record.mParent.mNode, record.mParent.mEdge); }

    /// The neighbours of `key` across its polygon edges, in edge order, each with its middle
    /// point and the link (key, edge).
    template <class Visit>
    void forEachSuccessor(Key key, Visit&& visit) const {
        NavMeshSector const* sector = findSector(key);
        if (sector == nullptr) {
            return;
        }
        NavMeshNode const& node = sector->getNode(key.getNodeIndex());
        for (uint32_t edge = 0; edge < node.mNumEdges; ++edge) {
            GlobalNodeID neighbour = node.mEdges[edge].mNeighbour;
            NavMeshSector const* neighbourSector = neighbour.isValid() &&
                                                           neighbour.getSectorID() == key.getSectorID() &&
                                                           neighbour.getNodeIndex() < sector->getNumNodes()
                                                       ? sector
                                                       : findSector(neighbour);
            if (neighbourSector != nullptr) {
                visit(neighbour, neighbourSector->getNodeMiddlePoint(neighbour.getNodeIndex()),
                      Link(key, static_cast<int32_t>(edge)));
            }
        }
    }

    static void setLink(Record& record, Link const& link) { record.mParent = link; }
    static void clearLink(Record& record) { record.mParent = PolyEdgeKey::invalid(); }
    static bool hasParent(Record const& record) { return record.mParent.isValid(); }
    static Key getParentKey(Record const& record) { return record.mParent.mNode; }
    /// The midpoint of the record's parent edge, on the parent node and that edge.
    PathPoint getCrossing(Record const& record) const;
};

/// Midpoint searches pay the configuration's price for the move between two middle points.
typedef NavMeshGoalEdgeCost<MidpointAStarMap> MidpointAStarStorageGoalEdgeCost;

}  // namespace Path
}  // namespace Map
}  // namespace VESK

#endif
