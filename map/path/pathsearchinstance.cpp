#include <vesk/common/debug/assert.h>
#include <vesk/common/exceptions/exception.h>
#include <vesk/map/path/pathresult.h>
#include <vesk/map/path/pathsearchinstance.h>
#include <vesk/map/path/searchrequest.h>

#include <cfloat>
#include <new>

namespace VESK {
namespace Map {
namespace Path {

namespace {

/// Runs `operation`; an exception it throws (the strategy ran out of memory) comes back as
/// `failed`, so that it ends the request instead of leaving the frame.
template <class Result, class Operation>
Result runGuarded(Operation operation, Result failed) {
    try {
        return operation();
    } catch (std::bad_alloc&) {
        return failed;
    } catch (Common::Exceptions::Exception* exception) {
        delete exception;
        return failed;
    }
}

}  // namespace

PathSearchInstance::PathSearchInstance(PathSearch* pathSearch)
    : mCurrentSearchRequest(nullptr), mPathSearch(pathSearch) {}

PathSearchInstance::~PathSearchInstance() { abort(); }

bool PathSearchInstance::init(SearchRequest* searchRequest) {
    VESK_ASSERT(searchRequest, "Parameter: searchRequest cannot be NULL");
    if (searchRequest == nullptr) {
        return false;
    }
    VESK_ASSERT(searchRequest->getSearchState() == SearchRequest::SEARCH_NOT_STARTED,
                "Parameter: searchRequest is already initialised");
    abort();
    // A request run again must not keep the reason of its earlier failure.
    searchRequest->setFailReason(SearchRequest::FAIL_NONE);
    mCurrentSearchRequest = searchRequest;

    if (!runGuarded([&] { return setUp(searchRequest); }, false)) {
        if (searchRequest->getSearchState() != SearchRequest::SEARCH_FAILED) {
            // Only a strategy that ran out of memory leaves the state to us.
            searchRequest->setSearchState(SearchRequest::SEARCH_FAILED);
        }
        mCurrentSearchRequest = nullptr;
        return false;
    }
    if (!runGuarded([&] { return start(searchRequest); }, false)) {
        searchRequest->setSearchState(SearchRequest::SEARCH_FAILED);
        searchRequest->setFailReason(SearchRequest::FAIL_START_REFUSED);
        mCurrentSearchRequest = nullptr;
        return false;
    }
    searchRequest->setSearchState(SearchRequest::SEARCH_INITIALIZED);
    return true;
}

bool PathSearchInstance::run(unsigned int maxSteps) {
    VESK_ASSERT(mCurrentSearchRequest, "Search must be initialized before you can start run");
    if (mCurrentSearchRequest == nullptr) {
        return false;
    }
    VESK_ASSERT(mCurrentSearchRequest->getSearchState() == SearchRequest::SEARCH_INITIALIZED ||
                    mCurrentSearchRequest->getSearchState() == SearchRequest::SEARCH_RUNNING,
                "Search is neither initialized nor in running state, wrong state for run method");

    int result = runGuarded([&] { return step(maxSteps); }, 2);
    if (result == 1) {
        mCurrentSearchRequest->setSearchState(SearchRequest::SEARCH_RUNNING);
        return true;
    }
    endSearch(result == 0 ? runGuarded([&] { return finish(); }, static_cast<PathResult*>(nullptr)) : nullptr);
    return false;
}

void PathSearchInstance::endSearch(PathResult* result) {
    if (result != nullptr && result->getLastPoint().mCost < FLT_MAX) {
        // The earlier path of a request run again goes only now.
        mCurrentSearchRequest->setPathResult(result);
        mCurrentSearchRequest->setSearchState(SearchRequest::SEARCH_PATH_FOUND);
    } else {
        delete result;
        mCurrentSearchRequest->setSearchState(SearchRequest::SEARCH_FAILED);
    }
    mCurrentSearchRequest = nullptr;
}

void PathSearchInstance::abort() {
    if (mCurrentSearchRequest == nullptr) {
        return;
    }
    mCurrentSearchRequest->setSearchState(SearchRequest::SEARCH_FAILED);
    mCurrentSearchRequest->setFailReason(SearchRequest::FAIL_ABORTED);
    mCurrentSearchRequest = nullptr;
}

}  // namespace Path
}  // namespace Map
}  // namespace VESK
