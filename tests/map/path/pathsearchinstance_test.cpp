/*
 * Tests how a PathSearchInstance drives a SearchRequest from init through repeated run calls to
 * its end, and how a SearchRequest is reset, copied and given its compiled configuration. A
 * scripted strategy stands in for a real search: a test fixes beforehand what setUp, start, step
 * and finish answer, then looks at the state, fail reason and path left in the request. The script
 * is used up as steps run, so it has to be filled before run is called. Calls made in the wrong
 * state raise assertions, which the tests fetch with takeSingleAssertion and mostly compare by
 * text.
 */
#include "map/support/handbuiltmesh.h"
#include "support/testsupport.h"

#include <vesk/common/memory/outofmemoryexception.h>
#include <vesk/map/path/pathresult.h>
#include <vesk/map/path/pathsearchinstance.h>
#include <vesk/map/path/searchconfig.h>
#include <vesk/map/path/searchrequest.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <deque>
#include <memory>
#include <new>

using VESK::Common::Math::Vec3;
using VESK::Map::GlobalNodeID;
using namespace VESK::Map::Path;
using VeskTest::SmallMesh;

namespace {

typedef SearchRequest R;

/// A strategy that plays a script: what setUp and start answer, the results of step, and
/// the total cost of the path finish makes.
class ScriptedInstance : public PathSearchInstance {
public:
    ScriptedInstance() : PathSearchInstance(nullptr) {}

    R::FailReason setUpFailure = R::FAIL_NONE;  ///< FAIL_NONE: setUp succeeds
    bool startResult = true;
    // Answers of step in order: 1 keeps the search going, 0 ends it with a path, 2 ends it without
    // one. With {1, 1, 0} three calls of run return true, true and false.
    std::deque<int> steps;  ///< a value -1 throws
    float pathCost = 4.0f;
    bool emptyPath = false;

protected:
    int step(unsigned int) override {
        int result = steps.empty() ? 2 : steps.front();
        // The entry is taken off before the throw below, so a -1 is used up like the other
        // answers.
        steps.pop_front();
        if (result == -1) {
            // Thrown as a pointer, which a handler taking the exception by reference would not
            // catch.
            throw new VESK::Common::Memory::OutOfMemoryException("No Memory available");
        }
        return result;
    }
    bool setUp(SearchRequest* request) override {
        // A failing setUp writes state and reason into the request itself before it returns false;
        // the tests expect that reason to reach the caller unchanged.
        if (setUpFailure != R::FAIL_NONE) {
            request->setSearchState(R::SEARCH_FAILED);
            request->setFailReason(setUpFailure);
            return false;
        }
        return true;
    }
    PathResult* finish() override {
        PathResult* result = new PathResult(nullptr);
        // Start and goal are read from mCurrentSearchRequest, so the request must still be bound
        // while the path is made.
        if (!emptyPath) {
            result->getPoints().push_back(PathPoint(mCurrentSearchRequest->getStart(), GlobalNodeID(0), -1, 0.0f));
            // The cost of the last point is that of the whole path; with FLT_MAX here the request
            // ends as failed and gets no path.
            result->getPoints().push_back(PathPoint(mCurrentSearchRequest->getGoal(), GlobalNodeID(1), -1, pathCost));
        }
        return result;
    }
    // Unlike setUp, a refusal here leaves the request untouched, yet the tests expect
    // FAIL_START_REFUSED, so init has to set it.
    bool start(SearchRequest*) override { return startResult; }
};

Vec3<float> const START(1, 2, 0);
Vec3<float> const GOAL(3, 4, 0);

/// Runs `request` on `instance` to a path of cost 4.
void findPath(ScriptedInstance& instance, SearchRequest& request) {
    // A single step answering 0 lets the first run end the search. The ASSERT macros leave only
    // this helper, so the calling test goes on even when one of them fails.
    instance.steps = {0};
    ASSERT_TRUE(instance.init(&request));
    ASSERT_FALSE(instance.run(50));
    ASSERT_EQ(R::SEARCH_PATH_FOUND, request.getSearchState());
}

}  // namespace

TEST(PathSearchInstance, ARequestRunsThroughItsStates) {
    ScriptedInstance instance;
    instance.steps = {1, 1, 0};
    SearchRequest request(START, GOAL);
    EXPECT_EQ(R::SEARCH_NOT_STARTED, request.getSearchState());

    ASSERT_TRUE(instance.init(&request));
    EXPECT_EQ(R::SEARCH_INITIALIZED, request.getSearchState());
    EXPECT_EQ(&request, instance.getCurrentSearchRequest());
    // Each run here uses up one entry of the script: the two 1s leave the request running, the 0
    // ends it and unbinds it from the instance.
    EXPECT_TRUE(instance.run(50));
    EXPECT_EQ(R::SEARCH_RUNNING, request.getSearchState());
    EXPECT_TRUE(instance.run(50));
    EXPECT_FALSE(instance.run(50));
    EXPECT_EQ(R::SEARCH_PATH_FOUND, request.getSearchState());
    EXPECT_EQ(R::FAIL_NONE, request.getFailReason());
    EXPECT_EQ(nullptr, instance.getCurrentSearchRequest());
    ASSERT_NE(nullptr, request.getPathResult());
    EXPECT_EQ(4.0f, request.getPathResult()->getLastPoint().mCost);
    EXPECT_EQ(GOAL, request.getPathResult()->getLastPoint().mPosition);

    // reset drops the path and the state but keeps the start, so the request is ready for another
    // init.
    request.reset();
    EXPECT_EQ(R::SEARCH_NOT_STARTED, request.getSearchState());
    EXPECT_EQ(nullptr, request.getPathResult());
    EXPECT_EQ(START, request.getStart());
}

TEST(PathSearchInstance, FailuresEndTheRequestWithTheirReason) {
    // One scripted failure and what it must leave behind. Failures in setUp and start already make
    // init return false and carry a reason; those in step or finish show only during run and leave
    // FAIL_NONE, so there the state alone tells that the search failed.
    struct Case {
        char const* name;
        R::FailReason setUpFailure;
        bool startResult;
        std::deque<int> steps;
        float pathCost;
        bool emptyPath;
        bool initResult;
        R::FailReason reason;
    };
    Case const cases[] = {
        {"no start node", R::FAIL_NO_START_NODE, true, {}, 1.0f, false, false, R::FAIL_NO_START_NODE},
        {"no goal node", R::FAIL_NO_GOAL_NODE, true, {}, 1.0f, false, false, R::FAIL_NO_GOAL_NODE},
        {"start refused", R::FAIL_NONE, false, {}, 1.0f, false, false, R::FAIL_START_REFUSED},
        {"search exhausted", R::FAIL_NONE, true, {1, 2}, 1.0f, false, true, R::FAIL_NONE},
        {"path of impassable cost", R::FAIL_NONE, true, {0}, FLT_MAX, false, true, R::FAIL_NONE},
        {"step out of memory", R::FAIL_NONE, true, {-1}, 1.0f, false, true, R::FAIL_NONE},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedInstance instance;
        instance.setUpFailure = c.setUpFailure;
        instance.startResult = c.startResult;
        instance.steps = c.steps;
        instance.pathCost = c.pathCost;
        SearchRequest request(START, GOAL);
        EXPECT_EQ(c.initResult, instance.init(&request));
        // Runs until the instance reports the end: the script {1, 2} takes two calls. After a
        // failed init nothing is bound, so the first call returns false and raises the one
        // assertion taken below.
        while (instance.run(50)) {
        }
        if (!c.initResult) {
            EXPECT_EQ("mCurrentSearchRequest\nError Message: Search must be initialized before you can start run",
                      VeskTest::takeSingleAssertion());
        }
        EXPECT_EQ(R::SEARCH_FAILED, request.getSearchState());
        EXPECT_EQ(c.reason, request.getFailReason());
        EXPECT_EQ(nullptr, request.getPathResult());
        EXPECT_EQ(nullptr, instance.getCurrentSearchRequest());
    }

    // A path without points is tried apart from the table because it raises an assertion although
    // init succeeded; the request must still end as failed, not as found.
    ScriptedInstance instance;
    instance.steps = {0};
    instance.emptyPath = true;
    SearchRequest request(START, GOAL);
    ASSERT_TRUE(instance.init(&request));
    EXPECT_FALSE(instance.run(50));
    EXPECT_EQ("!empty()\nError Message: Path is empty !", VeskTest::takeSingleAssertion());
    EXPECT_EQ(R::SEARCH_FAILED, request.getSearchState());
}

TEST(PathSearchInstance, AbortANewInitAndDestructionFailTheBoundRequest) {
    // The requests are declared outside the block so that they outlive the instance, whose
    // destruction still writes to the third one.
    SearchRequest first(START, GOAL);
    SearchRequest second(START, GOAL);
    SearchRequest third(START, GOAL);
    {
        ScriptedInstance instance;
        instance.abort();  // nothing bound: nothing happens
        // Two of the three entries are used, one by first before the abort and one by third;
        // second is replaced before it ever runs.
        instance.steps = {1, 1, 1};
        ASSERT_TRUE(instance.init(&first));
        ASSERT_TRUE(instance.run(10));
        instance.abort();
        EXPECT_EQ(nullptr, instance.getCurrentSearchRequest());
        EXPECT_FALSE(instance.run(10));
        VeskTest::takeSingleAssertion();

        ASSERT_TRUE(instance.init(&second));
        ASSERT_TRUE(instance.init(&third));
        // The block ends with third still running, so destroying the instance has to fail it just
        // as abort does.
        EXPECT_TRUE(instance.run(10));
    }
    for (SearchRequest* request : {&first, &second, &third}) {
        EXPECT_EQ(R::SEARCH_FAILED, request->getSearchState());
        EXPECT_EQ(R::FAIL_ABORTED, request->getFailReason());
    }
}

TEST(PathSearchInstance, ARequestRunAgainKeepsItsPathUntilANewOneIsFound) {
    ScriptedInstance instance;
    SearchRequest request(START, GOAL);
    findPath(instance, request);
    // Kept to compare addresses: after the failed second run the request must hold this very
    // object, not an equal one.
    PathResult const* found = request.getPathResult();

    // Run again without reset: reported, then run; a failure keeps the old path.
    instance.steps = {2};
    // A request that is not in SEARCH_NOT_STARTED is only reported: init binds it all the same and
    // returns true, so the search below does run.
    EXPECT_TRUE(instance.init(&request));
    EXPECT_EQ("searchRequest->getSearchState() == SearchRequest::SEARCH_NOT_STARTED\n"
              "Error Message: Parameter: searchRequest is already initialised",
              VeskTest::takeSingleAssertion());
    EXPECT_FALSE(instance.run(50));
    EXPECT_EQ(R::SEARCH_FAILED, request.getSearchState());
    EXPECT_EQ(found, request.getPathResult());

    // A start refused, then a success: the reason of the failure does not stay.
    instance.startResult = false;
    EXPECT_FALSE(instance.init(&request));
    VeskTest::takeSingleAssertion();
    EXPECT_EQ(R::FAIL_START_REFUSED, request.getFailReason());
    instance.startResult = true;
    instance.steps = {0};
    // A cost other than the 4 of the first path shows that the new path has replaced the old one.
    instance.pathCost = 9.0f;
    EXPECT_TRUE(instance.init(&request));
    VeskTest::takeSingleAssertion();
    EXPECT_FALSE(instance.run(50));
    EXPECT_EQ(R::SEARCH_PATH_FOUND, request.getSearchState());
    EXPECT_EQ(R::FAIL_NONE, request.getFailReason());
    EXPECT_EQ(9.0f, request.getPathResult()->getLastPoint().mCost);
}

TEST(PathSearchInstance, WrongCallsAreReported) {
    ScriptedInstance instance;
    EXPECT_FALSE(instance.init(nullptr));
    EXPECT_EQ("searchRequest\nError Message: Parameter: searchRequest cannot be NULL", VeskTest::takeSingleAssertion());

    instance.steps = {1, 1};
    SearchRequest request(START, GOAL);
    ASSERT_TRUE(instance.init(&request));
    // Changes the state behind the instance's back. run reports this but still takes a step, and
    // as the script answers 1 it returns true.
    request.setSearchState(R::SEARCH_PATH_FOUND);
    EXPECT_TRUE(instance.run(5));
    EXPECT_EQ("mCurrentSearchRequest->getSearchState() == SearchRequest::SEARCH_INITIALIZED || "
              "mCurrentSearchRequest->getSearchState() == SearchRequest::SEARCH_RUNNING\n"
              "Error Message: Search is neither initialized nor in running state, wrong state for run method",
              VeskTest::takeSingleAssertion());
    // request is declared after instance and so is destroyed first. The abort unbinds it while it
    // is alive, since destroying an instance writes to the request still bound to it.
    instance.abort();
}

TEST(SearchRequest, CopiesShareTheConfigurationAndOwnTheirPath) {
    ScriptedInstance instance;
    SearchRequest found(START, GOAL);
    findPath(instance, found);

    // Held by pointer so that the copy can be destroyed before found is read again; a path shared
    // by both would be gone by then.
    std::unique_ptr<SearchRequest> copy(new SearchRequest(found));
    EXPECT_EQ(R::SEARCH_PATH_FOUND, copy->getSearchState());
    ASSERT_NE(nullptr, copy->getPathResult());
    EXPECT_NE(found.getPathResult(), copy->getPathResult());
    EXPECT_EQ(2u, copy->getPathResult()->getPoints().size());
    copy.reset();
    EXPECT_EQ(2u, found.getPathResult()->getPoints().size());

    SearchRequest assigned(GOAL, START);
    // assigned was made with start and goal swapped, so finding START in it shows that the
    // assignment replaced them too.
    assigned = found;
    EXPECT_EQ(START, assigned.getStart());
    EXPECT_EQ(4.0f, assigned.getPathResult()->getLastPoint().mCost);
    // Assigning a request without a path must drop the path held so far along with its state.
    assigned = SearchRequest(GOAL, START);
    EXPECT_EQ(nullptr, assigned.getPathResult());
    EXPECT_EQ(R::SEARCH_NOT_STARTED, assigned.getSearchState());
}

TEST(SearchRequest, CompilesItsConfigurationOnceForOneMesh) {
    SmallMesh mesh;
    SmallMesh other;
    SearchConfig config;
    config.addCharacter(VESK::Common::BasicString<char>("adult"));

    SearchRequest request(START, GOAL, &config);
    // The later calls must return this same object, not an equal one; the copy below is made after
    // this call and has to carry it along.
    CompiledSearchConfigPtr compiled = request.getCompiledConfig(mesh.container);
    ASSERT_FALSE(compiled.isNull());
    EXPECT_EQ(1u, compiled->getLowestHeightClass());
    EXPECT_EQ(compiled, request.getCompiledConfig(mesh.container));
    SearchRequest copy(request);
    EXPECT_EQ(compiled, copy.getCompiledConfig(mesh.container));

    // A different mesh is reported, but nothing is compiled for it: the configuration built for
    // the first mesh comes back.
    EXPECT_EQ(compiled, request.getCompiledConfig(other.container));
    EXPECT_EQ("mCompiledConfig->getNavMesh() == navMesh\n"
              "Error Message: Cached CompiledSearchConfig has been build for a different navmesh",
              VeskTest::takeSingleAssertion());

    // A request made from a compiled configuration never compiles; one without any gets
    // the empty configuration.
    SearchRequest shared(START, GOAL, compiled);
    EXPECT_EQ(compiled, shared.getCompiledConfig(mesh.container));
    SearchRequest plain(START, GOAL);
    EXPECT_EQ(FLT_MAX, plain.getCompiledConfig(mesh.container)->getSmallestJumpHeight());
}
