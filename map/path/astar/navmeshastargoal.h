#ifndef VESK_MAP_PATH_ASTAR_NAVMESHASTARGOAL_H
#define VESK_MAP_PATH_ASTAR_NAVMESHASTARGOAL_H

#include <vesk/common/container/vector.h>
#include <vesk/common/math/vec3.h>
#include <vesk/map/mapmemorypool.h>
#include <vesk/map/navmesh/globalnodeid.h>
#include <vesk/map/path/compiledsearchconfig.h>
#include <vesk/map/path/pathresult.h>

#include "path/astar/astarsearch.h"
#include "path/astar/edgefactorcache.h"

#include <algorithm>
#include <cfloat>
#include <cstdint>

namespace VESK {
namespace Map {
namespace Path {

/// Where a search starts and where it is going, and how its finished search becomes a
/// path. Set up for each request: the start keys are the search nodes found at the start
/// position, the goal key is the search node found at the goal position that lies nearest
/// to it, and the heuristic aims at the goal key's position (not at the goal position). The
/// search ends when the goal key's record leaves the open list.
///
/// The finished path runs from the start position through one point per parent link on
/// the way to the goal key (the crossings, each at the position the strategy gives it) to
/// the goal position; the goal key's own position is not part of it. A crossing costs the g
/// of its search node and the goal point that plus the move from the last crossing (or the
/// start) into the goal key's node (MidpointAStarGoal counts differently).
///
/// A value: AStarSearch::init copies the goal in and attaches the copy to its storage. The
/// goal shares the request's compiled configuration and keeps a pointer to the strategy's
/// map, which must outlive it. Memory from the map allocator. Not locked.
template <class Map, class Storage>
class NavMeshAStarGoal : public MapMemoryManaged {
public:
    typedef typename Map::Key Key;
    typedef typename Storage::Record Record;

    /// No configuration, no start keys, the invalid goal key, not attached.
    explicit NavMeshAStarGoal(Map const* map)
        : mMap(map),
          mStorage(nullptr),
          mGoalRecord(nullptr),
          mStartKeys(MapMemoryPool::getLowAllocThreadSafeAllocator()),
          mGoalKey() {}

    /// The configuration whose costs the search pays (shared).
    void setConfig(CompiledSearchConfigPtr const& config) {
        mConfig = config;
        mEdgeFactors.forget();
    }
    /// The gaps a search prices up (SearchRequest::setNarrowPassage): none while `width` is
    /// not above 0. Only a goal that answers linkCost makes the search pay them.
    void setNarrowPassage(float width, float cost) {
        mNarrowWidth = width > 0.0f && cost > 0.0f ? width : 0.0f;
        mNarrowCost = mNarrowWidth > 0.0f ? cost : 0.0f;
    }
    /// Stores the start position and finds the start keys there; false when there are none
    /// (no node under the position).
    bool setStart(Common::Math::Vec3<float> const& position) {
        mStartPosition = position;
        mStartKeys.clear();
        mMap->findKeys(position, mStartKeys);
        return !mStartKeys.empty();
    }
    /// Stores the goal position and picks the goal key: of the keys found there, the one
    /// nearest to the position (the first of equally near ones); the heuristic target
    /// becomes its position. False, with nothing changed, when no key is found.
    bool setGoal(Common::Math::Vec3<float> const& position) {
        Common::Container::Vector<Key> candidates(MapMemoryPool::getLowAllocThreadSafeAllocator());
        mMap->findKeys(position, candidates);
        if (candidates.empty()) {
            return false;
        }
        mGoalPosition = position;
        mGoalKey = candidates[0];
        mHeuristicTarget = mMap->getPosition(candidates[0]);
        float nearest = (mHeuristicTarget - position).lengthSquared();
        for (size_t i = 1; i < candidates.size(); ++i) {
            Common::Math::Vec3<float> candidatePosition = mMap->getPosition(candidates[i]);
            float squared = (candidatePosition - position).lengthSquared();
            if (squared < nearest) {
                nearest = squared;
                mGoalKey = candidates[i];
                mHeuristicTarget = candidatePosition;
            }
        }
        return true;
    }

    /// Attaches the goal to the storage of the search that copied it, with the goal key's
    /// record there (null when the storage cannot hold the goal key).
    void attach(Storage* storage, Record* goalRecord) {
        mStorage = storage;
        mGoalRecord = goalRecord;
    }

    /// The path of a search that reached the goal record, new and owned by the caller
    /// (memory from the map allocator; std::bad_alloc when there is none).
    PathResult* createPathResult() const { return makePathResult(false); }

    /// What the configuration's findEdgeFactor(from, to, factor) answers, from what the
    /// goal keeps of the nodes met during the search (see EdgeFactorCache).
    bool findEdgeFactor(GlobalNodeID from, GlobalNodeID to, float& factor) const {
        return mEdgeFactors.find(*mConfig, from, to, factor);
    }

    /// What EdgeFactorCache::findLeaving answers for the move, from the nodes kept as above.
    bool findLeavingFactor(GlobalNodeID from, GlobalNodeID to, float& factor) const {
        return mEdgeFactors.findLeaving(*mConfig, from, to, factor);
    }

    Map const* getMap() const { return mMap; }
    CompiledSearchConfig const* getConfig() const { return mConfig.get(); }
    Record* getGoalRecord() const { return mGoalRecord; }
    Common::Math::Vec3<float> const& getStartPosition() const { return mStartPosition; }
    Common::Math::Vec3<float> const& getGoalPosition() const { return mGoalPosition; }
    Common::Math::Vec3<float> const& getHeuristicTarget() const { return mHeuristicTarget; }
    Common::Container::Vector<Key> const& getStartKeys() const { return mStartKeys; }
    Key const& getGoalKey() const { return mGoalKey; }

protected:
    /// The path with its points (see collectPoints); every point's cost counted along the
    /// path when `recountAll`, else only the goal point's.
    PathResult* makePathResult(bool recountAll) const {
        PathResult* result = new PathResult(mMap->getNavMesh());
        try {
            Common::Container::Vector<PathPoint>& points = result->getPoints();
            collectPoints(points);
            accumulateCosts(points, recountAll ? 1 : points.size() - 1);
        } catch (...) {
            delete result;
            throw;
        }
        return result;
    }

    /// The path's points in order: the start position (cost 0), one crossing per parent
    /// link from the first start key on (cost: the g of the crossed search node), the goal
    /// position (cost not yet set). The start point belongs to the node of the first
    /// crossing, or to the goal key's node when there is none.
    void collectPoints(Common::Container::Vector<PathPoint>& points) const {
        points.push_back(PathPoint(mGoalPosition, Map::getNode(mGoalKey), -1, 0.0f));
        for (Record const* record = mGoalRecord; record != nullptr && Map::hasParent(*record);) {
            PathPoint crossing = mMap->getCrossing(*record);
            Record const* parent = mStorage->getRecord(Map::getParentKey(*record));
            crossing.mCost = parent->mG;
            points.push_back(crossing);
            record = parent;
        }
        points.push_back(PathPoint(mStartPosition, points.back().mNode, -1, 0.0f));
        std::reverse(points.begin(), points.end());
    }

    /// From point `first` (at least 1) on, each point costs the one before it plus the move
    /// between them into the point's node.
    void accumulateCosts(Common::Container::Vector<PathPoint>& points, size_t first) const {
        for (size_t i = first; i < points.size(); ++i) {
            PathPoint const& previous = points[i - 1];
            PathPoint& point = points[i];
            point.mCost = previous.mCost + mConfig->computeEdgeCosts(previous.mNode, point.mNode,
                                                                     distance(previous.mPosition, point.mPosition));
        }
    }

    Map const* mMap;
    Storage* mStorage;
    CompiledSearchConfigPtr mConfig;
    Record* mGoalRecord;
    Common::Math::Vec3<float> mStartPosition;
    Common::Math::Vec3<float> mHeuristicTarget;
    Common::Math::Vec3<float> mGoalPosition;
    Common::Container::Vector<Key> mStartKeys;
    Key mGoalKey;
    float mNarrowWidth = 0.0f;
    float mNarrowCost = 0.0f;
    /// Filled while the search runs, through the const goal the cost policy is given.
    mutable EdgeFactorCache mEdgeFactors;
};

}  // namespace Path
}  // namespace Map
}  // namespace VESK

#endif
