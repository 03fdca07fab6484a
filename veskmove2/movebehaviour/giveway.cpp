#include <vesk/veskmove2/entityinfo.h>
#include <vesk/veskmove2/inversemotionslice.h>
#include <vesk/veskmove2/typeinfo.h>

#include "movebehaviour/giveway.h"

namespace VESK {
namespace VeskMove2 {

using Common::Math::Vec2;

namespace {

// A cell whose direction has less than this part toward the other leads across the line or
// away, which gives way.
constexpr float ACROSS = 0.2f;

int priorityOf(EntityInfo const& entity) { return entity.mTypeInfo != nullptr ? entity.mTypeInfo->mPriority : 0; }

}  // namespace

bool givesWayTo(EntityInfo const& self, EntityInfo const& other) {
    int const own = priorityOf(self);
    int const theirs = priorityOf(other);
    if (own != theirs) {
        return own < theirs;
    }
    // Whole turns waited, not the difference of the times: compared within a margin, three
    // could each outrank the next and the last the first, and none would go.
    int const ownTurns = static_cast<int>(self.mGivenWaySeconds / TURN_SECONDS);
    int const theirTurns = static_cast<int>(other.mGivenWaySeconds / TURN_SECONDS);
    return ownTurns != theirTurns ? ownTurns < theirTurns : self.mEntityID > other.mEntityID;
}

bool meetHeadOn(Vec2<float> const& toward, Vec2<float> const& ownVelocity, Vec2<float> const& otherVelocity) {
    float const own = ownVelocity.length();
    float const theirs = otherVelocity.length();
    if (own <= 0.0f || theirs <= 0.0f) {
        return false;
    }
    return ownVelocity.dot(toward) >= HEADING_COSINE * own && -otherVelocity.dot(toward) >= HEADING_COSINE * theirs;
}

bool comesAt(Vec2<float> const& toward, Vec2<float> const& otherVelocity) {
    float const theirs = otherVelocity.length();
    return theirs > 0.0f && -otherVelocity.dot(toward) >= HEADING_COSINE * theirs;
}

bool stillComing(Vec2<float> const& toward, Vec2<float> const& otherVelocity) { return otherVelocity.dot(toward) < 0.0f; }

void rateGivingWay(InverseMotionSlice& slice, Vec2<float> const& toward, uint32_t cost) {
    for (MotionSliceCell& cell : slice.mSlices) {
        if (cell.direction.dot(toward) > ACROSS) {
            cell.cost += cost;
        }
    }
}

}  // namespace VeskMove2
}  // namespace VESK
