#ifndef VESK_MAP_PATH_POLYEDGEASTARMAP_H
#define VESK_MAP_PATH_POLYEDGEASTARMAP_H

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

/// The search graph of the poly-edge strategy: a search node {node, edge} is the midpoint of
/// one polygon edge that leads to a neighbour, seen from inside the node; {node, -1} stands
/// for the middle point of a node without neighbours. From {n, e} the search crosses edge e
/// into the neighbour m and moves, inside m, to the midpoint of any edge of m that leads on
/// (the one back to n included).
///
/// See NavMeshAStarMap for ownership and threads; AStarSearch for the operations' roles.
class VESKMAP_API PolyEdgeAStarMap : public NavMeshAStarMap {
public:
    typedef PolyEdgeKey Key;
    typedef AStarNodeRecord<PolyEdgeKey> Record;
    /// How a search node was reached: from mParent, onto edge mOwnEdge of the node beyond.
    struct Link {
        PolyEdgeKey mParent;
        int32_t mOwnEdge;
    };

    explicit PolyEdgeAStarMap(NavMeshContainer const* navMesh);

    static GlobalNodeID getNode(Key const& key) { return key.mNode; }
    /// The midpoint of the key's edge; the node's middle point for edge -1.
    Common::Math::Vec3<float> getPosition(Key const& key) const {
        NavMeshSector const* sector = findSector(key.mNode);
        if (key.mEdge < 0) {
            return sector != nullptr ? sector->getNodeMiddlePoint(key.mNode.getNodeIndex())
                                     : mNavMesh->getNodeMiddlePoint(key.mNode);
        }
        uint32_t edge = static_cast<uint32_t>(key.mEdge);
        if (sector != nullptr && edge < sector->getNode(key.mNode.getNodeIndex()).mNumEdges) {
            return sector->getEdgeMidpoint(key.mNode.getNodeIndex(), edge);
        }
        // The mesh's own query raises the assertion for a node or edge that is not there.
        Common::Math::Vec3<float> a;
        Common::Math::Vec3<float> b;
        mNavMesh->getEdgeEndpoints(a, b, key.mNode, edge);
        return (a + b) * 0.5f;
    }
    /// The keys of the node under `position`: one per edge that has a neighbour, in edge
    /// order; {node, -1} when no edge has one; none without a node.
    void findKeys(Common::Math::Vec3<float> const& position, Common::Container::Vector<Key>& keys) const;
    /// {node across the parent's edge, own edge}.
    Key getKey(Record const& record) const {
        GlobalNodeID node = getNeighbour(record.mParent.mNode, static_cast<uint32_t>(record.mParent.mEdge));
        return node.isValid() ? Key(node, record.mOwnEdge) : Key::invalid();
    }

    /// For {n, e}: the edges of the node m across e that have a neighbour, in edge order, as
    /// keys {m, j} with their midpoints and the link ({n, e}, j). None for edge -1.
    template <class Visit>
    void forEachSuccessor(Key const& key, Visit&& visit) const {
        if (key.mEdge < 0) {
            return;
        }
        GlobalNodeID next = getNeighbour(key.mNode, static_cast<uint32_t>(key.mEdge));
        NavMeshSector const* sector = findSector(next);
        if (sector == nullptr) {
            return;
        }
        forEachLinkedEdge(*sector, next.getNodeIndex(), [&](uint32_t edge, Common::Math::Vec3<float> const& midpoint) {
            visit(Key(next, static_cast<int32_t>(edge)), midpoint, Link{key, static_cast<int32_t>(edge)});
        });
    }

    static void setLink(Record& record, Link const& link) {
        record.mParent = link.mParent;
        record.mOwnEdge = link.mOwnEdge;
    }
    static void clearLink(Record& record) {
        record.mParent = PolyEdgeKey::invalid();
        record.mOwnEdge = -1;
    }
    static bool hasParent(Record const& record) { return record.mParent.isValid(); }
    static Key getParentKey(Record const& record) { return record.mParent; }
    /// The parent key's position, on the parent's node and edge.
    PathPoint getCrossing(Record const& record) const;

private:
    /// Calls visit(edge, midpoint) for each edge of the node that leads to a neighbour, in
    /// edge order; answers whether there was one.
    template <class Visit>
    static bool forEachLinkedEdge(NavMeshSector const& sector, uint32_t nodeIndex, Visit&& visit) {
        NavMeshNode const& node = sector.getNode(nodeIndex);
        bool any = false;
        for (uint32_t edge = 0; edge < node.mNumEdges; ++edge) {
            if (node.mEdges[edge].mNeighbour.isValid()) {
                visit(edge, sector.getEdgeMidpoint(nodeIndex, edge));
                any = true;
            }
        }
        return any;
    }
};

/// Poly-edge searches pay the configuration's price for the move between two edge
/// midpoints, inside the node of the second.
typedef NavMeshGoalEdgeCost<PolyEdgeAStarMap> PolyEdgeAStarStorageGoalEdgeCost;

}  // namespace Path
}  // namespace Map
}  // namespace VESK

#endif
