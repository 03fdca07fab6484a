/*
 * Carries one path query from its inputs to its outcome: start, goal and configuration go in, and
 * a state, a fail reason and an owned PathResult come out. A request made from a SearchConfig is
 * compiled when getCompiledConfig is first called, and the compiled form is kept for later calls.
 * The SearchConfig itself is not owned and must live until then.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/map/path/pathresult.h>
#include <vesk/map/path/searchconfig.h>
#include <vesk/map/path/searchrequest.h>

namespace VESK {
namespace Map {
namespace Path {

using Common::Math::Vec3;

SearchRequest::SearchRequest(Vec3<float> const& start, Vec3<float> const& goal, SearchConfig const* config)
    : mSearchConfig(config),
      mStart(start),
      mGoal(goal),
      mSearchState(SEARCH_NOT_STARTED),
      mFailReason(FAIL_NONE),
      mCorridorForStraightening(false),
      mNarrowWidth(0.0f),
      mNarrowCost(0.0f),
      mPathResult(nullptr) {}

SearchRequest::SearchRequest(Vec3<float> const& start, Vec3<float> const& goal,
                             CompiledSearchConfigPtr const& compiledConfig)
    : mCompiledConfig(compiledConfig),
      mSearchConfig(nullptr),
      mStart(start),
      mGoal(goal),
      mSearchState(SEARCH_NOT_STARTED),
      mFailReason(FAIL_NONE),
      mCorridorForStraightening(false),
      mNarrowWidth(0.0f),
      mNarrowCost(0.0f),
      mPathResult(nullptr) {}

// The cast selects the SearchConfig constructor. With neither form of configuration set,
// getCompiledConfig compiles a default SearchConfig.
SearchRequest::SearchRequest(Vec3<float> const& start, Vec3<float> const& goal)
    : SearchRequest(start, goal, static_cast<SearchConfig const*>(nullptr)) {}

// The result is copied in depth because each request deletes its own in the destructor; sharing
// the pointer would free it twice.
SearchRequest::SearchRequest(SearchRequest const& other)
    : mCompiledConfig(other.mCompiledConfig),
      mSearchConfig(other.mSearchConfig),
      mStart(other.mStart),
      mGoal(other.mGoal),
      mSearchState(other.mSearchState),
      mFailReason(other.mFailReason),
      mCorridorForStraightening(other.mCorridorForStraightening),
      mNarrowWidth(other.mNarrowWidth),
      mNarrowCost(other.mNarrowCost),
      mPathResult(other.mPathResult != nullptr ? new PathResult(*other.mPathResult) : nullptr) {}

SearchRequest& SearchRequest::operator=(SearchRequest const& other) {
    if (this == &other) {
        return *this;
    }
    // Copy the result first: when that runs out of memory the request stays as it was.
    PathResult* result = other.mPathResult != nullptr ? new PathResult(*other.mPathResult) : nullptr;
    setPathResult(result);
    mCompiledConfig = other.mCompiledConfig;
    mSearchConfig = other.mSearchConfig;
    mStart = other.mStart;
    mGoal = other.mGoal;
    mSearchState = other.mSearchState;
    mFailReason = other.mFailReason;
    mCorridorForStraightening = other.mCorridorForStraightening;
    mNarrowWidth = other.mNarrowWidth;
    mNarrowCost = other.mNarrowCost;
    return *this;
}

SearchRequest::~SearchRequest() { delete mPathResult; }

// Start, goal and the compiled configuration stay, so the same query can run again without another
// compile.
void SearchRequest::reset() {
    mSearchState = SEARCH_NOT_STARTED;
    mFailReason = FAIL_NONE;
    setPathResult(nullptr);
}

CompiledSearchConfigPtr const& SearchRequest::getCompiledConfig(NavMeshContainer const* navMesh) {
    if (mCompiledConfig.isNull()) {
        // A compile that fails leaves the pointer null, so the next call tries again.
        mCompiledConfig = mSearchConfig != nullptr ? mSearchConfig->compile(navMesh) : SearchConfig().compile(navMesh);
    } else {
        VESK_ASSERT_COND(mCompiledConfig->getNavMesh() == navMesh, "mCompiledConfig->getNavMesh() == navMesh",
                         "Cached CompiledSearchConfig has been build for a different navmesh");
    }
    return mCompiledConfig;
}

void SearchRequest::setPathResult(PathResult* result) {
    // Takes ownership of the result. Passing the one already held must change nothing, or it would
    // be deleted and then kept.
    if (result != mPathResult) {
        delete mPathResult;
        mPathResult = result;
    }
}

}  // namespace Path
}  // namespace Map
}  // namespace VESK
