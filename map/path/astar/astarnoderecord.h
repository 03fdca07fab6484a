#ifndef VESK_MAP_PATH_ASTAR_ASTARNODERECORD_H
#define VESK_MAP_PATH_ASTAR_ASTARNODERECORD_H

#include <vesk/map/navmesh/globalnodeid.h>

#include "path/astar/polyedgekey.h"
#include "path/astar/subdivisionkey.h"

#include <cstdint>

namespace VESK {
namespace Map {
namespace Path {

/// Where a search node stands in the current search.
enum AStarNodeState {
    ASTAR_NODE_NEW = 0,     ///< not reached yet
    ASTAR_NODE_OPEN = 1,    ///< reached, waiting in the open list
    ASTAR_NODE_CLOSED = 2   ///< expanded
};

/// What a search knows of one search node it reached: f (g plus the estimate to the goal),
/// g (the cost of the best known way from the start position) and how it was reached. A
/// record does not hold its own key: the key follows from the parent link (the node across
/// the parent link's edge) and the record's own part; a start record has a parent link of
/// all ones and its key is kept in the storage's start table.
///
/// One specialisation per kind of search-node key.
template <class Key>
struct AStarNodeRecord;

/// Midpoint search (search nodes are mesh nodes). The state is kept by the storage in a
/// table of its own.
template <>
struct AStarNodeRecord<GlobalNodeID> {
    float mF;
    float mG;
    PolyEdgeKey mParent;  ///< the parent node and the edge of its polygon this node was reached through
    uint32_t mOpenSlot;   ///< kept by the open list (AStarOpenList)
};

/// Poly-edge search: the key is {node across mParent's edge, mOwnEdge}.
template <>
struct AStarNodeRecord<PolyEdgeKey> {
    float mF;
    float mG;
    PolyEdgeKey mParent;
    int32_t mOwnEdge;
    uint32_t mState;      ///< AStarNodeState
    uint32_t mOpenSlot;   ///< kept by the open list (AStarOpenList)

    /// No parent, no own part, state new (f and g are left as they are).
    void setUnreached() {
        mParent = PolyEdgeKey::invalid();
        mOwnEdge = -1;
        mState = ASTAR_NODE_NEW;
    }
};

/// Subdivision search: the key is {node across mParent's edge, mOwnEdge, mOwnPoint}.
template <>
struct AStarNodeRecord<SubdivisionKey> {
    float mF;
    float mG;
    SubdivisionKey mParent;
    uint16_t mOwnEdge;
    uint16_t mOwnPoint;
    uint32_t mState;      ///< AStarNodeState
    uint32_t mOpenSlot;   ///< kept by the open list (AStarOpenList)

    /// No parent, no own part, state new (f and g are left as they are).
    void setUnreached() {
        mParent = SubdivisionKey::invalid();
        mOwnEdge = SubdivisionKey::NONE;
        mOwnPoint = SubdivisionKey::NONE;
        mState = ASTAR_NODE_NEW;
    }
};

}  // namespace Path
}  // namespace Map
}  // namespace VESK

#endif
