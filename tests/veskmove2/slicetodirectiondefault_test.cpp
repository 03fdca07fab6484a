/*
 * Checks which direction SliceToDirectionDefault picks from a ring of cells that are each blocked
 * or carry a cost. A helper fills a slice, runs the choice and returns the vector it wrote, and a
 * table of cases compares that with the wanted direction or a cell's own. Together the cases fix
 * the order of preference: a free cell near the wanted one, else the cheapest open cell, else the
 * zero vector.
 */
#include <vesk/veskmove2/inversemotionslice.h>
#include <vesk/veskmove2/slicetodirectiondefault.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>

using VESK::Common::Math::Vec2;
using VESK::VeskMove2::InverseMotionSlice;
using VESK::VeskMove2::SliceToDirectionDefault;

namespace {

constexpr uint32_t BLOCKED = 0xFFFFFFFF;

// The direction chosen for `wanted` on a slice headed (1, 0) whose cells have the given
// costs (BLOCKED for a blocked cell) and `rest` elsewhere.
Vec2<float> chosen(Vec2<float> wanted, std::map<int, uint32_t> const& cells, uint32_t rest) {
    InverseMotionSlice slice(Vec2<float>(1.0f, 0.0f));
    for (int k = 0; k < InverseMotionSlice::NUM_SLICES; ++k) {
        auto found = cells.find(k);
        uint32_t cost = found == cells.end() ? rest : found->second;
        // A blocked cell gets cost 0, the same as a free one, so a choice that read the cost and
        // ignored the flag would fail the cases with blocked cells.
        slice.mSlices[k].blocked = cost == BLOCKED;
        slice.mSlices[k].cost = cost == BLOCKED ? 0 : cost;
    }
    SliceToDirectionDefault choice;
    // The direction is passed in and overwritten with the result, which is why `wanted` is taken
    // by value.
    choice.getDirection(wanted, &slice, nullptr);
    return wanted;
}

}  // namespace

TEST(SliceToDirectionDefault, ChoosesTheNearestFreeElseTheCheapestOpenCell) {
    InverseMotionSlice reference(Vec2<float>(1.0f, 0.0f));
    auto cell = [&](int k) { return reference.mSlices[k].direction; };
    // 0.1 rad is about 5.7 degrees off the heading, so `wanted` returned unchanged differs from
    // cell(0), and the first case can tell the two apart.
    Vec2<float> const wanted(std::cos(0.1f), std::sin(0.1f));  // inside cell 0, off its centre
    struct Case {
        char const* name;
        std::map<int, uint32_t> cells;
        uint32_t rest;
        Vec2<float> direction;
    };
    // Here a is cell 0 and the numbers wrap round, so a - 1 is 15 and a - 2 is 14. In the case won
    // by cell 14, its cost 4 beats 5 at cells 1 and 15 and 9 at cell 0, although those lie nearer.
    Case const cases[] = {
        {"the wanted cell free: exactly as wanted", {}, 0, wanted},
        {"wanted blocked, both neighbours free: a + 1 first", {{0, BLOCKED}}, 0, cell(1)},
        {"wanted and a + 1 blocked: a - 1", {{0, BLOCKED}, {1, BLOCKED}}, 0, cell(15)},
        {"a free cell beats cheaper costs nearer by", {{0, 3}, {1, 3}, {15, 3}, {2, 0}}, 20, cell(2)},
        {"no free cell, a, a + 1 and a - 1 at 3: a", {{0, 3}, {1, 3}, {15, 3}}, 20, cell(0)},
        {"a blocked, a + 1 and a - 1 at 5: a + 1", {{0, BLOCKED}, {1, 5}, {15, 5}}, 20, cell(1)},
        {"the cheapest wins though visited later", {{0, 9}, {1, 5}, {15, 5}, {14, 4}}, 20, cell(14)},
        {"only the opposite cell open", {{8, 0}}, BLOCKED, cell(8)},
        {"every cell blocked", {}, BLOCKED, Vec2<float>(0.0f, 0.0f)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.direction, chosen(wanted, c.cells, c.rest));
    }
}
