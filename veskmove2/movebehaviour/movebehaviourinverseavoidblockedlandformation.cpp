/*
 * Keeps a formation's leader clear of walls by adding cost to the slice cells around each whisker
 * that hits within the formation's radius. It blocks no cell, so a narrow passage stays open to
 * the driving behaviour. sense sizes the whiskers; rateSlice follows changes of the radius, casts
 * and rates, with penalise spreading the cost. Walls close on two opposite sides count as
 * compression, which can be reported.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/parser/xml/xmlnodeelements.h>
#include <vesk/veskmove2/callback.h>
#include <vesk/veskmove2/entitymanager.h>
#include <vesk/veskmove2/gameinterface.h>
#include <vesk/veskmove2/geom/geomdatawhiskersinversedirection.h>
#include <vesk/veskmove2/geom/geomwhiskersinversedirection.h>
#include <vesk/veskmove2/inversemotionslice.h>
#include <vesk/veskmove2/leaderinfo.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourinverseavoidblockedlandformation.h>
#include <vesk/veskmove2/movement.h>
#include <vesk/veskmove2/movereport.h>

#include "libraryresources.h"
#include "movebehaviour/behaviourparameters.h"

namespace VESK {
namespace VeskMove2 {

using Common::Math::Vec2;

MoveBehaviourInverseAvoidBlockedLandFormation::MoveBehaviourInverseAvoidBlockedLandFormation()
    : MoveBehaviourInverseWhiskerSensing(MoveBehaviourType::MBT_AVOID_BLOCKED_LAND_FORMATION),
      mFormationRadius(0.0f),
      mCompressionReportWanted(false) {}

MoveBehaviourInverseAvoidBlockedLandFormation::~MoveBehaviourInverseAvoidBlockedLandFormation() = default;

MoveBehaviour* MoveBehaviourInverseAvoidBlockedLandFormation::clone() const {
    MoveBehaviourInverseAvoidBlockedLandFormation* copy =
        newFromResources<MoveBehaviourInverseAvoidBlockedLandFormation>();
    // mFormationRadius is not copied: the copy starts at 0 and takes the leader's radius in sense
    // or rateSlice.
    if (copy != nullptr) {
        copySensingTo(*copy);
        copy->mCompressionReportWanted = mCompressionReportWanted;
    }
    return copy;
}

bool MoveBehaviourInverseAvoidBlockedLandFormation::initFromXML(Common::Parser::XML::XMLNodeElements* parameters) {
    MoveBehaviourInverseWhiskerSensing::initFromXML(parameters);
    if (parameters != nullptr) {
        parameters->getNextBool(mCompressionReportWanted, "compression_report_wanted");
    }
    return true;
}

bool MoveBehaviourInverseAvoidBlockedLandFormation::copyParameters(MoveBehaviour const& other) {
    return takeSensorSize(parametersSource<MoveBehaviourInverseAvoidBlockedLandFormation>(other));
}

bool MoveBehaviourInverseAvoidBlockedLandFormation::rateSlice() {
    if (mWhiskers == nullptr) {
        return false;
    }
    float const radius = leaderRadius();
    // The radius can change between ratings, so the whiskers are resized before the cast, which
    // would otherwise use the old length. With radius 3 and sensor size 2 they reach 5, and only
    // hits nearer than 3 add cost.
    if (radius != mFormationRadius) {
        mFormationRadius = radius;
        static_cast<GeomWhiskersInverseDirection*>(mWhiskers->getGeom())->setLength(mFormationRadius + mSensorSize);
        mHit = true;
    }
    if (!castIfDue()) {
        return false;
    }

    InverseMotionSlice& slice = *mEntity->mMotionSlice;
    int const cells = static_cast<int>(mWhiskers->getCount());
    // Whether the wall a whisker hit lies within the formation's radius.
    auto closeHit = [&](int whisker) {
        unsigned char const id = static_cast<unsigned char>(whisker);
        return mWhiskers->isWhiskerHit(id) && *mWhiskers->getWhiskerData(id) < mFormationRadius;
    };
    bool compressed = false;
    for (int i = 0; i < cells; ++i) {
        if (!mWhiskers->isWhiskerHit(static_cast<unsigned char>(i))) {
            continue;
        }
        // A hit between the radius and the whisker's end counts for the result but adds no cost.
        mHit = true;
        if (!closeHit(i)) {
            continue;
        }
        penalise(slice, i);
        // With 16 slices, cell 2 faces cell 10. When both are close, each is visited in turn and
        // penalises the other too, so both get the penalty twice.
        int const opposite = (i + InverseMotionSlice::NUM_SLICES / 2) % InverseMotionSlice::NUM_SLICES;
        if (closeHit(opposite)) {
            penalise(slice, opposite);
            compressed = true;
        }
    }
    if (compressed && mCompressionReportWanted) {
        // The report lives on the stack, so the callback must not keep the pointer. It is sent on
        // each rating that finds compression, not just the first.
        MoveReport report(mEntity->mEntityID, MoveBehaviourType::MBT_AVOID_BLOCKED_LAND_FORMATION,
                          MoveReport::REPORT_PLAIN);
        mEntity->mGameInterface->getCallback()->sendReport(&report);
    }
    return mHit;
}

MoveStatus MoveBehaviourInverseAvoidBlockedLandFormation::computeDirection(Vec2<float>&, float&, InverseMotionSlice*) {
    VESK_ASSERT_COND(false, "false", "MoveBehaviourInverseAvoidBlockedLandFormation is no driving behaviour!");
    return MOVE_STATUS_DONE;
}

// The cast relies on mIsLeader being set only for LeaderInfo objects. Another entity has radius 0,
// so a wall at any distance from 0 up costs nothing.
float MoveBehaviourInverseAvoidBlockedLandFormation::leaderRadius() const {
    return mEntity->mIsLeader ? static_cast<LeaderInfo const*>(mEntity)->mFormationRadius : 0.0f;
}

void MoveBehaviourInverseAvoidBlockedLandFormation::sense() {
    mFormationRadius = leaderRadius();
    rebuildWhiskers(mFormationRadius + mSensorSize);
}

// At step 0 both lines address the hit cell, which therefore gets PENALTY twice. Adding NUM_SLICES
// before the modulo keeps the index from going negative: with 16 slices, whisker 0 at step 1 gives
// cells 1 and 15.
void MoveBehaviourInverseAvoidBlockedLandFormation::penalise(InverseMotionSlice& slice, int whisker) {
    for (int i = 0; i <= PENALISED_NEIGHBOURS; ++i) {
        slice.mSlices[(whisker + i) % InverseMotionSlice::NUM_SLICES].cost += PENALTY;
        slice.mSlices[(whisker - i + InverseMotionSlice::NUM_SLICES) % InverseMotionSlice::NUM_SLICES].cost += PENALTY;
    }
}

}  // namespace VeskMove2
}  // namespace VESK
