/*
 * Divides the plane around a reference heading into NUM_SLICES equal cells, each with a cost, a
 * blocked flag and a direction. A query measures a direction's angle from the heading and maps it
 * to one cell or to a run of neighbouring cells. realign turns the ring to a new heading and moves
 * the costs along, so they stay with roughly the same directions in the plane.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/math/angle.h>
#include <vesk/veskmove2/inversemotionslice.h>
#include <vesk/veskmove2/upaxis.h>

#include <algorithm>
#include <cmath>

namespace VESK {
namespace VeskMove2 {

using Common::Math::Vec2;

using Common::Math::TWO_PI;
using Common::Math::wrapAngle;

namespace {

/// `vector` turned by the angle whose cosine and sine `rotation` holds.
Vec2<float> rotated(Vec2<float> const& vector, Vec2<float> const& rotation) {
    return Vec2<float>(vector.mX * rotation.mX - vector.mY * rotation.mY,
                       vector.mX * rotation.mY + vector.mY * rotation.mX);
}

}  // namespace

InverseMotionSlice::InverseMotionSlice(Vec2<float> const& heading) : mReference(heading), mSliceAngle(SLICE_ANGLE) {
    Vec2<float> const step(std::cos(SLICE_ANGLE), std::sin(SLICE_ANGLE));
    mUnitDirections[0] = Vec2<float>(1.0f, 0.0f);
    for (int k = 1; k < NUM_SLICES; ++k) {
        mUnitDirections[k] = rotated(mUnitDirections[k - 1], step);
    }
    realign(heading);
}

InverseMotionSlice::~InverseMotionSlice() = default;

float InverseMotionSlice::angleFromReference(Vec2<float> const& direction) const {
    return getPlaneAngle(Vec2<float>(mReference.dot(direction), mReference.cross(direction)));
}

// Callers add half a cell first, which centres cell 0 on the reference. With cells 30 degrees
// wide, -10 and +10 become 5 and 25, both in cell 0, while 20 becomes 35 and falls in cell 1.
int InverseMotionSlice::cellOf(float angle) const {
    angle = wrapAngle(angle);
    if (!(angle >= 0.0f)) {
        return 0;  // NaN, from a NaN half angle
    }
    // An angle that rounds up to 2π lies in the last cell's upper half, which is cell 0.
    return static_cast<int>(angle / mSliceAngle) % NUM_SLICES;
}

int InverseMotionSlice::getSliceIndex(Vec2<float> const& direction) const {
    return cellOf(angleFromReference(direction) + mSliceAngle * 0.5f);
}

void InverseMotionSlice::realign(Vec2<float> const& heading) {
    // Measured against the old reference, so it must run before mReference changes. With k = 2,
    // new cell 0 takes its cost from old cell 2.
    int const k = getSliceIndex(heading);
    MotionSliceCell old[NUM_SLICES];
    std::copy(mSlices, mSlices + NUM_SLICES, old);
    mReference = heading;
    for (int c = 0; c < NUM_SLICES; ++c) {
        int const source = (c + k) % NUM_SLICES;
        VESK_ASSERT_COND(source >= 0 && source < NUM_SLICES, "tmpIndex >= 0 && tmpIndex<(int32)mSlices.size()",
                         "Slice index out of range");
        MotionSliceCell& cell = mSlices[c];
        cell.blocked = false;
        // A blocked flag turns into a high cost here, and other costs halve at every realign.
        cell.cost = old[source].blocked ? BLOCKED_COST : old[source].cost / 2;
        cell.direction = rotated(mReference, mUnitDirections[c]);
    }
}

void InverseMotionSlice::getSliceRange(Vec2<float> const& direction, Common::Container::Vector<int>& out,
                                       float halfAngle) const {
    float const angle = angleFromReference(direction);
    float const halfCell = mSliceAngle * 0.5f;
    int const first = cellOf(halfCell + angle - halfAngle);
    int const last = cellOf(halfCell + angle + halfAngle);
    // Stepping modulo NUM_SLICES lets the run wrap: from the last cell to cell 1 it yields the
    // last cell, 0 and 1.
    for (int cell = first; cell != last; cell = (cell + 1) % NUM_SLICES) {
        out.push_back(cell);
    }
    out.push_back(last);
}

}  // namespace VeskMove2
}  // namespace VESK
