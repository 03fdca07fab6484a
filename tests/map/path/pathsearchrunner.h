/*
 * Turns a strategy and a request into an Outcome that can be compared. makePathSearch creates the
 * search, runSearch drives an instance through init and run until it ends and copies state, reason
 * and points out of the request, and the two expect functions check the result. expectPath
 * compares with points worked out by hand and allows for float rounding, while expectSameOutcome
 * compares two runs exactly.
 */
#ifndef VESK_TESTS_MAP_PATH_PATHSEARCHRUNNER_H
#define VESK_TESTS_MAP_PATH_PATHSEARCHRUNNER_H

// Runs requests on the three mesh path strategies and compares the paths they find.

#include <vesk/map/mapmemorypool.h>
#include <vesk/map/path/midpointpathsearch.h>
#include <vesk/map/path/pathresult.h>
#include <vesk/map/path/pathsearchinstance.h>
#include <vesk/map/path/polyedgepathsearch.h>
#include <vesk/map/path/searchrequest.h>
#include <vesk/map/path/subdivisionpathsearch.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace VeskTest {

enum Strategy { MIDPOINT, POLY_EDGE, SUBDIVISION };

inline std::string strategyName(Strategy strategy) {
    // Any value other than the first two counts as subdivision, here and in makePathSearch.
    return strategy == MIDPOINT ? "Midpoint" : (strategy == POLY_EDGE ? "PolyEdge" : "Subdivision");
}

/// The strategy for `mesh`; the subdivision one with `subdivisionLength`.
inline VESK::Map::Path::PathSearch* makePathSearch(Strategy strategy, VESK::Map::NavMeshContainer const* mesh,
                                                   float subdivisionLength = 100.0f) {
    // Each branch returns a new object that the caller owns and has to delete.
    switch (strategy) {
        case MIDPOINT:
            return new VESK::Map::Path::MidpointPathSearch(mesh);
        case POLY_EDGE:
            return new VESK::Map::Path::PolyEdgePathSearch(mesh);
        default:
            return new VESK::Map::Path::SubdivisionPathSearch(subdivisionLength, mesh);
    }
}

inline VESK::Common::SharedPtr<VESK::Common::Memory::Allocator> MapAllocator() {
    return VESK::Map::MapMemoryPool::getLowAllocThreadSafeAllocator();
}

/// How a request ended.
struct Outcome {
    VESK::Map::Path::SearchRequest::SearchState state;
    VESK::Map::Path::SearchRequest::FailReason reason;
    std::vector<VESK::Map::Path::PathPoint> points;  ///< empty without a path
    // Calls of run made with the budget, including the last one, which returns false. The call
    // with 0 steps is not counted, and the value stays 0 when init fails.
    unsigned int runCalls;
};

/// Runs `request` to its end on `instance`, `budget` steps per call of run, the first call
/// taking 0 steps when `zeroStepFirst`.
inline Outcome runSearch(VESK::Map::Path::PathSearchInstance& instance, VESK::Map::Path::SearchRequest request,
                         unsigned int budget, bool zeroStepFirst = false) {
    // request is a copy, so the caller's own stays as it was and can be run again with another
    // strategy or budget.
    Outcome outcome{request.getSearchState(), request.getFailReason(), {}, 0};
    if (instance.init(&request)) {
        if (zeroStepFirst) {
            // A run without steps must not end the search, whatever the request.
            EXPECT_TRUE(instance.run(0));
        }
        do {
            ++outcome.runCalls;
        } while (instance.run(budget));
    }
    // Read after a failed init as well, so the outcome then carries the reason init left in the
    // request.
    outcome.state = request.getSearchState();
    outcome.reason = request.getFailReason();
    if (request.getPathResult() != nullptr) {
        // The points are copied because the request, and the path it owns, end with this function.
        outcome.points.assign(request.getPathResult()->getPoints().begin(), request.getPathResult()->getPoints().end());
    }
    return outcome;
}

/// The same on a new instance of `search`.
inline Outcome runSearch(VESK::Map::Path::PathSearch& search, VESK::Map::Path::SearchRequest const& request,
                         unsigned int budget, bool zeroStepFirst = false) {
    // The instance serves this one search only, so nothing of an earlier request can carry over.
    std::unique_ptr<VESK::Map::Path::PathSearchInstance> instance(search.createInstance(MapAllocator()));
    EXPECT_NE(nullptr, instance.get());
    return runSearch(*instance, request, budget, zeroStepFirst);
}

// node is the node whose edge the point lies on, and edge is that edge's index in it, or -1 at
// start and goal. cost counts from the start: legs costing 4 and 3 give 0, 4 and 7.
struct ExpectedPoint {
    VESK::Common::Math::Vec3<float> position;
    VESK::Map::GlobalNodeID node;
    int32_t edge;
    float cost;
};

inline void expectPath(Outcome const& outcome, std::vector<ExpectedPoint> const& expected) {
    ASSERT_EQ(VESK::Map::Path::SearchRequest::SEARCH_PATH_FOUND, outcome.state);
    // Must stop here when the sizes differ, as the loop indexes both lists by the expected size.
    ASSERT_EQ(expected.size(), outcome.points.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        VESK::Map::Path::PathPoint const& point = outcome.points[i];
        EXPECT_FLOAT_EQ(expected[i].position.mX, point.mPosition.mX) << "point " << i;
        EXPECT_FLOAT_EQ(expected[i].position.mY, point.mPosition.mY) << "point " << i;
        EXPECT_FLOAT_EQ(expected[i].position.mZ, point.mPosition.mZ) << "point " << i;
        EXPECT_EQ(expected[i].node, point.mNode) << "point " << i;
        EXPECT_EQ(expected[i].edge, point.mEdge) << "point " << i;
        EXPECT_FLOAT_EQ(expected[i].cost, point.mCost) << "point " << i;
    }
}

/// Identical outcomes: states, reasons and every field of every point.
inline void expectSameOutcome(Outcome const& expected, Outcome const& actual) {
    // runCalls is left out, so runs with different budgets can still count as the same.
    EXPECT_EQ(expected.state, actual.state);
    EXPECT_EQ(expected.reason, actual.reason);
    ASSERT_EQ(expected.points.size(), actual.points.size());
    for (size_t i = 0; i < expected.points.size(); ++i) {
        EXPECT_EQ(expected.points[i].mPosition, actual.points[i].mPosition) << "point " << i;
        EXPECT_EQ(expected.points[i].mNode, actual.points[i].mNode) << "point " << i;
        EXPECT_EQ(expected.points[i].mEdge, actual.points[i].mEdge) << "point " << i;
        EXPECT_EQ(expected.points[i].mCost, actual.points[i].mCost) << "point " << i;
    }
}

}  // namespace VeskTest

#endif
