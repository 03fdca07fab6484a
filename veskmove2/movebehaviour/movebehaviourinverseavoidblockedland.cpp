#include <vesk/common/debug/assert.h>
#include <vesk/common/parser/xml/xmlnodeelements.h>
#include <vesk/veskmove2/entityinfo.h>
#include <vesk/veskmove2/entitymanager.h>
#include <vesk/veskmove2/geom/geomdatawhiskersinversedirection.h>
#include <vesk/veskmove2/inversemotionslice.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourinverseavoidblockedland.h>
#include <vesk/veskmove2/movement.h>

#include <cfloat>

#include "libraryresources.h"
#include "movebehaviour/behaviourparameters.h"
#include "movebehaviour/sensinghelpers.h"

namespace VESK {
namespace VeskMove2 {

using Common::Math::Vec2;
using Common::Math::Vec3;

namespace {

constexpr int AHEAD = 0;
constexpr int BEHIND = 8;

void block(InverseMotionSlice& slice, int first, int count) {
    for (int i = 0; i < count; ++i) {
        slice.mSlices[(first + i) % InverseMotionSlice::NUM_SLICES].blocked = true;
    }
}

}  // namespace

MoveBehaviourInverseAvoidBlockedLand::MoveBehaviourInverseAvoidBlockedLand()
    : MoveBehaviourInverse(MoveBehaviourType::MBT_AVOID_BLOCKED_LAND),
      mWhiskers(nullptr),
      mSensorSize(-1.0f),
      mLastSensingPosition(FLT_MAX, FLT_MAX, FLT_MAX),
      mHit(true),
      mEntityManager(mMovement == nullptr ? nullptr : mMovement->getEntityManager()),
      mSoftRadius(0.0f),
      mHardRadius(0.0f) {}

MoveBehaviourInverseAvoidBlockedLand::~MoveBehaviourInverseAvoidBlockedLand() { release(); }

void MoveBehaviourInverseAvoidBlockedLand::init(MoveCommand const& command) {
    MoveBehaviour::init(command);
    mEntityManager = mMovement->getEntityManager();
    checkSensorSize(mSensorSize);
    sense();
}

void MoveBehaviourInverseAvoidBlockedLand::release() {
    delete mWhiskers;
    mWhiskers = nullptr;
}

MoveBehaviour* MoveBehaviourInverseAvoidBlockedLand::clone() const {
    MoveBehaviourInverseAvoidBlockedLand* copy = newFromResources<MoveBehaviourInverseAvoidBlockedLand>();
    if (copy != nullptr) {
        copyBaseTo(*copy);
        copy->mSensorSize = mSensorSize;
    }
    return copy;
}

bool MoveBehaviourInverseAvoidBlockedLand::initFromXML(Common::Parser::XML::XMLNodeElements* parameters) {
    MoveBehaviour::initFromXML(parameters);
    if (parameters != nullptr) {
        parameters->getNextFloat32(mSensorSize, "wall_dist");
    }
    return true;
}

bool MoveBehaviourInverseAvoidBlockedLand::copyParameters(MoveBehaviour const& other) {
    MoveBehaviourInverseAvoidBlockedLand const* source = parametersSource<MoveBehaviourInverseAvoidBlockedLand>(other);
    if (source == nullptr) {
        return false;
    }
    mSensorSize = source->mSensorSize;
    if (mEntity != nullptr) {
        sense();
    }
    return true;
}

bool MoveBehaviourInverseAvoidBlockedLand::rateSlice() {
    if (mWhiskers == nullptr) {
        return false;
    }
    Vec3<float> const position = mEntityManager->getEntityGroundPosition(mEntity->mEntityID);
    if (!castIsDue(mHit, position, mLastSensingPosition, mSensorSize)) {
        return false;
    }
    castSliceWhiskers(*mEntityManager, *mEntity, *mWhiskers, position);
    mHit = false;
    mLastSensingPosition = position;

    InverseMotionSlice& slice = *mEntity->mMotionSlice;
    int nearest = -1;
    float nearestDistance = mHardRadius;
    for (unsigned int i = 0; i < mWhiskers->getCount(); ++i) {
        unsigned char const whisker = static_cast<unsigned char>(i);
        if (!mWhiskers->isWhiskerHit(whisker)) {
            continue;
        }
        float const distance = *mWhiskers->getWhiskerData(whisker);
        mHit = true;
        if (distance < nearestDistance) {
            nearest = static_cast<int>(i);
            nearestDistance = distance;
        }
        if (distance < mHardRadius) {
            slice.mSlices[i].blocked = true;
        } else if (distance < mSoftRadius) {
            addObstacleCost(slice.mSlices[i], distance, mSensorSize);
        }
    }
    // A wall close by on one side closes that whole side, the cells ahead and behind included.
    if (nearest != -1 && nearest != AHEAD && nearest != BEHIND) {
        if (nearest < BEHIND) {
            block(slice, AHEAD, 9);
        } else {
            block(slice, BEHIND, 9);
        }
    }
    return mHit;
}

MoveStatus MoveBehaviourInverseAvoidBlockedLand::computeDirection(Vec2<float>&, float&, InverseMotionSlice*) {
    VESK_ASSERT_COND(false, "false", "MoveBehaviourInverseAvoidBlockedLand is no driving behaviour!");
    return MOVE_STATUS_DONE;
}

void MoveBehaviourInverseAvoidBlockedLand::sense() {
    mHardRadius = hardRadiusOf(*mEntity);
    mSoftRadius = softRadiusOf(*mEntity);
    release();
    mWhiskers = newSliceWhiskers(*mEntity, mSensorSize);
}

}  // namespace VeskMove2
}  // namespace VESK
