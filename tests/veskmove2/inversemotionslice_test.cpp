/*
 * Checks a ring of sixteen cells laid around a heading, each pi/8 wide, with cell 0 centred on the
 * heading and the numbers rising counter-clockwise. The tests build a slice from a reference
 * direction, then either ask which cell or run of cells a direction falls in, or write costs and
 * blocked flags straight into the cells and watch what realign makes of them. Realigning is
 * stateful: it ages the costs and renumbers the cells relative to the new heading, so the order of
 * those calls decides the expected numbers.
 */
#include <vesk/common/container/vector.h>
#include <vesk/common/interface.h>
#include <vesk/veskmove2/inversemotionslice.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using VESK::Common::Container::Vector;
using VESK::Common::Math::Vec2;
using VESK::VeskMove2::InverseMotionSlice;

namespace {

constexpr float PI = 3.14159265f;
constexpr float CELL = PI / 8.0f;

// Unit vector at an angle in radians, counter-clockwise from (1, 0); negative angles run
// clockwise.
Vec2<float> at(float angle) { return Vec2<float>(std::cos(angle), std::sin(angle)); }

// Starts from an empty output on each call, since getSliceRange appends, and copies the cells into
// a std::vector to compare them with a literal list, order included.
std::vector<int> range(InverseMotionSlice const& slice, Vec2<float> const& direction, float halfAngle) {
    Vector<int> out(VESK::Common::Interface::getGlobalAllocator());
    slice.getSliceRange(direction, out, halfAngle);
    return std::vector<int>(out.begin(), out.end());
}

}  // namespace

TEST(InverseMotionSlice, StartsFreeAroundItsHeading) {
    InverseMotionSlice slice(Vec2<float>(1.0f, 0.0f));
    EXPECT_EQ(Vec2<float>(1.0f, 0.0f), slice.mReference);
    EXPECT_EQ(0.3926991f, slice.mSliceAngle);
    // The unit directions come from turning (1, 0) again and again by the same step.
    EXPECT_EQ(Vec2<float>(1.0f, 0.0f), slice.mUnitDirections[0]);
    EXPECT_EQ(Vec2<float>(std::cos(0.3926991f), std::sin(0.3926991f)), slice.mUnitDirections[1]);
    // Rounding adds up over the repeated turns, so the later directions are compared within 1e-6
    // and not exactly.
    for (int k = 0; k < InverseMotionSlice::NUM_SLICES; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(std::cos(k * CELL), slice.mUnitDirections[k].mX, 1e-6);
        EXPECT_NEAR(std::sin(k * CELL), slice.mUnitDirections[k].mY, 1e-6);
        EXPECT_FALSE(slice.mSlices[k].blocked);
        EXPECT_EQ(0u, slice.mSlices[k].cost);
        EXPECT_EQ(slice.mUnitDirections[k], slice.mSlices[k].direction);
    }
}

TEST(InverseMotionSlice, FindsTheCellWhoseSectorHoldsADirection) {
    struct Case {
        char const* name;
        Vec2<float> reference;
        Vec2<float> direction;
        int cell;
    };
    float const nan = std::numeric_limits<float>::quiet_NaN();
    Vec2<float> const east(1.0f, 0.0f);
    Vec2<float> const north(0.0f, 1.0f);
    // An index is the counter-clockwise angle from the reference in cells, rounded to the nearest
    // and wrapped at 16: -3 cells becomes 13, and east seen from north, -4 cells, becomes 12.
    // Length plays no part, and the zero and NaN vectors must still give a fixed, valid cell, 4.
    Case const cases[] = {
        {"on the heading", east, east, 0},
        {"on cell 3's centre", east, at(3 * CELL), 3},
        {"on cell 13's centre", east, at(-3 * CELL), 13},
        {"just inside +pi/16", east, at(CELL / 2 - 0.001f), 0},
        {"just outside +pi/16", east, at(CELL / 2 + 0.001f), 1},
        {"just inside -pi/16", east, at(-CELL / 2 + 0.001f), 0},
        {"just outside -pi/16", east, at(-CELL / 2 - 0.001f), 15},
        {"straight behind", east, Vec2<float>(-1.0f, 0.0f), 8},
        {"near +pi", east, at(PI - 0.01f), 8},
        {"near -pi", east, at(-PI + 0.01f), 8},
        {"a longer vector", east, Vec2<float>(0.0f, 5.0f), 4},
        {"the zero vector", east, Vec2<float>(0.0f, 0.0f), 4},
        {"a NaN direction", east, Vec2<float>(nan, 1.0f), 4},
        {"east from a north heading", north, east, 12},
        {"north from a north heading", north, north, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        InverseMotionSlice slice(c.reference);
        EXPECT_EQ(c.cell, slice.getSliceIndex(c.direction));
    }
}

TEST(InverseMotionSlice, AnswersACellForEveryDirection) {
    InverseMotionSlice slice(Vec2<float>(1.0f, 0.0f));
    // All round the circle, and ulp by ulp across the border below cell 0, where the angle
    // plus half a cell can round up to a full turn.
    for (int step = 0; step < 20000; ++step) {
        int cell = slice.getSliceIndex(at(step * (2.0f * PI / 20000.0f)));
        ASSERT_TRUE(cell >= 0 && cell < InverseMotionSlice::NUM_SLICES) << step;
    }
    float angle = -CELL / 2 - 2e-6f;
    for (int step = 0; step < 100; ++step, angle = std::nextafter(angle, 0.0f)) {
        int cell = slice.getSliceIndex(at(angle));
        // This close to the border rounding may pick either neighbour; an index of 16 would lie
        // past the last cell.
        ASSERT_TRUE(cell == 0 || cell == 15) << angle << " gives " << cell;
    }
    float const infinity = std::numeric_limits<float>::infinity();
    EXPECT_EQ(4, slice.getSliceIndex(Vec2<float>(infinity, infinity)));
}

TEST(InverseMotionSlice, RealignHalvesCostsAndUnblocksAtTen) {
    InverseMotionSlice slice(Vec2<float>(1.0f, 0.0f));
    slice.mSlices[2].cost = 7;
    slice.mSlices[3].cost = 1;
    slice.mSlices[5].blocked = true;
    slice.mSlices[5].cost = 3;
    // The heading stays the same, so no cell moves and only the ageing shows: 7 becomes 3 and 1
    // becomes 0 by integer halving, while the blocked cell gets 10 whatever cost it had.
    slice.realign(Vec2<float>(1.0f, 0.0f));
    EXPECT_EQ(3u, slice.mSlices[2].cost);
    EXPECT_EQ(0u, slice.mSlices[3].cost);
    EXPECT_FALSE(slice.mSlices[5].blocked);
    EXPECT_EQ(10u, slice.mSlices[5].cost);
}

TEST(InverseMotionSlice, CellsKeepTheirWorldDirectionWhenTheHeadingTurnsByWholeCells) {
    InverseMotionSlice slice(Vec2<float>(1.0f, 0.0f));
    slice.mSlices[6].cost = 8;  // world angle 3pi/4
    slice.mSlices[1].blocked = true;  // world angle pi/8

    // Indices drop by two as the heading gains two cells: 6 becomes 4 with its cost halved from 8,
    // and 1 becomes -1, which wraps to 15.
    slice.realign(at(2 * CELL));  // two cells counter-clockwise
    EXPECT_EQ(at(2 * CELL), slice.mReference);
    EXPECT_EQ(4u, slice.mSlices[4].cost);
    EXPECT_NEAR(std::cos(6 * CELL), slice.mSlices[4].direction.mX, 1e-6);
    EXPECT_NEAR(std::sin(6 * CELL), slice.mSlices[4].direction.mY, 1e-6);
    EXPECT_EQ(10u, slice.mSlices[15].cost);  // what lay at pi/8 now lies one cell clockwise
    for (int k = 0; k < InverseMotionSlice::NUM_SLICES; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(std::cos((k + 2) * CELL), slice.mSlices[k].direction.mX, 1e-6);
        EXPECT_NEAR(std::sin((k + 2) * CELL), slice.mSlices[k].direction.mY, 1e-6);
        EXPECT_EQ(k == 4 ? 4u : k == 15 ? 10u : 0u, slice.mSlices[k].cost);
    }

    // Going from +2 to -3 cells raises indices by five: 4 becomes 9, and 15 becomes 20, which
    // wraps to 4. The 10 is halved to 5 because the first realign already cleared the blocked
    // flag.
    slice.realign(at(-3 * CELL));  // five cells clockwise
    EXPECT_EQ(2u, slice.mSlices[9].cost);  // 3pi/4 is now nine cells on
    EXPECT_EQ(5u, slice.mSlices[4].cost);  // pi/8 four cells on
}

TEST(InverseMotionSlice, RangesCoverTheCellsOfAnAngleAroundADirection) {
    InverseMotionSlice slice(Vec2<float>(1.0f, 0.0f));
    // A half angle of pi/2 spans four cells to each side of the middle one, nine in all, listed
    // counter-clockwise and wrapping from 15 to 0.
    EXPECT_EQ((std::vector<int>{12, 13, 14, 15, 0, 1, 2, 3, 4}), range(slice, Vec2<float>(1.0f, 0.0f), 1.5707964f));
    EXPECT_EQ((std::vector<int>{7, 8, 9}), range(slice, Vec2<float>(-1.0f, 0.0f), 0.3926991f));
    EXPECT_EQ((std::vector<int>{3}), range(slice, at(3 * CELL), 0.0f));

    // The output is appended to.
    Vector<int> out(VESK::Common::Interface::getGlobalAllocator());
    out.push_back(99);
    slice.getSliceRange(Vec2<float>(-1.0f, 0.0f), out, 0.3926991f);
    EXPECT_EQ((std::vector<int>{99, 7, 8, 9}), std::vector<int>(out.begin(), out.end()));

    // Half angles beyond a turn, or not numbers, still end with cells of the slice.
    float const nan = std::numeric_limits<float>::quiet_NaN();
    for (float halfAngle : {20.0f, -20.0f, 1e30f, nan}) {
        SCOPED_TRACE(halfAngle);
        std::vector<int> cells = range(slice, Vec2<float>(1.0f, 0.0f), halfAngle);
        ASSERT_FALSE(cells.empty());
        // However large the half angle, a range holds no more entries than one full turn.
        EXPECT_LE(cells.size(), 16u);
        for (int cell : cells) {
            EXPECT_TRUE(cell >= 0 && cell < InverseMotionSlice::NUM_SLICES) << cell;
        }
    }
}
