#include <vesk/common/debug/assert.h>
#include <vesk/veskmove2/entityinfo.h>
#include <vesk/veskmove2/entitymanager.h>
#include <vesk/veskmove2/geom/geomdatawhiskersinversedirection.h>
#include <vesk/veskmove2/inversemotionslice.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourinverseavoidblockedland.h>

#include "libraryresources.h"
#include "movebehaviour/behaviourparameters.h"
#include "movebehaviour/sensinghelpers.h"

namespace VESK {
namespace VeskMove2 {

using Common::Math::Vec2;

namespace {

constexpr int AHEAD = 0;
constexpr int BEHIND = 8;

// The sides a close wall lies on, seen along the heading.
constexpr int LEFT = 1;
constexpr int RIGHT = -1;

// The nearest close wall counts as the one a side was closed for at the last cast while the
// two directions lie within about 80 degrees of each other.
constexpr float SAME_WALL_MIN_COSINE = 0.17f;

void block(InverseMotionSlice& slice, int first, int count) {
    for (int i = 0; i < count; ++i) {
        slice.mSlices[(first + i) % InverseMotionSlice::NUM_SLICES].blocked = true;
    }
}

}  // namespace

MoveBehaviourInverseAvoidBlockedLand::MoveBehaviourInverseAvoidBlockedLand()
    : MoveBehaviourInverseWhiskerSensing(MoveBehaviourType::MBT_AVOID_BLOCKED_LAND),
      mSoftRadius(0.0f),
      mHardRadius(0.0f),
      mHeldWall(0.0f, 0.0f),
      mHeldSide(0) {}

MoveBehaviourInverseAvoidBlockedLand::~MoveBehaviourInverseAvoidBlockedLand() = default;

MoveBehaviour* MoveBehaviourInverseAvoidBlockedLand::clone() const {
    MoveBehaviourInverseAvoidBlockedLand* copy = newFromResources<MoveBehaviourInverseAvoidBlockedLand>();
    if (copy != nullptr) {
        copySensingTo(*copy);
    }
    return copy;
}

bool MoveBehaviourInverseAvoidBlockedLand::copyParameters(MoveBehaviour const& other) {
    return takeSensorSize(parametersSource<MoveBehaviourInverseAvoidBlockedLand>(other));
}

bool MoveBehaviourInverseAvoidBlockedLand::rateSlice() {
    if (!castIfDue()) {
        return false;
    }

    InverseMotionSlice& slice = *mEntity->mMotionSlice;
    unsigned int const count = mWhiskers->getCount();
    // Where every whisker stops within the hard radius the body already touches the border
    // all round: a pocket, or a ledge narrower than the body. Closing every way would hold it
    // there for good, so then no cell is closed and each costs by how near its border is:
    // the driving behaviour goes on toward its goal by the way with the most room. A whisker
    // that cannot start (off the mesh) is no such case: there every way stays closed.
    bool closedAllRound = count >= static_cast<unsigned int>(InverseMotionSlice::NUM_SLICES);
    for (unsigned int i = 0; i < count && closedAllRound; ++i) {
        unsigned char const whisker = static_cast<unsigned char>(i);
        float const distance = mWhiskers->isWhiskerHit(whisker) ? *mWhiskers->getWhiskerData(whisker) : mHardRadius;
        closedAllRound = distance >= 0.0f && distance < mHardRadius;
    }
    int nearest = -1;
    float nearestDistance = mHardRadius;
    bool closeOnLeft = false;   // a hit within the hard radius in cells 1 to 7
    bool closeOnRight = false;  // and in cells 9 to 15
    for (unsigned int i = 0; i < count; ++i) {
        unsigned char const whisker = static_cast<unsigned char>(i);
        if (!mWhiskers->isWhiskerHit(whisker)) {
            continue;
        }
        float const distance = *mWhiskers->getWhiskerData(whisker);
        mHit = true;
        if (closedAllRound) {
            addObstacleCost(slice.mSlices[i], distance, mSensorSize);
            continue;
        }
        if (distance < nearestDistance) {
            nearest = static_cast<int>(i);
            nearestDistance = distance;
        }
        if (distance < mHardRadius) {
            slice.mSlices[i].blocked = true;
            closeOnLeft = closeOnLeft || (i > AHEAD && i < BEHIND);
            closeOnRight = closeOnRight || i > BEHIND;
        } else if (distance < mSoftRadius) {
            addObstacleCost(slice.mSlices[i], distance, mSensorSize);
        }
    }
    // A wall close by on one side closes that whole side, the cells ahead and behind included.
    // Not where walls come that close on both sides: in a passage narrower than the entity
    // that would close every way, along the passage too, and the entity would stand there
    // for good; the close cells themselves stay closed.
    if (nearest == -1 || (closeOnLeft && closeOnRight)) {
        mHeldWall = Vec2<float>(0.0f, 0.0f);
        return mHit;
    }
    // The side is judged from the heading, and the heading is what the closing turns. Where
    // the wall lies across the way the entity wants to go (the end of a sliver of a hole
    // beside its path), the far end of the open side can lie nearer that way round than the
    // near end: it turns the entity right round, the wall comes to lie on its other side,
    // that side closes, and the next sub-step turns it back; it swings to and fro on the spot
    // for good. So once a side is closed for a wall, the entity goes on round that wall the
    // same way while it stays this close: the half turn from the wall's own direction on
    // round, counter-clockwise for a wall kept on the left, is closed instead of the side,
    // every way that would pass the wall on its other side. The way ahead stays open once
    // the wall lies abeam or behind.
    Vec2<float> const wall = slice.mSlices[nearest].direction;
    if (mHeldWall.dot(wall) > SAME_WALL_MIN_COSINE) {
        block(slice, mHeldSide == LEFT ? nearest : nearest + InverseMotionSlice::NUM_SLICES - BEHIND, BEHIND + 1);
        mHeldWall = wall;
        return mHit;
    }
    if (nearest == AHEAD || nearest == BEHIND) {
        mHeldWall = Vec2<float>(0.0f, 0.0f);
        return mHit;
    }
    mHeldSide = nearest < BEHIND ? LEFT : RIGHT;
    block(slice, mHeldSide == LEFT ? AHEAD : BEHIND, BEHIND + 1);
    mHeldWall = wall;
    return mHit;
}

MoveStatus MoveBehaviourInverseAvoidBlockedLand::computeDirection(Vec2<float>&, float&, InverseMotionSlice*) {
    VESK_ASSERT_COND(false, "false", "MoveBehaviourInverseAvoidBlockedLand is no driving behaviour!");
    return MOVE_STATUS_DONE;
}

void MoveBehaviourInverseAvoidBlockedLand::sense() {
    mHardRadius = hardRadiusOf(*mEntity);
    mSoftRadius = softRadiusOf(*mEntity);
    mHeldWall = Vec2<float>(0.0f, 0.0f);
    mHeldSide = 0;
    rebuildWhiskers(mSensorSize);
}

}  // namespace VeskMove2
}  // namespace VESK
