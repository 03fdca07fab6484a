/*
 * Finds paths for entities in portions, so that a long search can spread over several updates.
 * createPath registers a record and returns its id, requestPath queues a search for that id, and
 * update works on the front of the queue until its budget is spent. A finished search becomes a
 * PathAnswer, which deliverAnswer writes into the record that the getters read. One search runs at
 * a time, and its request lives inside the front queue entry. Search objects are made on first
 * use, one per search type, and kept until the manager is destroyed.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/common/memory/checkednew.h>
#include <vesk/common/memory/outofmemoryexception.h>
#include <vesk/map/mapmemorypool.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/path/midpointpathsearch.h>
#include <vesk/map/path/pathresult.h>
#include <vesk/map/path/pathsearchinstance.h>
#include <vesk/map/path/polyedgepathsearch.h>
#include <vesk/map/path/searchconfig.h>
#include <vesk/map/path/searchrequest.h>
#include <vesk/map/path/subdivisionpathsearch.h>
#include <vesk/veskmove2/entityinfo.h>
#include <vesk/veskmove2/entitymanager.h>
#include <vesk/veskmove2/pathmanager/pathmanager.h>
#include <vesk/veskmove2/typeinfo.h>

#include "entityradius.h"

#include <algorithm>
#include <cfloat>
#include <new>

namespace VESK {
namespace VeskMove2 {

using Common::BasicString;
using Common::Math::Vec3;
using Map::Path::PathSearchInstance;
using Map::Path::SearchRequest;

namespace {

/// Runs `make`; true when it ran out of memory (the allocators report that by std::bad_alloc
/// or, the default allocator, by Memory::OutOfMemoryException).
template <class Make>
bool ranOutOfMemory(Make make) {
    try {
        make();
        return false;
    } catch (std::bad_alloc const&) {
        return true;
    } catch (Common::Memory::OutOfMemoryException* exception) {
        // Exceptions of this kind are thrown as pointers, so the handler has to free them.
        // Exceptions of other types pass through to the caller.
        delete exception;
        return true;
    }
}

/// The segments of a found path: per point its position, node and the cost still ahead;
/// the last point set to ground height, without node and with nothing ahead.
void makeSegments(Map::Path::PathResult const& result, Map::NavMeshContainer const* mesh,
                  Common::Container::Vector<PathSegment>& segments) {
    // Needs at least one point, because back() is read straight away; finishFront checks that
    // before calling.
    Common::Container::Vector<Map::Path::PathPoint> const& points = result.getPoints();
    float const total = points.back().mCost;
    segments.reserve(points.size());
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        // Turns the cost from the start into the cost ahead: points with costs 0, 4 and 10 get 10,
        // 6 and, for the last one below, 0.
        segments.push_back(PathSegment{points[i].mPosition, points[i].mNode, total - points[i].mCost});
    }
    Vec3<float> last = points.back().mPosition;
    mesh->setToGroundHeight(last);
    segments.push_back(PathSegment{last, Map::GlobalNodeID::INVALID_NODEID, 0.0f});
}

// Sums the straight distances between neighbours: (0,0,0), (3,0,4), (3,0,10) give 5 + 6 = 11. No
// segment or a single one gives 0.
float pathLength(Common::Container::Vector<PathSegment> const& segments) {
    float length = 0.0f;
    for (size_t i = 1; i < segments.size(); ++i) {
        length += (segments[i].mPosition - segments[i - 1].mPosition).length();
    }
    return length;
}

}  // namespace

// The search and instance slots start out null, which getSearchInstance takes as "not made yet".
// The default type is the midpoint search, used for entities whose type names none.
PathManager::PathManager(Map::NavMeshContainer const* navMesh, EntityManager* entities)
    : mNavMesh(navMesh),
      mDefaultSearchConfig(Map::Path::SearchConfig().compile(navMesh)),
      mDefaultPathSearchType(PST_MIDPOINT),
      mDefaultSubdivisionLength(FLT_MAX),
      mPaths(getAllocatorOrTemp()),
      mSearches(),
      mInstances(),
      mRequestQueue(getAllocatorOrTemp()),
      mCurrentRequest(nullptr),
      mCurrentInstance(nullptr),
      mEntityManager(entities),
      mStraightPaths(false),
      mStraightener(Map::MapMemoryPool::getLowAllocThreadSafeAllocator()) {}

PathManager::~PathManager() {
    for (PathInfo* info : mPaths) {
        delete info;
    }
    mPaths.clear();
    // Deletes each instance before the search that created it, the reverse of the order in
    // createSearch. Slots never filled are null, which delete accepts.
    for (int type = 0; type < NUM_PSTYPE; ++type) {
        delete mInstances[type];
        delete mSearches[type];
    }
    mRequestQueue.clear();
}

// The id is known only once the record is in mPaths, so it starts as -1 and is filled in from
// add().
int PathManager::createPath(int entityID) {
    PathInfo* info = Common::Memory::checkedNew(new (getAllocatorOrTemp()) PathInfo(-1, entityID));
    try {
        info->mPathID = static_cast<int>(mPaths.add(info));
    } catch (...) {
        // Until add() succeeds nothing else owns the record, so it has to be freed here before the
        // exception goes on.
        delete info;
        throw;
    }
    return info->mPathID;
}

void PathManager::requestPath(int entityID, int pathID, Vec3<float> const& start, Vec3<float> const& goal) {
    requestPath(entityID, pathID, start, goal, 0.0f, 0.0f);
}

// Settles everything the search needs from the entity and its type, then queues it; no searching
// happens before update. The path's record is not looked up here, so an invalid pathID shows only
// when the answer is delivered.
void PathManager::requestPath(int entityID, int pathID, Vec3<float> const& start, Vec3<float> const& goal,
                              float narrowWidth, float narrowCost) {
    EntityInfo* entity = mEntityManager->getEntity(entityID);
    VESK_ASSERT_COND(entity != nullptr, "entity != NULL", "invalid entityID");
    if (entity == nullptr) {
        // Answered at once instead of queued, so the path does not stay pending for a search that
        // cannot be set up.
        answerFailed(pathID, PathInfo::FAILURE_NO_SEARCH);
        return;
    }
    TypeInfo const* type = entity->mTypeInfo;
    PathSearchType searchType = type != nullptr ? type->mPathSearchType : static_cast<PathSearchType>(0);
    // Zero in the type means "no choice" and takes the manager's default, just as FLT_MAX does for
    // the subdivision length below. Both are settled now, so a later setDefaultPathSearch does not
    // alter requests already queued.
    if (searchType == 0) {
        searchType = static_cast<PathSearchType>(mDefaultPathSearchType);
    }
    float length = type != nullptr ? type->mSubdivisionLength : FLT_MAX;
    if (length == FLT_MAX) {
        length = mDefaultSubdivisionLength;
    }
    mRequestQueue.push_back(PathRequestEntry(SearchRequest(start, goal, entity->mSearchConfig), pathID, length,
                                             searchType, hardRadiusOf(*entity)));
    // Set on the entry in the queue, because the request passed to its constructor was a
    // temporary.
    mRequestQueue.back().mRequest.setNarrowPassage(narrowWidth, narrowCost);
}

// Budget counts search steps and is charged in whole slices. With a budget of 2 * SLICE_STEPS, a
// search that keeps asking for more gets three slices: one unconditional, then two while the
// budget is still above zero. The last subtraction pays for the unconditional slice, leaving the
// budget at -SLICE_STEPS and ending the loop.
void PathManager::update(int budget) {
    while (!mRequestQueue.empty() && budget > 0) {
        PathRequestEntry& entry = mRequestQueue.front();
        // Null means that the front entry has not been started. Otherwise an earlier update ran
        // out of budget in the middle of it, and the search goes on from there instead of starting
        // over.
        if (mCurrentRequest == nullptr) {
            PathSearchInstance* instance = getSearchInstance(entry.mType, entry.mSubdivisionLength);
            if (instance != nullptr) {
                // Has to come before init, since the flag influences which corridor the search
                // picks.
                keepStraighteningFor(entry.mRequest);
            }
            if (instance == nullptr || !instance->init(&entry.mRequest)) {
                finishFront(instance == nullptr);  // costs no budget
                continue;
            }
            // Points into the queue entry, so that entry must stay where it is while others are
            // added or erased.
            mCurrentRequest = &entry.mRequest;
            mCurrentInstance = instance;
        }
        // At least one slice; the budget is tested only before the further ones.
        bool more = mCurrentInstance->run(SLICE_STEPS);
        while (more && budget > 0) {
            budget -= SLICE_STEPS;
            more = mCurrentInstance->run(SLICE_STEPS);
        }
        budget -= SLICE_STEPS;
        // Still running means the budget ran out, so the current request and instance are kept for
        // the next update. Any other state is an end, and the loop goes on to the next entry if
        // budget is left.
        if (mCurrentRequest->getSearchState() == SearchRequest::SEARCH_RUNNING) {
            return;
        }
        finishFront();
    }
}

namespace {

/// Why `request`, which ended without a path, failed.
PathInfo::Failure failureOf(SearchRequest const& request) {
    // Reasons without a case of their own are reported as no way.
    switch (request.getFailReason()) {
        case SearchRequest::FAIL_NO_START_NODE:
            return PathInfo::FAILURE_NO_START_NODE;
        case SearchRequest::FAIL_NO_GOAL_NODE:
            return PathInfo::FAILURE_NO_GOAL_NODE;
        case SearchRequest::FAIL_START_REFUSED:
            return PathInfo::FAILURE_NOT_JOINED;
        default:
            return PathInfo::FAILURE_NO_WAY;
    }
}

}  // namespace

// Closes the front entry, whether its search ran, failed to start or had no instance. The failure
// is filled in first and taken back only if a usable path is found.
void PathManager::finishFront(bool noSearch) {
    // Cleared first, because the pointer refers to the entry popped below.
    mCurrentRequest = nullptr;
    mCurrentInstance = nullptr;
    PathRequestEntry& entry = mRequestQueue.front();
    PathAnswer answer(getAllocatorOrTemp());
    answer.mPathID = entry.mPathID;
    answer.mFailure = noSearch ? PathInfo::FAILURE_NO_SEARCH : failureOf(entry.mRequest);
    Map::Path::PathResult const* result = entry.mRequest.getPathResult();
    if (entry.mRequest.getSearchState() == SearchRequest::SEARCH_PATH_FOUND && result != nullptr &&
        !result->getPoints().empty()) {
        // An answer without memory for its segments is a failed one.
        if (ranOutOfMemory([&] { makeSegments(*straightened(entry, *result), mNavMesh, answer.mSegments); })) {
            // Running out of memory may leave some segments already added; a failed answer must
            // carry none of them.
            answer.mSegments.clear();
            answer.mFailure = PathInfo::FAILURE_NO_MEMORY;
        } else {
            answer.mState = PATH_FOUND;
            answer.mFailure = PathInfo::FAILURE_NONE;
        }
    }
    // Ends the life of `entry` and of the result its request owns. The answer holds its own copy
    // of the segments and the id, so it can be delivered afterwards.
    mRequestQueue.pop_front();
    deliverAnswer(answer);
}

void PathManager::keepStraighteningFor(SearchRequest& request) {
    Map::Path::CompiledSearchConfigPtr const& config = request.getCompiledConfig(mNavMesh);
    // The search picks the corridor a straight path takes, so that the body walks the short
    // way, but the pulling tight is left to straightened(), which keeps the body's radius off
    // the corners. A configuration that straightens by itself keeps its own way.
    request.setCorridorForStraightening(mStraightPaths && !config.isNull() && !config->getStraightPaths());
}

// Returns the path to use: the given one if no straightening is wanted or it fails, else a
// straightened copy. In both cases the request owns it. The clearance is the larger of the
// entity's and the configuration's, so 0.5 and 0.8 give 0.8.
Map::Path::PathResult const* PathManager::straightened(PathRequestEntry& entry, Map::Path::PathResult const& result) {
    SearchRequest& request = entry.mRequest;
    Map::Path::CompiledSearchConfigPtr const& config = request.getCompiledConfig(mNavMesh);
    // The flag was set by keepStraighteningFor before the search began, so a change of
    // mStraightPaths while it ran has no effect on this path.
    if (!request.getCorridorForStraightening() || config.isNull()) {
        return &result;
    }
    // The request owns its path: the straight one replaces it there.
    Map::Path::PathResult* straight = new Map::Path::PathResult(result);
    bool done = false;
    try {
        // The body keeps its radius off the corners it walks round, or more if the
        // configuration asks for it.
        done = mStraightener.straighten(*straight, *config,
                                        std::max(entry.mClearance, config->getStraightPathClearance()));
    } catch (...) {
        delete straight;
        throw;
    }
    if (!done) {
        delete straight;
        return &result;
    }
    // From here on the request owns the copy. Callers must go on with the returned pointer and not
    // with `result`, which has been replaced.
    request.setPathResult(straight);
    return straight;
}

void PathManager::answerFailed(int pathID, PathInfo::Failure failure) {
    PathAnswer answer(getAllocatorOrTemp());
    answer.mPathID = pathID;
    answer.mFailure = failure;
    deliverAnswer(answer);
}

// The single place where a record receives its outcome, for finished searches and immediate
// failures alike. An answer for an unknown id is dropped after the assert.
void PathManager::deliverAnswer(PathAnswer& answer) {
    PathInfo* p = getPathInfo(answer.mPathID);
    VESK_ASSERT_COND(p != nullptr, "p!=NULL", "mPathID of the PathAnswer is invalid");
    if (p == nullptr) {
        return;
    }
    // Both lists come from this manager's allocator: the move takes the answer's storage.
    p->mSegments = std::move(answer.mSegments);
    // Taken from the moved-in list, since the getters check their index against this count before
    // reading mSegments.
    p->mNumSegments = static_cast<uint32_t>(p->mSegments.size());
    // The state can only move to a numerically smaller value, so the order of the PATH_ constants
    // matters. An answer with a larger value still replaces segments and length but leaves the
    // state alone.
    p->mState = std::min(p->mState, static_cast<int>(answer.mState));
    p->mLength = pathLength(p->mSegments);
    if (answer.mState == PATH_FAILED) {
        p->mFailure = answer.mFailure;
    }
}

// Clears the queue of the path's requests before deleting the record, so that no later answer
// arrives for a removed id. An id that is not in use throws.
void PathManager::removePath(int pathID) {
    if (getPathInfo(pathID) == nullptr) {
        throw new Common::Exceptions::ArgumentException("pathID", "Can't find path " + BasicString<char>(pathID));
    }
    // Runs through the whole queue, because one path may have several requests waiting. erase
    // returns the next entry, hence no increment after it.
    for (auto entry = mRequestQueue.begin(); entry != mRequestQueue.end();) {
        if (entry->mPathID != pathID) {
            ++entry;
            continue;
        }
        // The running search works on the request inside this entry, so it is aborted before the
        // entry goes away.
        if (&entry->mRequest == mCurrentRequest) {
            mCurrentInstance->abort();
            mCurrentRequest = nullptr;
            mCurrentInstance = nullptr;
        }
        entry = mRequestQueue.erase(entry);
    }
    // The container holds plain pointers: the record is fetched and deleted while its id is still
    // valid, then the id is given up.
    delete mPaths.get(static_cast<uint32_t>(pathID));
    mPaths.remove(static_cast<uint32_t>(pathID));
}

// True only for the path whose search has begun. One still waiting in the queue gives false,
// although its state is pending.
bool PathManager::isSearching(int pathID) const {
    return mCurrentRequest != nullptr && !mRequestQueue.empty() && mRequestQueue.front().mPathID == pathID;
}

PathInfo* PathManager::getPathInfo(int pathID) {
    // The sign is tested before the cast, which would turn -1 into 4294967295.
    if (pathID < 0 || !mPaths.isValidID(static_cast<uint32_t>(pathID))) {
        return nullptr;
    }
    return mPaths.get(static_cast<uint32_t>(pathID));
}

// On false, `segment` keeps its old value.
bool PathManager::getPathSegment(int pathID, unsigned int index, PathSegment& segment) {
    PathInfo const* info = getPathInfo(pathID);
    if (info == nullptr || index >= info->mNumSegments) {
        return false;
    }
    segment = info->mSegments[index];
    return true;
}

// Returns the path's state, or 0 for an unknown id, in which case `length` is not written.
int PathManager::getPathLength(int pathID, float& length) {
    PathInfo const* info = getPathInfo(pathID);
    if (info == nullptr) {
        return 0;
    }
    length = info->mLength;
    return info->mState;
}

// Gives the cost still ahead from segment `index` to the goal, not the cost of that segment alone.
// Both an unknown id and an index past the end return 0 and leave `cost` untouched.
int PathManager::getSegmentCost(int pathID, unsigned int index, float& cost) {
    PathInfo const* info = getPathInfo(pathID);
    if (info == nullptr || index >= info->mNumSegments) {
        return 0;
    }
    cost = info->mSegments[index].mRemainingCost;
    return info->mState;
}

void PathManager::setDefaultPathSearch(PathSearchType type, float subdivisionLength) {
    mDefaultPathSearchType = type;
    mDefaultSubdivisionLength = subdivisionLength;
}

PathSearchInstance* PathManager::getSearchInstance(PathSearchType type, float subdivisionLength) {
    VESK_ASSERT_COND(type < NUM_PSTYPE, "psType < NUM_PSTYPE", "Path search type out of range");
    if (type >= NUM_PSTYPE) {
        return nullptr;
    }
    if (type < PST_MIDPOINT) {
        createSearch(type, subdivisionLength);  // asserts: no strategy for it
        return nullptr;
    }
    // A failed createSearch leaves the slot null, so this request ends with FAILURE_NO_SEARCH and
    // the next one of the type tries again.
    if (mInstances[type] == nullptr) {
        createSearch(type, subdivisionLength);
    }
    return mInstances[type];
}

// Fills both slots of a type or neither, so a non-null instance always has its search beside it.
void PathManager::createSearch(PathSearchType type, float subdivisionLength) {
    if (type < PST_MIDPOINT || type > PST_SUBDIVISION) {
        VESK_ASSERT(false, "undefined PathSearchType: " << static_cast<int>(type));
        return;
    }
    Map::Path::PathSearch* search = nullptr;
    bool const noMemory = ranOutOfMemory([&] {
        switch (type) {
            case PST_MIDPOINT:
                search = new Map::Path::MidpointPathSearch(mNavMesh);
                break;
            case PST_POLYEDGE:
                search = new Map::Path::PolyEdgePathSearch(mNavMesh);
                break;
            // Only PST_SUBDIVISION gets here, because the range check above has turned away
            // everything outside the three types.
            default:
                search = new Map::Path::SubdivisionPathSearch(subdivisionLength, mNavMesh);
                break;
        }
    });
    if (noMemory) {
        return;
    }
    // An empty allocator reference: the instance takes the map library's own.
    PathSearchInstance* instance = search->createInstance(Common::SharedPtr<Common::Memory::Allocator>());
    // Without an instance the search is of no use; deleting it keeps both slots null.
    if (instance == nullptr) {
        delete search;
        return;
    }
    mSearches[type] = search;
    mInstances[type] = instance;
}

}  // namespace VeskMove2
}  // namespace VESK
