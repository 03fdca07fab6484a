#ifndef VESK_MAP_PATH_NAVMESHPATHSEARCHINSTANCE_H
#define VESK_MAP_PATH_NAVMESHPATHSEARCHINSTANCE_H

#include <vesk/common/debug/assert.h>
#include <vesk/common/exceptions/exception.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/map/mapmemorypool.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/path/pathsearch.h>
#include <vesk/map/path/pathresult.h>
#include <vesk/map/path/pathsearchinstance.h>
#include <vesk/map/path/pathstraightener.h>
#include <vesk/map/path/searchrequest.h>

#include "memory/mapallocator.h"
#include "path/astar/astarsearch.h"

#include <new>

namespace VESK {
namespace Map {
namespace Path {

/// The instance of a mesh path strategy: runs requests on its own AStarSearch over the
/// strategy's map, storage and goal. The three strategies differ only in these types (and
/// the midpoint storage's tables, see prepareStorage).
template <class Map, class Storage, class Goal>
class NavMeshPathSearchInstance : public PathSearchInstance {
public:
    typedef AStarSearch<Map, Storage, Goal> Search;

    /// Destroys the search object, then fails a bound request with FAIL_ABORTED.
    ~NavMeshPathSearchInstance() override { delete mSearch; }

    /// False when the search object found no memory; such an instance is only deleted.
    bool hasSearch() const { return mSearch != nullptr; }

protected:
    /// The search object comes from the allocator that made the instance.
    NavMeshPathSearchInstance(PathSearch* owner, Map const* map)
        : PathSearchInstance(owner), mSearch(nullptr), mStraightener(allocatorOf(*this)) {
        Common::SharedPtr<Common::Memory::Allocator> allocator = allocatorOf(*this);
        mSearch = new (allocator) Search(map, allocator);
    }

    /// Sizes the storage for the mesh before each search; nothing for storages that grow
    /// by themselves.
    virtual void prepareStorage(NavMeshContainer const* /*navMesh*/) {}

    Search* getSearch() const { return mSearch; }

    int step(unsigned int maxSteps) override { return mSearch->step(maxSteps); }

    bool setUp(SearchRequest* request) override { return setUpSearch(*mSearch, request); }

    /// The path found; pulled tight when the request's configuration asks for straight paths
    /// and the request does not keep the straightening for its caller
    /// (SearchRequest::setCorridorForStraightening).
    PathResult* finish() override { return finishSearch(*mSearch); }

    /// Refuses start and goal in parts of the mesh that do not connect.
    bool start(SearchRequest* request) override { return startSearch(*mSearch, request); }

    /// setUp on `search`, an AStarSearch of this instance (a strategy may keep more than one).
    template <class AnySearch>
    bool setUpSearch(AnySearch& search, SearchRequest* request) {
        NavMeshContainer const* navMesh = getPathSearch()->getNavMeshContainer();
        CompiledSearchConfigPtr const& config = request->getCompiledConfig(navMesh);
        if (config.isNull()) {
            // Compiling found no memory: the frame fails the request.
            return false;
        }
        typename AnySearch::GoalType goal(search.getMap());
        goal.setConfig(config);
        goal.setNarrowPassage(request->getNarrowPassageWidth(), request->getNarrowPassageCost());
        if (!goal.setStart(request->getStart())) {
            fail(request, SearchRequest::FAIL_NO_START_NODE);
            return false;
        }
        if (!goal.setGoal(request->getGoal())) {
            fail(request, SearchRequest::FAIL_NO_GOAL_NODE);
            return false;
        }
        prepareStorage(navMesh);
        bool result = search.init(goal);
        VESK_ASSERT(result, "initialization of search failed with valid start and endpoint");
        return true;
    }

    /// finish on `search`.
    template <class AnySearch>
    PathResult* finishSearch(AnySearch& search) {
        VESK_ASSERT(mCurrentSearchRequest, "try finish path search without valid path request");
        if (mCurrentSearchRequest == nullptr) {
            return nullptr;
        }
        auto const& goal = search.getGoal();
        PathResult* result = goal.createPathResult();
        if (result != nullptr && goal.getConfig()->getStraightPaths() &&
            !mCurrentSearchRequest->getCorridorForStraightening()) {
            try {
                mStraightener.straighten(*result, *goal.getConfig());
            } catch (...) {
                delete result;
                throw;
            }
        }
        return result;
    }

    /// start on `search`.
    template <class AnySearch>
    bool startSearch(AnySearch& search, SearchRequest* /*request*/) {
        auto const& goal = search.getGoal();
        if (goal.getStartKeys().empty()) {
            return false;
        }
        return !getPathSearch()->getNavMeshContainer()->isNotConnected(Map::getNode(goal.getStartKeys()[0]),
                                                                       Map::getNode(goal.getGoalKey()));
    }

private:
    static void fail(SearchRequest* request, SearchRequest::FailReason reason) {
        request->setSearchState(SearchRequest::SEARCH_FAILED);
        request->setFailReason(reason);
    }

    Search* mSearch;
    PathStraightener mStraightener;  ///< keeps its arrays from one path to the next
};

/// A new `Instance` (owner, map) from `allocator`, or from the map allocator when that is
/// empty; null when there is no memory for it or its search object.
template <class Instance, class Map>
PathSearchInstance* createNavMeshPathSearchInstance(Common::SharedPtr<Common::Memory::Allocator> const& allocator,
                                                    PathSearch* owner, Map const* map) {
    Common::SharedPtr<Common::Memory::Allocator> const& from =
        allocator.isNull() ? MapMemoryPool::getLowAllocThreadSafeAllocator() : allocator;
    Instance* instance = nullptr;
    try {
        instance = new (from) Instance(owner, map);
    } catch (std::bad_alloc&) {
        return nullptr;
    } catch (Common::Exceptions::Exception* exception) {
        delete exception;
        return nullptr;
    }
    if (instance != nullptr && !instance->hasSearch()) {
        delete instance;
        return nullptr;
    }
    return instance;
}

}  // namespace Path
}  // namespace Map
}  // namespace VESK

#endif
