/*
 * Steers an entity away from registered entities of one type that come within a set distance and
 * have a clear line to it. nearestThreat() does the sensing for both rateSlice(), which makes the
 * cells toward each threat found costlier, and computeDirection(), which heads straight away from
 * the nearest one. Type and distance come from an EVADE command if there is one, else from the
 * configured values. The sensor circle is built from that distance, so a new distance needs
 * rebuildSensor() before it takes effect.
 */
#include <vesk/common/parser/xml/xmlnodeelements.h>
#include <vesk/veskmove2/callback.h>
#include <vesk/veskmove2/entityinfo.h>
#include <vesk/veskmove2/entitymanager.h>
#include <vesk/veskmove2/gameinterface.h>
#include <vesk/veskmove2/geom/geom.h>
#include <vesk/veskmove2/geom/geomdatacircle.h>
#include <vesk/veskmove2/inversemotionslice.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourinverseevadetype.h>
#include <vesk/veskmove2/movecommandevade.h>
#include <vesk/veskmove2/movement.h>
#include <vesk/veskmove2/typeinfo.h>
#include <vesk/veskmove2/upaxis.h>

#include <cfloat>

#include "libraryresources.h"
#include "movebehaviour/behaviourparameters.h"
#include "movebehaviour/steeringhelpers.h"

namespace VESK {
namespace VeskMove2 {

using Common::Math::Vec2;
using Common::Math::Vec3;

// Distance and type start at -1, which stands for unset. The sensor stays null until init(),
// copyParameters() or a clone builds it, and both rateSlice() and computeDirection() check for
// that before they sense.
MoveBehaviourInverseEvadeType::MoveBehaviourInverseEvadeType()
    : MoveBehaviourInverse(MoveBehaviourType::MBT_EVADE_TYPE),
      mEvadeDistance(-1.0f),
      mEvadeType(-1),
      mSensor(nullptr),
      mSendOnlyReport(false),
      mConfiguredDistance(-1.0f),
      mConfiguredType(-1),
      mFromCommand(false),
      mLastEvadedID(-1),
      mThreats(getAllocatorOrTemp()),
      mRange(getAllocatorOrTemp()) {
    mRange.reserve(InverseMotionSlice::NUM_SLICES);
}

MoveBehaviourInverseEvadeType::~MoveBehaviourInverseEvadeType() { release(); }

// For an EVADE command the generic fields carry other meanings: mEps is the distance to keep and
// mTargetID is a type ID, not an entity ID. With another command the configured pair is copied in
// afresh, so nothing of an earlier EVADE command lingers.
void MoveBehaviourInverseEvadeType::init(MoveCommand const& command) {
    MoveBehaviour::init(command);
    mFromCommand = command.mType == MoveCommand::EVADE;
    if (mFromCommand) {
        MoveCommandEvade const& evade = static_cast<MoveCommandEvade const&>(command);
        mEvadeDistance = evade.mEps;
        mEvadeType = evade.mTargetID;
    } else {
        mEvadeDistance = mConfiguredDistance;
        mEvadeType = mConfiguredType;
    }
    rebuildSensor();
}

// The sensor is owned here. Setting it to null lets release() run again, as it does from
// rebuildSensor() and then the destructor, without a double delete.
void MoveBehaviourInverseEvadeType::release() {
    delete mSensor;
    mSensor = nullptr;
}

MoveBehaviour* MoveBehaviourInverseEvadeType::clone() const {
    MoveBehaviourInverseEvadeType* copy = newFromResources<MoveBehaviourInverseEvadeType>();
    if (copy != nullptr) {
        copyBaseTo(*copy);
        copy->mEvadeDistance = mEvadeDistance;
        copy->mEvadeType = mEvadeType;
        copy->mSendOnlyReport = mSendOnlyReport;
        copy->mConfiguredDistance = mConfiguredDistance;
        copy->mConfiguredType = mConfiguredType;
        copy->mFromCommand = mFromCommand;
        copy->mLastEvadedID = mLastEvadedID;
        // The copy gets a sensor of its own, since both destructors delete theirs. It has to come
        // after mEvadeDistance is copied, which sets the radius.
        if (mSensor != nullptr) {
            copy->rebuildSensor();
        }
    }
    return copy;
}

bool MoveBehaviourInverseEvadeType::initFromXML(Common::Parser::XML::XMLNodeElements* parameters) {
    MoveBehaviour::initFromXML(parameters);
    if (parameters != nullptr) {
        parameters->getNextFloat32(mConfiguredDistance, "evade_dist");
        parameters->getNextInt32(mConfiguredType, "evade_type");
        parameters->getNextBool(mSendOnlyReport, "send_only_report");
    }
    return true;
}

bool MoveBehaviourInverseEvadeType::copyParameters(MoveBehaviour const& other) {
    MoveBehaviourInverseEvadeType const* source = parametersSource<MoveBehaviourInverseEvadeType>(other);
    if (source == nullptr) {
        return false;
    }
    mConfiguredDistance = source->mConfiguredDistance;
    mConfiguredType = source->mConfiguredType;
    mSendOnlyReport = source->mSendOnlyReport;
    // Values given by a running EVADE command outrank parameters and stay. The configured pair
    // above is replaced all the same and takes over at the next init() with another kind of
    // command.
    if (!mFromCommand) {
        mEvadeDistance = source->mEvadeDistance;
        mEvadeType = source->mEvadeType;
    }
    rebuildSensor();
    return true;
}

bool MoveBehaviourInverseEvadeType::rateSlice() {
    if (mSensor == nullptr) {
        return false;
    }
    Vec3<float> position;
    Vec2<float> heading;
    mMovement->getEntityManager()->getEntityPositionAndDirection(mEntity->mEntityID, position, heading);
    int const nearest = nearestThreat(position);
    if (nearest == -1) {
        return false;
    }
    // Stored before returning, because createReport() names this entity.
    mLastEvadedID = nearest;
    if (!mSendOnlyReport) {
        InverseMotionSlice& slice = *mEntity->mMotionSlice;
        // Costs add up: a cell that lies toward two threats gets EVADE_COST twice, so the entity
        // prefers ways that face fewer of them. With mSendOnlyReport set, the slice is left alone
        // and just the return value tells of the threat.
        for (Vec3<float> const& threat : mThreats) {
            Vec2<float> toward = horizontalDifference(*mMovement, threat, position);
            toward.normalize();
            mRange.clear();
            slice.getSliceRange(toward, mRange, THREAT_HALF_ANGLE);
            for (int cell : mRange) {
                slice.mSlices[cell].cost += EVADE_COST;
            }
        }
    }
    return true;
}

MoveStatus MoveBehaviourInverseEvadeType::computeDirection(Vec2<float>& velocity, float& rotation,
                                                           InverseMotionSlice* slice) {
    EntityManager& entities = *mMovement->getEntityManager();
    Vec3<float> const position = entities.getEntityGroundPosition(mEntity->mEntityID);
    // nearestThreat() uses the sensor without checking it, hence the test here. Without a threat
    // the velocity is zero and rotation keeps the caller's value.
    int const nearest = mSensor == nullptr ? -1 : nearestThreat(position);
    if (nearest == -1) {
        velocity = Vec2<float>(0.0f, 0.0f);
        return MOVE_STATUS_CONTINUE;
    }
    // Own position minus threat, so the vector points away. The angle is taken after
    // getDirection(), which may turn the velocity to suit the slice.
    velocity = horizontalDifference(*mMovement, position, entities.getEntityGroundPosition(nearest));
    velocity.normalize();
    getDirection(velocity, slice, mEntity);
    mLastEvadedID = nearest;
    rotation = getPlaneAngle(velocity);
    return MOVE_STATUS_CONTINUE;
}

MoveReport* MoveBehaviourInverseEvadeType::createReport(Vec2<float> const& vec) {
    return createIDReport(vec, mLastEvadedID);
}

// Refills mThreats with the ground positions of those to evade and returns the ID of the nearest,
// or -1 if there is none. Each call moves the circle to the given position and drops the previous
// hits first, so results never carry over between calls.
int MoveBehaviourInverseEvadeType::nearestThreat(Vec3<float> const& position) {
    EntityManager& entities = *mMovement->getEntityManager();
    Geom* circle = mSensor->getGeom();
    circle->setCenter(position);
    circle->setDirection(liftToUpAxis(mEntity->mVelocity, mMovement->getMainUpAxis(), 0.0f));
    mSensor->clear();
    mEntity->mGameInterface->getCallback()->getEntitiesInGeom(mSensor);

    mThreats.clear();
    // An unset (negative) distance reaches nobody; its square would.
    float const reach = mEvadeDistance < 0.0f ? -1.0f : mEvadeDistance * mEvadeDistance;
    float best = FLT_MAX;
    int nearest = -1;
    for (unsigned int i = 0; i < mSensor->getCount(); ++i) {
        int const otherID = *mSensor->getData(i);
        EntityInfo const* other = entities.getEntity(otherID);
        // Only registered entities can be evaded: the host may sense others.
        if (other == nullptr || other == mEntity || other->mIsLeader) {
            continue;
        }
        // The type info decides where it is present; the entity's own mTypeID is the fallback.
        int const typeID = other->mTypeInfo != nullptr ? other->mTypeInfo->mTypeID : other->mTypeID;
        if (typeID != mEvadeType) {
            continue;
        }
        Vec3<float> const threat = entities.getEntityGroundPosition(otherID);
        float const distanceSquared = (threat - position).lengthSquared();
        // Both sides are squared, which saves a root: a distance of 5 gives a reach of 25, and a
        // threat 4 away passes with 16. The line test comes second, so it is spared for those out
        // of reach. Of two equally near, the first sensed stays the nearest.
        if (distanceSquared <= reach && lineIsClear(entities, *mEntity, position, threat)) {
            mThreats.push_back(threat);
            if (distanceSquared < best) {
                best = distanceSquared;
                nearest = otherID;
            }
        }
    }
    return nearest;
}

// The centre given here is a placeholder, as nearestThreat() sets the real one before sensing.
void MoveBehaviourInverseEvadeType::rebuildSensor() {
    release();
    mSensor = newFromResources<GeomDataCircle<int>>(Vec3<float>(), mEvadeDistance, getMovementUpAxis());
}

}  // namespace VeskMove2
}  // namespace VESK
