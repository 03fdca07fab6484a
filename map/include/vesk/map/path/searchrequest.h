#ifndef VESK_MAP_PATH_SEARCHREQUEST_H
#define VESK_MAP_PATH_SEARCHREQUEST_H

#include <vesk/common/math/vec3.h>
#include <vesk/map/api.h>
#include <vesk/map/mapmemorypool.h>
#include <vesk/map/path/compiledsearchconfig.h>

namespace VESK {
namespace Map {

class NavMeshContainer;

namespace Path {

class PathResult;
class SearchConfig;

/// One question to a path search: from where to where, for whom, and, once a search
/// instance has run it, the answer. The host owns the request; while a PathSearchInstance
/// runs it (between a successful init and the end of the search) the request must stay
/// alive and untouched by anyone else.
///
/// States: SEARCH_NOT_STARTED -> (init) SEARCH_INITIALIZED -> (run with more to do)
/// SEARCH_RUNNING -> SEARCH_PATH_FOUND or SEARCH_FAILED, the failure reason telling why.
/// init may fail at once (reasons FAIL_NO_START_NODE, FAIL_NO_GOAL_NODE, FAIL_START_REFUSED);
/// abort, a new init on the same instance and the instance's destruction fail a running
/// request with FAIL_ABORTED. reset() makes any request new again.
///
/// Not locked: one thread at a time.
class VESKMAP_API SearchRequest {
public:
    enum SearchState {
        SEARCH_NOT_STARTED = 0,
        SEARCH_INITIALIZED = 1,
        SEARCH_RUNNING = 2,
        SEARCH_PATH_FOUND = 3,
        SEARCH_FAILED = 4
    };
    enum FailReason {
        FAIL_NONE = 0,           ///< no failure, or the search ran out of ways
        FAIL_NO_START_NODE = 1,  ///< no node under the start
        FAIL_NO_GOAL_NODE = 2,   ///< no node under the goal
        FAIL_START_REFUSED = 3,  ///< the search refused to start (start and goal do not connect)
        FAIL_ABORTED = 4         ///< aborted while bound to an instance
    };

    /// A request for the agents of `config` (not owned; it must outlive the request's first
    /// getCompiledConfig, which compiles it), or for an empty configuration when it is null.
    SearchRequest(Common::Math::Vec3<float> const& start, Common::Math::Vec3<float> const& goal,
                  SearchConfig const* config);
    /// A request sharing an already compiled configuration.
    SearchRequest(Common::Math::Vec3<float> const& start, Common::Math::Vec3<float> const& goal,
                  CompiledSearchConfigPtr const& compiledConfig);
    /// A request for an empty configuration: unlimited steps, every surface at factor 1.0.
    SearchRequest(Common::Math::Vec3<float> const& start, Common::Math::Vec3<float> const& goal);
    /// Shares the compiled configuration and copies everything else, the result deeply.
    SearchRequest(SearchRequest const& other);
    SearchRequest& operator=(SearchRequest const& other);
    /// Releases the compiled configuration and deletes the result.
    ~SearchRequest();

    /// Back to SEARCH_NOT_STARTED and FAIL_NONE, without a result; positions and
    /// configurations stay.
    void reset();

    /// The compiled configuration, compiling it for `navMesh` on first use (empty when that
    /// found no memory). One that was compiled for another mesh raises the assertion
    /// "Cached CompiledSearchConfig has been build for a different navmesh" and is
    /// returned all the same.
    CompiledSearchConfigPtr const& getCompiledConfig(NavMeshContainer const* navMesh);
    SearchConfig const* getSearchConfig() const { return mSearchConfig; }

    Common::Math::Vec3<float> const& getStart() const { return mStart; }
    Common::Math::Vec3<float> const& getGoal() const { return mGoal; }

    SearchState getSearchState() const { return mSearchState; }
    void setSearchState(SearchState state) { mSearchState = state; }
    FailReason getFailReason() const { return mFailReason; }
    void setFailReason(FailReason reason) { mFailReason = reason; }

    /// Whether the search picks its corridor as it does for straight paths
    /// (SearchConfig::setStraightPaths) but hands the path back unstraightened, through the
    /// midpoints of the edges it crosses, for the caller to pull tight itself
    /// (PathStraightener), say with a clearance of its own such as a mover's radius. Off at
    /// first. On, no search straightens the path, whatever the configuration says; the
    /// midpoint search runs as for straight paths (see MidpointPathSearch); the poly-edge and
    /// subdivision searches pick the same corridor either way and answer as without straight
    /// paths. The path's costs are those of its points, as without straight paths. Copies of
    /// the request take the setting; reset keeps it.
    void setCorridorForStraightening(bool corridor) { mCorridorForStraightening = corridor; }
    bool getCorridorForStraightening() const { return mCorridorForStraightening; }

    /// Prices up the gaps too narrow for a body: a path crossing a polygon edge shorter than
    /// `width` (metres, in the mesh plane) whose two ends both lie on the mesh's border (a
    /// wall or a drop at each end, so that the way there is no wider than the edge) pays
    /// `cost` more for it (path cost, metres on plain ground). The search then takes another
    /// way where one costs less than that much more, and the gap where none does. A width
    /// or cost not above 0 (the default) turns it off; NaN counts as 0. Only the midpoint
    /// search (with or without straight paths) prices such crossings; the poly-edge and
    /// subdivision searches answer as without it. The path's costs stay those of its points:
    /// the extra price only steers the search. Copies of the request take the setting;
    /// reset keeps it.
    void setNarrowPassage(float width, float cost) {
        mNarrowWidth = width > 0.0f && cost > 0.0f ? width : 0.0f;
        mNarrowCost = mNarrowWidth > 0.0f ? cost : 0.0f;
    }
    float getNarrowPassageWidth() const { return mNarrowWidth; }
    float getNarrowPassageCost() const { return mNarrowCost; }

    /// The path found, or null; owned by the request.
    PathResult const* getPathResult() const { return mPathResult; }
    /// Takes ownership of `result` (may be null) and deletes the result held before.
    void setPathResult(PathResult* result);

private:
    MapLibraryHold mLibraryHold;  ///< first, so released last: destruction needs the library
    CompiledSearchConfigPtr mCompiledConfig;
    SearchConfig const* mSearchConfig;
    Common::Math::Vec3<float> mStart;
    Common::Math::Vec3<float> mGoal;
    SearchState mSearchState;
    FailReason mFailReason;
    bool mCorridorForStraightening;
    float mNarrowWidth;  ///< 0: no crossing is priced as a narrow one
    float mNarrowCost;
    PathResult* mPathResult;
};

}  // namespace Path
}  // namespace Map
}  // namespace VESK

#endif
