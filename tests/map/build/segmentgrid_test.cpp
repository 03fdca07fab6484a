#include "build/segmentgrid.h"
#include "support/countingallocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <vector>

using VESK::Common::SharedPtr;
using VESK::Common::Math::Vec2;
using VESK::Common::Memory::Allocator;
using VESK::Map::Build::SegmentGrid;

namespace {

struct Lattice {
    int64_t x;
    int64_t y;
};

int64_t orientation(Lattice const& a, Lattice const& b, Lattice const& c) {
    int64_t const cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    return cross > 0 ? 1 : (cross < 0 ? -1 : 0);
}

bool between(Lattice const& a, Lattice const& b, Lattice const& q) {
    return std::min(a.x, b.x) <= q.x && q.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= q.y &&
           q.y <= std::max(a.y, b.y);
}

// Exact, on integers: whether segments a-b and c-d have a point in common.
bool meet(Lattice const& a, Lattice const& b, Lattice const& c, Lattice const& d) {
    int64_t const abc = orientation(a, b, c);
    int64_t const abd = orientation(a, b, d);
    int64_t const cda = orientation(c, d, a);
    int64_t const cdb = orientation(c, d, b);
    if (abc * abd < 0 && cda * cdb < 0) {
        return true;
    }
    return (abc == 0 && between(a, b, c)) || (abd == 0 && between(a, b, d)) || (cda == 0 && between(c, d, a)) ||
           (cdb == 0 && between(c, d, b));
}

}  // namespace

// Segments on a lattice of quarter units touch, cross and overlap each other often, and
// far from the origin their floats round coarsely: every segment that meets a query must
// be among the ids the grid offers, whether it is short, long, upright or a single point.
TEST(SegmentGrid, OffersEverySegmentThatSharesAPointWithTheQuery) {
    SharedPtr<Allocator> const allocator(new VeskTest::CountingAllocator());
    SegmentGrid grid(allocator);
    std::mt19937 random(2026);
    for (float const offset : {0.0f, -3000.75f, 70000.5f}) {
        for (int const span : {8, 200}) {
            SCOPED_TRACE(::testing::Message() << "offset " << offset << ", span " << span);
            std::vector<std::pair<Lattice, Lattice>> segments;
            for (int i = 0; i < 400; ++i) {
                Lattice const a{int64_t(random() % span), int64_t(random() % span)};
                // Mostly short, as outline edges are; some long, some upright or flat.
                int const reach = i % 10 == 0 ? span : 3;
                auto around = [&](int64_t at) { return at + int64_t(random() % (2 * reach + 1)) - reach; };
                Lattice b{around(a.x), around(a.y)};
                if (i % 7 == 0) {
                    b.x = a.x;
                } else if (i % 7 == 1) {
                    b.y = a.y;
                }
                segments.push_back({a, b});
            }
            auto point = [&](Lattice const& l) { return Vec2<float>(offset + 0.25f * l.x, offset + 0.25f * l.y); };
            Vec2<float> low = point(segments[0].first);
            Vec2<float> high = low;
            for (auto const& s : segments) {
                for (Lattice const& l : {s.first, s.second}) {
                    low = Vec2<float>(std::min(low.mX, point(l).mX), std::min(low.mY, point(l).mY));
                    high = Vec2<float>(std::max(high.mX, point(l).mX), std::max(high.mY, point(l).mY));
                }
            }
            grid.reset(low, high, static_cast<uint32_t>(segments.size()));
            for (uint32_t id = 0; id < segments.size(); ++id) {
                grid.insert(id, point(segments[id].first), point(segments[id].second));
            }
            int missed = 0;
            for (auto const& query : segments) {
                std::set<uint32_t> offered;
                grid.visitNear(point(query.first), point(query.second), [&](uint32_t id) {
                    offered.insert(id);
                    return true;
                });
                for (uint32_t id = 0; id < segments.size(); ++id) {
                    bool const meets = meet(query.first, query.second, segments[id].first, segments[id].second);
                    if (meets && offered.count(id) == 0) {
                        ++missed;
                    }
                }
            }
            EXPECT_EQ(0, missed);
        }
    }
}

// A segment that moves is inserted again under its id; the old place may still offer it,
// the new one must. An id the caller lets go is not offered by that cell again.
TEST(SegmentGrid, OffersAMovedSegmentAtItsNewPlaceAndForgetsWhatTheCallerLetsGo) {
    SharedPtr<Allocator> const allocator(new VeskTest::CountingAllocator());
    SegmentGrid grid(allocator);
    grid.reset(Vec2<float>(0, 0), Vec2<float>(100, 100), 100);
    grid.insert(7, Vec2<float>(0, 0), Vec2<float>(1, 1));
    grid.insert(7, Vec2<float>(0, 0), Vec2<float>(100, 100));
    grid.insert(8, Vec2<float>(99, 100), Vec2<float>(100, 99));
    auto offeredNearCorner = [&](uint32_t dropped) {
        std::set<uint32_t> offered;
        grid.visitNear(Vec2<float>(99, 99), Vec2<float>(100, 98), [&](uint32_t id) {
            offered.insert(id);
            return id != dropped;
        });
        return offered;
    };
    EXPECT_EQ((std::set<uint32_t>{7, 8}), offeredNearCorner(8));
    EXPECT_EQ(std::set<uint32_t>{7}, offeredNearCorner(8));
}

// Points that are not numbers, and a box of them, leave a single cell that lists everything.
TEST(SegmentGrid, ABoxThatIsNotFiniteListsEverySegmentInOneCell) {
    SharedPtr<Allocator> const allocator(new VeskTest::CountingAllocator());
    SegmentGrid grid(allocator);
    float const nan = std::numeric_limits<float>::quiet_NaN();
    grid.reset(Vec2<float>(nan, 0), Vec2<float>(5, 5), 10);
    grid.insert(1, Vec2<float>(0, 0), Vec2<float>(1, 0));
    grid.insert(2, Vec2<float>(nan, 4), Vec2<float>(5, 5));
    std::set<uint32_t> offered;
    grid.visitNear(Vec2<float>(5, 5), Vec2<float>(4, 5), [&](uint32_t id) {
        offered.insert(id);
        return true;
    });
    EXPECT_EQ((std::set<uint32_t>{1, 2}), offered);
}
