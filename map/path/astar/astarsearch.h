#ifndef VESK_MAP_PATH_ASTAR_ASTARSEARCH_H
#define VESK_MAP_PATH_ASTAR_ASTARSEARCH_H

#include <vesk/common/debug/assert.h>
#include <vesk/common/math/vec3.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/map/navmesh/globalnodeid.h>

#include "path/astar/astarimprovementstack.h"
#include "path/astar/astarnoderecord.h"
#include "path/astar/edgepointlanes.h"
#include "path/astar/sectorwatch.h"

#include <cfloat>
#include <cstdint>
#include <utility>

namespace VESK {
namespace Map {
namespace Path {

/// Straight-line distance between two positions (their fourth components ignored).
inline float distance(Common::Math::Vec3<float> const& a, Common::Math::Vec3<float> const& b) {
    return (b - a).length();
}

/// The A* search that the path strategies share. The strategy supplies three parts:
///
/// - `Map`, the search graph over the mesh: its `Key` (a search node; a default-constructed
///   key is the invalid one, `isValid()` false) and `Link` (how a search node was reached:
///   the parent and the record's own part), and
///     `static GlobalNodeID getNode(Key)`         the mesh node a key belongs to,
///     `Vec3<float> getPosition(Key) const`       where the key stands,
///     `void findKeys(Vec3 const&, Vector<Key>&) const`  the keys at a position,
///     `Key getKey(Record const&) const`          the key of a record that has a parent
///                                                (invalid when the mesh lost the link),
///     `forEachSuccessor(Key, visit) const`       calls visit(Key, Vec3 position, Link)
///                                                for every successor in the strategy's order,
///     `static void setLink(Record&, Link)`, `static void clearLink(Record&)` (no parent),
///     `static bool hasParent(Record const&)`, `static Key getParentKey(Record const&)`,
///     `PathPoint getCrossing(Record const&) const`  the path point of a record's parent link,
///     `NavMeshContainer const* getNavMesh() const`  (null: no sectors to watch);
/// - `Storage`, the node storage (NavMeshAStarStorage or AStar::FastAStarStorage), whose
///   `GoalEdgeCostType` gives `static float cost(Goal const&, Key from, Key to, float distance)`
///   and may split it in two: `static bool findFactor(Goal const&, Key from, Key to, float&)`
///   (false: call cost instead) and `static float applyFactor(float factor, float distance)`,
///   so that the factor is found once for the successors of one expansion that share a mesh node;
///   besides `getRecord(Key)` and the state by key, the storage answers the state by key and
///   record (`getState(Key, Record const*)`, `setState(Key, Record*, state)`), and it may walk
///   the successors itself: `forEachSuccessor(Key, visit)` calling visit(Key, Vec3 position,
///   Link, Record*) in the map's order, with a fifth argument, float h, for a visit that takes
///   one: the position's distance to the heuristic target the search gives its node storage
///   once the storage is reset (`getNodeStorage().setHeuristicTarget(Vec3)`); and it may keep
///   the positions of its keys: `findPosition(Key, Record const*)`, a pointer to the position
///   or null; and it may leave out the successors an expansion cannot improve,
///   `forEachSuccessor(Key, visit, screen)` with a ReachLanes screen, for a policy that gives
///   its cost four moves at a time (`makeFactorLanes`, `applyFactorLanes`) (the subdivision
///   storage does all four);
/// - `Goal`, a NavMeshAStarGoal (or one derived from it) holding the start keys, the goal
///   key and the heuristic target.
///
/// h of a search node is its distance to the goal's heuristic target and f = g + w x h, w the
/// configuration's heuristic weight (SearchConfig::setHeuristicWeight, 1 by default). Each
/// step expands the open record of smallest f. A closed record that is reached again more
/// cheaply keeps its state; the saving is passed on, through the improvement stack, to every
/// reached successor that gets cheaper by it, at any depth (records in the open list keep
/// their place there).
///
/// A search object belongs to one path-search instance and is reused for each of its
/// searches; its memory comes from the allocator given at construction. Not locked.
template <class Map, class Storage, class Goal>
class AStarSearch : public Common::Memory::MemoryManaged {
public:
    typedef typename Map::Key Key;
    typedef typename Map::Link Link;
    typedef typename Storage::Record Record;
    typedef typename Storage::GoalEdgeCostType GoalEdgeCost;
    typedef Goal GoalType;

    /// What step answers.
    enum StepResult {
        GOAL_REACHED = 0,  ///< the goal record was taken from the open list
        BUDGET_USED = 1,   ///< maxSteps expansions done, the goal not reached yet
        FAILED = 2         ///< no way to the goal: nothing cheaper than FLT_MAX left, or the mesh changed
    };

    AStarSearch(Map const* map, Common::SharedPtr<Common::Memory::Allocator> const& allocator)
        : mStorage(map, allocator), mGoal(map), mMap(map), mAllocator(allocator), mSectorWatch(allocator) {}

    /// Starts a search towards `goal`, which is copied in and attached to the storage: the
    /// storage is cleared and every start key gets an open record whose g is the cost from
    /// the start position to the key. False when there is no start key, or a start key is
    /// invalid or outside the storage (the keys before it stay entered). A goal made for
    /// another map raises "mMap == map".
    bool init(Goal const& goal) {
        mGoal = goal;
        mHeuristicWeight = heuristicWeightOf(mGoal, 0);
        mStorage.reset();
        aimHeuristic(mStorage, mGoal.getHeuristicTarget(), 0);
        mSectorWatch.reset(mMap->getNavMesh());
        VESK_ASSERT_COND(mMap == mGoal.getMap(), "mMap == map", "Map in search different from map in init");

        Record* goalRecord = nullptr;
        Key const& goalKey = mGoal.getGoalKey();
        if (goalKey.isValid() && covers(goalKey)) {
            goalRecord = mStorage.getRecord(goalKey);
            mSectorWatch.enter(Map::getNode(goalKey));
        }
        mGoal.attach(&mStorage, goalRecord);

        if (mGoal.getStartKeys().empty()) {
            return false;
        }
        for (Key const& key : mGoal.getStartKeys()) {
            if (!key.isValid() || !covers(key)) {
                return false;
            }
            Common::Math::Vec3<float> position = mMap->getPosition(key);
            float cost = GoalEdgeCost::cost(mGoal, key, key, distance(mGoal.getStartPosition(), position));
            Record* record = mStorage.getRecord(key);
            mStorage.getStartTable().push_back(typename Storage::StartEntry{record, key});
            record->mG = cost;
            record->mF = cost + mHeuristicWeight * distance(mGoal.getHeuristicTarget(), position);
            Map::clearLink(*record);
            mStorage.setState(key, ASTAR_NODE_OPEN);
            mStorage.getOpenList().push(record);
            mSectorWatch.enter(Map::getNode(key));
        }
        return true;
    }

    /// Up to `maxSteps` expansions (StepResult). 0 steps answer BUDGET_USED at once. A
    /// search some of whose sectors were unloaded or replaced since the last call fails.
    int step(unsigned int maxSteps) {
        if (maxSteps == 0) {
            return BUDGET_USED;
        }
        if (!mSectorWatch.isIntact()) {
            return FAILED;
        }
        for (unsigned int i = 0; i < maxSteps; ++i) {
            Record* record = mStorage.getOpenList().pop();
            if (record == nullptr || record->mG >= FLT_MAX) {
                return FAILED;
            }
            if (record == mGoal.getGoalRecord()) {
                return GOAL_REACHED;
            }
            Key key = keyOf(record);
            if (!key.isValid()) {
                return FAILED;
            }
            expand(key, record);
            mStorage.setState(key, record, ASTAR_NODE_CLOSED);
        }
        return BUDGET_USED;
    }

    Goal const& getGoal() const { return mGoal; }
    Storage& getStorage() { return mStorage; }
    Map const* getMap() const { return mMap; }

private:
    /// The key of a record taken from the open list: from its parent link, or, for a start
    /// record, from the start table.
    Key keyOf(Record const* record) const {
        if (Map::hasParent(*record)) {
            return mMap->getKey(*record);
        }
        Key const* startKey = mStorage.findStartKey(record);
        return startKey != nullptr ? *startKey : Key();
    }

    void expand(Key const& key, Record const* record) {
        Common::Math::Vec3<float> position = positionOf(mStorage, key, record, 0);
        float g = record->mG;
        MoveCosts moveCosts(mGoal, key);
        // Inlined into the walk. The subdivision storage screens the successors four at a
        // time (ReachLanes) and hands each one it visits its g; through the other storages
        // every successor is visited, and most only pass the first test.
        // g and the position by value: the walk reads them from its copy of the closure
        // instead of following a pointer to them for every successor.
        forEachScreenedSuccessor(
            key, g, position, moveCosts,
            [&, g, position](Key const& successor, Common::Math::Vec3<float> const& successorPosition,
                             Link const& link, Record* next, auto const& heuristic,
                             auto const&... reach) __attribute__((always_inline)) {
                uint32_t state = mStorage.getState(successor, next);
                float newG;
                if constexpr (sizeof...(reach) == 1) {
                    // Screened by the walk (ReachLanes): the same float as worked out below, for a
                    // successor that is new or may get cheaper.
                    newG = (reach, ...);
                } else {
                    // A reached successor at most as costly as this node cannot get cheaper through
                    // it when the move costs nothing or more: skip the distance, whose square root
                    // is the dearest part.
                    if (state != ASTAR_NODE_NEW && !(g < next->mG) && moveCosts.isNonNegative(successor)) {
                        return;
                    }
                    newG = g + moveCosts(successor, distance(position, successorPosition));
                    addLinkCost(mGoal, newG, link, 0);
                }
                switch (state) {
                    case ASTAR_NODE_OPEN:
                        if (newG < next->mG) {
                            next->mF = newG + (next->mF - next->mG);
                            next->mG = newG;
                            Map::setLink(*next, link);
                            mStorage.getOpenList().update(next);
                        }
                        break;
                    case ASTAR_NODE_CLOSED:
                        // Tested here too: most closed successors do not get cheaper.
                        if (lowersClosed(mStorage, 0) && newG < next->mG) {
                            lowerClosed(successor, next, newG, link);
                        }
                        break;
                    default:
                        next->mG = newG;
                        next->mF = newG + mHeuristicWeight * estimate(heuristic);
                        Map::setLink(*next, link);
                        mStorage.setState(successor, next, ASTAR_NODE_OPEN);
                        mStorage.getOpenList().push(next);
                        mSectorWatch.enter(Map::getNode(successor));
                        break;
                }
            });
    }

    /// A closed record reached at `newG`: when that is cheaper, it and every reached record
    /// whose best way leads through it get the saving.
    /// Out of line: rarely taken, and it would crowd the successor walk.
    __attribute__((noinline)) void lowerClosed(Key const& key, Record* record, float newG, Link const& link) {
        if (!(newG < record->mG)) {
            return;
        }
        record->mF = newG + (record->mF - record->mG);
        record->mG = newG;
        Map::setLink(*record, link);
        mStorage.getOpenList().refresh(record);
        AStarImprovementStack<Key>& stack = mStorage.getImprovementStack();
        stack.push(key);
        while (!stack.empty()) {
            Key lowered = stack.pop();
            float g = mStorage.getRecord(lowered)->mG;
            Common::Math::Vec3<float> position = loweredPositionOf(mStorage, lowered, 0);
            MoveCosts moveCosts(mGoal, lowered);
            forEachSuccessor(lowered, [&](Key const& successor, Common::Math::Vec3<float> const& successorPosition,
                                          Link const& link, Record* next, auto const&) {
                if (mStorage.getState(successor, next) == ASTAR_NODE_NEW ||
                    (!(g < next->mG) && moveCosts.isNonNegative(successor))) {
                    return;
                }
                float newG = g + moveCosts(successor, distance(position, successorPosition));
                addLinkCost(mGoal, newG, link, 0);
                if (next->mG > newG) {
                    next->mF = newG + (next->mF - next->mG);
                    next->mG = newG;
                    Map::setLink(*next, link);
                    // An open record keeps its place in the open list with its lower f.
                    mStorage.getOpenList().refresh(next);
                    stack.push(successor);
                }
            });
        }
    }

    /// The costs of the moves out of one search node, GoalEdgeCost::cost for each. A policy
    /// that splits its cost has the factor found again only when the successor's mesh node
    /// differs from the one before: the subdivision and poly-edge successors of one
    /// expansion all lie in one node.
    class MoveCosts {
    public:
        MoveCosts(Goal const& goal, Key const& from) : mGoal(goal), mFrom(from) {}

        float operator()(Key const& to, float distance) { return cost<GoalEdgeCost>(to, distance, 0); }

        /// Whether every move to `to` costs at least +0 (or NaN), whatever its distance, so
        /// that g + cost >= g: a known factor that is not negative. False for a policy
        /// that does not split its cost, and for a node without a factor.
        bool isNonNegative(Key const& to) { return isNonNegative<GoalEdgeCost>(to, 0); }

        /// The factor of the moves into `to`'s node, for a policy that splits its cost: false
        /// when the node has none (then `factor` is left as it is).
        bool findFactor(Key const& to, float& factor) {
            findFactorFor<GoalEdgeCost>(to);
            if (mKnown) {
                factor = mFactor;
            }
            return mKnown;
        }

    private:
        template <class Policy>
        auto isNonNegative(Key const& to, int) -> decltype(Policy::applyFactor(0.0f, 0.0f), true) {
            findFactorFor<Policy>(to);
            return mNonNegative;
        }
        template <class Policy>
        bool isNonNegative(Key const&, long) {
            return false;
        }
        /// The node starts out invalid: a move into no node has no factor, which is what
        /// the members say before the first lookup.
        template <class Policy>
        void findFactorFor(Key const& to) {
            if (!(Map::getNode(to) == mNode)) {
                mNode = Map::getNode(to);
                // Through a local, so that the members do not escape and can stay in registers.
                float factor = 0.0f;
                mKnown = Policy::findFactor(mGoal, mFrom, to, factor);
                mFactor = factor;
                mNonNegative = mKnown && factor >= 0.0f;
            }
        }

        template <class Policy>
        auto cost(Key const& to, float distance, int) -> decltype(Policy::applyFactor(0.0f, 0.0f)) {
            findFactorFor<Policy>(to);
            // Without a factor (a node not loaded) cost raises its assertion for every move.
            return mKnown ? Policy::applyFactor(mFactor, distance) : Policy::cost(mGoal, mFrom, to, distance);
        }
        template <class Policy>
        float cost(Key const& to, float distance, long) {
            return Policy::cost(mGoal, mFrom, to, distance);
        }

        Goal const& mGoal;
        Key const& mFrom;
        GlobalNodeID mNode;  ///< the node the factor is for; invalid before the first lookup
        bool mKnown = false;
        bool mNonNegative = false;  ///< mKnown and mFactor at least +0
        float mFactor = 0.0f;
    };

    /// The reach of moves out of one search node, four at a time, for a storage that leaves
    /// out the successors it shows nothing to do for: lane for lane the g that the visit of
    /// expand() works out, g + cost of the distance, with the same float operations. Only for
    /// a policy with applyFactorLanes (applyFactor for four distances).
    template <class Policy>
    class ReachLanes {
    public:
        ReachLanes(float g, Common::Math::Vec3<float> const& position, MoveCosts& moveCosts)
            : mG(_mm_set1_ps(g)),
              mPosition{_mm_set1_ps(position.mX), _mm_set1_ps(position.mY), _mm_set1_ps(position.mZ)},
              mMoveCosts(moveCosts) {}

        /// Whether the factor of moves into `successor`'s node is known; without it each move
        /// raises its assertion in its visit, so none may be left out.
        bool begin(Key const& successor) {
            float factor = 0.0f;
            if (!mMoveCosts.findFactor(successor, factor)) {
                return false;
            }
            mFactor = Policy::makeFactorLanes(factor);
            return true;
        }

        __m128 reach(AStar::PointLanes const& positions) const {
            return _mm_add_ps(mG, Policy::applyFactorLanes(mFactor, AStar::distanceLanes(mPosition, positions)));
        }

    private:
        __m128 mG;
        AStar::PointLanes mPosition;  ///< each component in every lane
        typename Policy::FactorLanes mFactor{};
        MoveCosts& mMoveCosts;
    };

    /// Adds what a goal charges beyond the move for the link to a successor (a midpoint goal's
    /// price of narrow gaps); nothing for a goal that charges none.
    template <class AnyGoal>
    static auto addLinkCost(AnyGoal const& goal, float& g, Link const& link, int)
        -> decltype(goal.addLinkCost(g, link)) {
        goal.addLinkCost(g, link);
    }
    template <class AnyGoal>
    static void addLinkCost(AnyGoal const&, float&, Link const&, long) {}

    /// forEachSuccessor, through a storage that can leave out the successors a move from
    /// `position` at `g` cannot improve (the subdivision storage, with a policy that has
    /// applyFactorLanes); else every successor.
    template <class Visit>
    void forEachScreenedSuccessor(Key const& key, float g, Common::Math::Vec3<float> const& position,
                                  MoveCosts& moveCosts, Visit&& visit) {
        forEachScreenedSuccessor<GoalEdgeCost>(mStorage, key, g, position, moveCosts, visit, 0);
    }
    template <class Policy, class AnyStorage, class Visit>
    auto forEachScreenedSuccessor(AnyStorage& storage, Key const& key, float g,
                                  Common::Math::Vec3<float> const& position, MoveCosts& moveCosts, Visit& visit, int)
        -> decltype(Policy::applyFactorLanes(Policy::makeFactorLanes(0.0f), _mm_setzero_ps()),
                    storage.forEachSuccessor(key, visit, std::declval<ReachLanes<Policy>&>())) {
        ReachLanes<Policy> screen(g, position, moveCosts);
        return storage.forEachSuccessor(key, visit, screen);
    }
    template <class Policy, class AnyStorage, class Visit>
    void forEachScreenedSuccessor(AnyStorage&, Key const& key, float, Common::Math::Vec3<float> const&, MoveCosts&,
                                  Visit& visit, long) {
        forEachSuccessor(key, visit);
    }

    /// The distance from a successor's position to the heuristic target, worked out only when
    /// asked: the walk through the map hands this over instead of the distance itself.
    struct HeuristicDistance {
        Common::Math::Vec3<float> const& mTarget;
        Common::Math::Vec3<float> const& mPosition;
    };
    static float estimate(float heuristic) { return heuristic; }
    static float estimate(HeuristicDistance const& heuristic) {
        return distance(heuristic.mTarget, heuristic.mPosition);
    }
    /// A storage's own estimate, worked out only when asked (a callable answering h).
    template <class Lazy>
    static auto estimate(Lazy const& heuristic) -> decltype(float(heuristic())) {
        return heuristic();
    }

    /// Tells a node storage that keeps the heuristic distance beside its positions (the
    /// subdivision storage) the target of the search that starts.
    template <class AnyStorage>
    static auto aimHeuristic(AnyStorage& storage, Common::Math::Vec3<float> const& target, int)
        -> decltype(storage.getNodeStorage().setHeuristicTarget(target)) {
        storage.getNodeStorage().setHeuristicTarget(target);
    }
    template <class AnyStorage>
    static void aimHeuristic(AnyStorage&, Common::Math::Vec3<float> const&, long) {}

    /// Calls visit(successor, position, link, record, heuristic) for every successor of `key`
    /// that the storage covers, in the map's order, `heuristic` the distance to the heuristic
    /// target (as estimate() reads it): through the storage where it walks them itself (the
    /// subdivision storage, whose records and positions lie side by side per node, each
    /// position with its distance), else through the map, with a record lookup per successor.
    template <class Visit>
    void forEachSuccessor(Key const& key, Visit&& visit) {
        forEachSuccessor(mStorage, key, visit, 0);
    }
    template <class AnyStorage, class Visit>
    auto forEachSuccessor(AnyStorage& storage, Key const& key, Visit& visit, int)
        -> decltype(storage.forEachSuccessor(key, visit)) {
        return storage.forEachSuccessor(key, visit);
    }
    template <class AnyStorage, class Visit>
    void forEachSuccessor(AnyStorage& storage, Key const& key, Visit& visit, long) {
        mMap->forEachSuccessor(key, [&](Key const& successor, Common::Math::Vec3<float> const& position,
                                        Link const& link) {
            if (covers(successor)) {
                visit(successor, position, link, storage.getRecord(successor),
                      HeuristicDistance{mGoal.getHeuristicTarget(), position});
            }
        });
    }

    /// The position of `key`, whose record is `record`: read from a storage that keeps
    /// positions beside its records (the subdivision storage), else the map's.
    template <class AnyStorage>
    auto positionOf(AnyStorage& storage, Key const& key, Record const* record, int)
        -> decltype(storage.findPosition(key, record), Common::Math::Vec3<float>()) {
        Common::Math::Vec3<float> const* position = storage.findPosition(key, record);
        return position != nullptr ? *position : mMap->getPosition(key);
    }
    template <class AnyStorage>
    Common::Math::Vec3<float> positionOf(AnyStorage&, Key const& key, Record const*, long) {
        return mMap->getPosition(key);
    }

    /// Whether a closed record reached more cheaply takes the saving and passes it on: yes,
    /// but for a storage that says no (`LOWERS_CLOSED` false), whose nodes stand by the way to
    /// them, so that a saving would move them and the nodes after them again and again.
    template <class AnyStorage>
    static constexpr auto lowersClosed(AnyStorage const&, int) -> decltype(AnyStorage::LOWERS_CLOSED) {
        return AnyStorage::LOWERS_CLOSED;
    }
    template <class AnyStorage>
    static constexpr bool lowersClosed(AnyStorage const&, long) {
        return true;
    }

    /// The position of `key` while savings are passed on: where a storage places its keys by
    /// the way to them (the midpoint search's for straight paths), its own; else the map's.
    template <class AnyStorage>
    auto loweredPositionOf(AnyStorage& storage, Key const& key, int)
        -> decltype(*storage.findPosition(key), Common::Math::Vec3<float>()) {
        return *storage.findPosition(key);
    }
    template <class AnyStorage>
    Common::Math::Vec3<float> loweredPositionOf(AnyStorage&, Key const& key, long) {
        return mMap->getPosition(key);
    }

    /// Storages of fixed tables (the midpoint's) hold only the nodes their tables cover;
    /// a hash storage holds any key.
    bool covers(Key const& key) const { return coversKey(mStorage, key, 0); }

    template <class AnyStorage>
    static auto coversKey(AnyStorage const& storage, Key const& key, int) -> decltype(storage.covers(key)) {
        return storage.covers(key);
    }
    template <class AnyStorage>
    static bool coversKey(AnyStorage const&, Key const&, long) {
        return true;
    }

    /// The configuration's weight on the estimate (CompiledSearchConfig::getHeuristicWeight),
    /// 1 for a goal without one. 1 x h is h to the bit, so the default changes no answer.
    template <class AnyGoal>
    static auto heuristicWeightOf(AnyGoal const& goal, int) -> decltype(goal.getConfig()->getHeuristicWeight()) {
        return goal.getConfig() != nullptr ? goal.getConfig()->getHeuristicWeight() : 1.0f;
    }
    template <class AnyGoal>
    static float heuristicWeightOf(AnyGoal const&, long) {
        return 1.0f;
    }

    Storage mStorage;
    Goal mGoal;
    float mHeuristicWeight = 1.0f;
    Map const* mMap;
    Common::SharedPtr<Common::Memory::Allocator> mAllocator;
    SectorWatch mSectorWatch;
};

}  // namespace Path
}  // namespace Map
}  // namespace VESK

#endif
