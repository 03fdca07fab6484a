/*
 * Holds the fan of whisker rays that derived behaviours use to feel for obstacles, and decides
 * when it is worth casting them again. init and takeSensorSize call sense(), rebuildWhiskers
 * creates the fan, and castIfDue moves it to the entity and traces it. mHit and
 * mLastSensingPosition carry the outcome of one cast to the next decision, which saves casts while
 * the way is clear.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/parser/xml/xmlnodeelements.h>
#include <vesk/veskmove2/entityinfo.h>
#include <vesk/veskmove2/entitymanager.h>
#include <vesk/veskmove2/geom/geomdatawhiskersinversedirection.h>
#include <vesk/veskmove2/geom/geomwhiskersinversedirection.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourinversewhiskersensing.h>
#include <vesk/veskmove2/movement.h>
#include <vesk/veskmove2/upaxis.h>

#include <cfloat>

#include "libraryresources.h"

namespace VESK {
namespace VeskMove2 {

using Common::Math::Vec3;

namespace {

// The share of the whisker length an entity moves, after a cast that hit nothing, before
// it casts again, squared (0.9²).
constexpr float RECAST_DISTANCE_SQUARED = 0.81f;

}  // namespace

// Starting with mHit set makes the first castIfDue cast without a distance check.
MoveBehaviourInverseWhiskerSensing::MoveBehaviourInverseWhiskerSensing(MoveBehaviourType::MoveBehaviourType type)
    : MoveBehaviourInverse(type),
      mWhiskers(nullptr),
      mSensorSize(-1.0f),
      mLastSensingPosition(FLT_MAX, FLT_MAX, FLT_MAX),
      mHit(true),
      mEntityManager(mMovement == nullptr ? nullptr : mMovement->getEntityManager()) {}

MoveBehaviourInverseWhiskerSensing::~MoveBehaviourInverseWhiskerSensing() { release(); }

// The whiskers are owned here. Resetting the pointer makes a second call harmless, as happens when
// the destructor follows an explicit release.
void MoveBehaviourInverseWhiskerSensing::release() {
    delete mWhiskers;
    mWhiskers = nullptr;
}

bool MoveBehaviourInverseWhiskerSensing::initFromXML(Common::Parser::XML::XMLNodeElements* parameters) {
    MoveBehaviour::initFromXML(parameters);
    if (parameters != nullptr) {
        parameters->getNextFloat32(mSensorSize, "wall_dist");
    }
    return true;
}

void MoveBehaviourInverseWhiskerSensing::init(MoveCommand const& command) {
    MoveBehaviour::init(command);
    // Fetched again because the constructor stores null when there is no movement yet. sense()
    // comes last, once manager and size are set.
    mEntityManager = mMovement->getEntityManager();
    VESK_ASSERT_COND(mSensorSize >= 0.0f, "mSensorSize>= .0f",
                     "sensor size not set. Please do that in the configuration file");
    sense();
}

bool MoveBehaviourInverseWhiskerSensing::takeSensorSize(MoveBehaviourInverseWhiskerSensing const* source) {
    if (source == nullptr) {
        return false;
    }
    mSensorSize = source->mSensorSize;
    // Without an entity there is nothing to sense for yet; init calls sense() later with the new
    // size.
    if (mEntity != nullptr) {
        sense();
    }
    return true;
}

void MoveBehaviourInverseWhiskerSensing::rebuildWhiskers(float length) {
    // The old fan is deleted first, or it would leak. The centre passed below has no lasting
    // effect, as castIfDue sets it before each trace.
    release();
    mWhiskers = newFromResources<GeomDataWhiskersInverseDirection<float>>(Vec3<float>(), length, mEntity->mMotionSlice,
                                                                          getMovementUpAxis());
}

bool MoveBehaviourInverseWhiskerSensing::castIfDue() {
    if (mWhiskers == nullptr) {
        return false;
    }
    Vec3<float> const position = mEntityManager->getEntityGroundPosition(mEntity->mEntityID);
    // After a cast without a hit, the next one waits until the entity has moved 0.9 of the sensor
    // size: with size 10, squared distances below 0.81 * 100 = 81 are skipped, that is, moves
    // under 9. After a hit it casts on each call.
    if (!mHit &&
        (position - mLastSensingPosition).lengthSquared() < RECAST_DISTANCE_SQUARED * mSensorSize * mSensorSize) {
        return false;
    }
    // Cleared before the trace, so that a hit recorded during it is not wiped out.
    mHit = false;
    mLastSensingPosition = position;
    mWhiskers->clear();
    GeomWhiskersInverseDirection* fan = static_cast<GeomWhiskersInverseDirection*>(mWhiskers->getGeom());
    fan->setCenter(position);
    fan->update();  // the slice was turned to this sub-step's heading
    mEntityManager->traceWhiskers(mEntity->mEntityID, mWhiskers);
    return true;
}

void MoveBehaviourInverseWhiskerSensing::copySensingTo(MoveBehaviourInverseWhiskerSensing& target) const {
    copyBaseTo(target);
    // The whisker pointer is not copied, since both objects would then delete the same fan.
    target.mSensorSize = mSensorSize;
}

}  // namespace VeskMove2
}  // namespace VESK
