#ifndef VESK_MAP_PATH_PATHSEARCHINSTANCE_H
#define VESK_MAP_PATH_PATHSEARCHINSTANCE_H

#include <vesk/common/memory/memorymanaged.h>
#include <vesk/map/api.h>
#include <vesk/map/mapmemorypool.h>

namespace VESK {
namespace Map {
namespace Path {

class PathResult;
class PathSearch;
class SearchRequest;

/// Runs one SearchRequest at a time in slices of a given number of search steps, so that a
/// host can spread a search over frames:
///
///     SearchRequest request(start, goal, &config);
///     if (instance->init(&request)) {
///         while (instance->run(50)) {
///             // ... later frames
///         }
///     }
///     // request.getSearchState(): SEARCH_PATH_FOUND (read getPathResult) or SEARCH_FAILED
///
/// The strategy (a subclass) does the searching behind the protected operations. Wrong
/// calling order is reported by assertions; a failed search only through the request's
/// state and failure reason: nothing is thrown out of init or run.
///
/// Made from the allocator given to PathSearch::createInstance. Not locked: an instance and
/// its bound request are used by one thread at a time.
class VESKMAP_API PathSearchInstance : public Common::Memory::MemoryManaged {
public:
    /// Fails a bound request with FAIL_ABORTED.
    ~PathSearchInstance() override;

    PathSearchInstance(PathSearchInstance const&) = delete;
    PathSearchInstance& operator=(PathSearchInstance const&) = delete;

    /// Binds `searchRequest` and opens its search: true with the request in
    /// SEARCH_INITIALIZED; false with it in SEARCH_FAILED (no node at the start or the goal,
    /// or the search refused to start: FAIL_START_REFUSED). A request bound before is
    /// aborted. A null request raises "Parameter: searchRequest cannot be NULL" and gives
    /// false; a request that is not new raises "Parameter: searchRequest is already
    /// initialised" and is run again all the same (its failure reason cleared, its old path
    /// kept until a new one is found).
    bool init(SearchRequest* searchRequest);
    /// Takes up to `maxSteps` search steps: true while the search needs more calls (state
    /// SEARCH_RUNNING), false when it has ended and the request is released: SEARCH_PATH_FOUND
    /// with the new path, or SEARCH_FAILED (a path whose total cost is FLT_MAX or more counts
    /// as none). Without a bound request it raises "Search must be initialized before you can
    /// start run" and gives false.
    bool run(unsigned int maxSteps);
    /// Fails a bound request with FAIL_ABORTED and releases it; nothing without one.
    void abort();

    SearchRequest* getCurrentSearchRequest() const { return mCurrentSearchRequest; }
    PathSearch* getPathSearch() const { return mPathSearch; }

protected:
    MapLibraryHold mLibraryHold;  ///< first, so released last: destruction needs the library
    explicit PathSearchInstance(PathSearch* pathSearch);

    /// Up to `maxSteps` search steps: 0 the goal was reached, 1 the budget is used up and
    /// there is more to do, anything else the search failed.
    virtual int step(unsigned int maxSteps) = 0;
    /// Prepares the search of `searchRequest`. On false it has already put the request into
    /// SEARCH_FAILED with FAIL_NO_START_NODE or FAIL_NO_GOAL_NODE.
    virtual bool setUp(SearchRequest* searchRequest) = 0;
    /// The path of a search whose step returned 0, new and owned by the caller.
    virtual PathResult* finish() = 0;
    /// Opens the search; false when it cannot start (start and goal do not connect).
    virtual bool start(SearchRequest* searchRequest) = 0;

    SearchRequest* mCurrentSearchRequest;  ///< bound request, not owned; null when idle

private:
    void endSearch(PathResult* result);

    PathSearch* mPathSearch;
};

}  // namespace Path
}  // namespace Map
}  // namespace VESK

#endif
