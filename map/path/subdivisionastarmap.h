#ifndef VESK_MAP_PATH_SUBDIVISIONASTARMAP_H
#define VESK_MAP_PATH_SUBDIVISIONASTARMAP_H

#include <vesk/common/container/vector.h>
#include <vesk/common/math/vec3.h>
#include <vesk/map/api.h>
#include <vesk/map/path/pathresult.h>

#include "path/astar/astarnoderecord.h"
#include "path/astar/navmeshastarmap.h"
#include "path/astar/navmeshgoaledgecost.h"
#include "path/astar/subdivisionkey.h"

#include <cstdint>

namespace VESK {
namespace Map {
namespace Path {

/// The search graph of the subdivision strategy: as the poly-edge graph (PolyEdgeAStarMap),
/// but each polygon edge that leads to a neighbour carries evenly spaced points instead of
/// its midpoint alone, so that paths may cross a long edge near its end. An edge from
/// corner A to corner B of length len carries k + 1 points, k = trunc(len / L) for the
/// subdivision length L: point p (0 to k) lies at A t + B (1 - t), t = (p + 1) / (k + 2), so
/// the points cut the edge into k + 2 equal pieces, point 0 nearest B. An edge shorter than
/// L carries its midpoint only.
///
/// Search node {node, edge, point}: point `point` of edge `edge` of the node's polygon, seen
/// from inside the node; {node, 0xFFFF, 0xFFFF} stands for the middle point of a node
/// without neighbours. Point indices are 16 bits wide: an edge carries at most 65536 points
/// (k is capped at 65535), and edges from index 0xFFFF on are not searched.
///
/// L must be positive; another length raises an assertion when the map is made, and every
/// edge then carries its midpoint only. See NavMeshAStarMap for ownership and threads;
/// AStarSearch for the operations' roles.
class VESKMAP_API SubdivisionAStarMap : public NavMeshAStarMap {
public:
    typedef SubdivisionKey Key;
    typedef AStarNodeRecord<SubdivisionKey> Record;
    /// How a search node was reached: from mParent, onto point mOwnPoint of edge mOwnEdge of
    /// the node beyond.
    struct Link {
        SubdivisionKey mParent;
        uint16_t mOwnEdge;
        uint16_t mOwnPoint;
    };

    SubdivisionAStarMap(NavMeshContainer const* navMesh, float subdivisionLength);

    float getSubdivisionLength() const { return mSubdivisionLength; }
    /// k + 1 for an edge from `a` to `b` (see the class comment).
    uint32_t getNumPoints(Common::Math::Vec3<float> const& a, Common::Math::Vec3<float> const& b) const {
        float ratio = mSubdivisionLength > 0.0f ? (b - a).length() / mSubdivisionLength : 0.0f;
        if (!(ratio >= 1.0f)) {
            return 1;
        }
        return ratio >= static_cast<float>(MAX_K) ? MAX_K + 1 : static_cast<uint32_t>(ratio) + 1;
    }
    /// Point `point` of `numPoints` on the edge from `a` to `b`.
    static Common::Math::Vec3<float> getPoint(Common::Math::Vec3<float> const& a, Common::Math::Vec3<float> const& b,
                                              uint32_t point, uint32_t numPoints) {
        float t = static_cast<float>(point + 1) / static_cast<float>(numPoints + 1);
        return a * t + b * (1.0f - t);
    }

    static GlobalNodeID getNode(Key const& key) { return key.mNode; }
    /// The key's point; the node's middle point for edge 0xFFFF.
    Common::Math::Vec3<float> getPosition(Key const& key) const {
        NavMeshSector const* sector = findSector(key.mNode);
        if (key.mEdge == SubdivisionKey::NONE) {
            return sector != nullptr ? sector->getNodeMiddlePoint(key.mNode.getNodeIndex())
                                     : mNavMesh->getNodeMiddlePoint(key.mNode);
        }
        Common::Math::Vec3<float> a;
        Common::Math::Vec3<float> b;
        if (sector != nullptr && key.mEdge < sector->getNode(key.mNode.getNodeIndex()).mNumEdges) {
            sector->getEdgeEndpoints(a, b, key.mNode.getNodeIndex(), key.mEdge);
        } else {
            // The mesh's own query raises the assertion for a node or edge that is not there.
            mNavMesh->getEdgeEndpoints(a, b, key.mNode, key.mEdge);
        }
        return getPoint(a, b, key.mPoint, getNumPoints(a, b));
    }
    /// The keys of the node under `position`: every point of every edge that has a
    /// neighbour, edges in order and points in order; {node, 0xFFFF, 0xFFFF} when no edge
    /// has one; none without a node.
    void findKeys(Common::Math::Vec3<float> const& position, Common::Container::Vector<Key>& keys) const;
    /// {node across the parent's edge, own edge, own point}.
    Key getKey(Record const& record) const {
        GlobalNodeID node = getNeighbour(record.mParent.mNode, record.mParent.mEdge);
        return node.isValid() ? Key(node, record.mOwnEdge, record.mOwnPoint) : Key::invalid();
    }

    /// For {n, e, p}: every point of every edge of the node m across e that has a
    /// neighbour, edges in order and points in order, as keys {m, j, q} with their
    /// positions and the link ({n, e, p}, j, q). None for edge 0xFFFF.
    template <class Visit>
    void forEachSuccessor(Key const& key, Visit&& visit) const {
        if (key.mEdge == SubdivisionKey::NONE) {
            return;
        }
        GlobalNodeID next = getNeighbour(key.mNode, key.mEdge);
        NavMeshSector const* sector = findSector(next);
        if (sector == nullptr) {
            return;
        }
        forEachEdgePoint(*sector, next.getNodeIndex(),
                         [&](uint16_t edge, uint16_t point, Common::Math::Vec3<float> const& position) {
                             visit(Key(next, edge, point), position, Link{key, edge, point});
                         });
    }

    static void setLink(Record& record, Link const& link) {
        record.mParent = link.mParent;
        record.mOwnEdge = link.mOwnEdge;
        record.mOwnPoint = link.mOwnPoint;
    }
    static void clearLink(Record& record) {
        record.mParent = SubdivisionKey::invalid();
        record.mOwnEdge = SubdivisionKey::NONE;
        record.mOwnPoint = SubdivisionKey::NONE;
    }
    static bool hasParent(Record const& record) { return record.mParent.isValid(); }
    static Key getParentKey(Record const& record) { return record.mParent; }
    /// The parent key's point, on the parent's node and edge.
    PathPoint getCrossing(Record const& record) const;

private:
    static constexpr uint32_t MAX_K = 0xFFFF;

    /// Calls visit(edge, point, position) for each point of each edge of the node that leads
    /// to a neighbour, edges in order and points in order; answers whether there was one.
    template <class Visit>
    bool forEachEdgePoint(NavMeshSector const& sector, uint32_t nodeIndex, Visit&& visit) const {
        NavMeshNode const& node = sector.getNode(nodeIndex);
        uint32_t numEdges = node.mNumEdges < SubdivisionKey::NONE ? node.mNumEdges : SubdivisionKey::NONE;
        bool any = false;
        for (uint32_t edge = 0; edge < numEdges; ++edge) {
            if (!node.mEdges[edge].mNeighbour.isValid()) {
                continue;
            }
            Common::Math::Vec3<float> a;
            Common::Math::Vec3<float> b;
            sector.getEdgeEndpoints(a, b, nodeIndex, edge);
            uint32_t numPoints = getNumPoints(a, b);
            for (uint32_t point = 0; point < numPoints; ++point) {
                visit(static_cast<uint16_t>(edge), static_cast<uint16_t>(point), getPoint(a, b, point, numPoints));
            }
            any = true;
        }
        return any;
    }

    float mSubdivisionLength;
};

/// Subdivision searches pay the configuration's price for the move between two edge
/// points, inside the node of the second.
typedef NavMeshGoalEdgeCost<SubdivisionAStarMap> SubdivisionAStarStorageGoalEdgeCost;

}  // namespace Path
}  // namespace Map
}  // namespace VESK

#endif
