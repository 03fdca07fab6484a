#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/common/parser/xml/xmlnodeelements.h>
#include <vesk/veskmove2/callback.h>
#include <vesk/veskmove2/entityinfo.h>
#include <vesk/veskmove2/entitymanager.h>
#include <vesk/veskmove2/gameinterface.h>
#include <vesk/veskmove2/geom/geom.h>
#include <vesk/veskmove2/geom/geomdatacircle.h>
#include <vesk/veskmove2/inversemotionslice.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourinverseavoidentity.h>
#include <vesk/veskmove2/movecommand.h>
#include <vesk/veskmove2/movement.h>
#include <vesk/veskmove2/upaxis.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "libraryresources.h"
#include "movebehaviour/behaviourparameters.h"
#include "movebehaviour/giveway.h"
#include "movebehaviour/sensinghelpers.h"

namespace VESK {
namespace VeskMove2 {

using Common::BasicString;
using Common::Math::Vec2;
using Common::Math::Vec3;

namespace {

// Below this length a velocity counts as standing, and a distance as none.
constexpr float NEGLIGIBLE = 0.0001f;

// The side cells: an entity in them lies beside the own way.
constexpr int LEFT = 4;
constexpr int RIGHT = 12;

int cellAt(int cell) {
    return (cell % InverseMotionSlice::NUM_SLICES + InverseMotionSlice::NUM_SLICES) % InverseMotionSlice::NUM_SLICES;
}

}  // namespace

MoveBehaviourInverseAvoidEntity::MoveBehaviourInverseAvoidEntity()
    : MoveBehaviourInverse(MoveBehaviourType::MBT_AVOID_ENTITY),
      mEntityManager(mMovement == nullptr ? nullptr : mMovement->getEntityManager()),
      mSensor(nullptr),
      mSensorRadius(DEFAULT_SENSOR_RADIUS),
      mSoftRadius(0.0f),
      mHardRadius(0.0f),
      mLastNearestID(-1),
      mGiveWayID(-1),
      mGiveWayWaitedSeconds(-1.0f),
      mGiveWayRetreat(0.0f),
      mGiveWayRetreatBest(0.0f),
      mRoomMadeForID(-1),
      mRoomMadeSeconds(0.0f),
      mRange(getAllocatorOrTemp()) {
    mRange.reserve(InverseMotionSlice::NUM_SLICES);
}

MoveBehaviourInverseAvoidEntity::~MoveBehaviourInverseAvoidEntity() { release(); }

void MoveBehaviourInverseAvoidEntity::init(MoveCommand const& command) {
    MoveBehaviour::init(command);
    mEntityManager = mMovement->getEntityManager();
    mGiveWayID = -1;
    mGiveWayWaitedSeconds = -1.0f;
    mGiveWayRetreat = 0.0f;
    mGiveWayRetreatBest = 0.0f;
    mRoomMadeForID = -1;
    mRoomMadeSeconds = 0.0f;
    mEntity->mBlockedByEntityID = -1;
    sense(mEntityManager->getEntityGroundPosition(mEntity->mEntityID));
}

void MoveBehaviourInverseAvoidEntity::release() {
    delete mSensor;
    mSensor = nullptr;
}

MoveBehaviour* MoveBehaviourInverseAvoidEntity::clone() const {
    MoveBehaviourInverseAvoidEntity* copy = newFromResources<MoveBehaviourInverseAvoidEntity>();
    if (copy != nullptr) {
        copyBaseTo(*copy);
        copy->mSensorRadius = mSensorRadius;
    }
    return copy;
}

bool MoveBehaviourInverseAvoidEntity::initFromXML(Common::Parser::XML::XMLNodeElements* parameters) {
    MoveBehaviour::initFromXML(parameters);
    if (parameters != nullptr) {
        parameters->getNextFloat32(mSensorRadius, "sensor_radius");
    }
    return true;
}

bool MoveBehaviourInverseAvoidEntity::copyParameters(MoveBehaviour const& other) {
    MoveBehaviourInverseAvoidEntity const* source = parametersSource<MoveBehaviourInverseAvoidEntity>(other);
    if (source == nullptr) {
        return false;
    }
    mSensorRadius = source->mSensorRadius;
    if (mEntity != nullptr) {
        sense(Vec3<float>());
    }
    return true;
}

bool MoveBehaviourInverseAvoidEntity::rateSlice() {
    if (mSensor == nullptr) {
        return false;
    }
    unsigned char const upAxis = mMovement->getMainUpAxis();
    Vec3<float> position;
    Vec2<float> heading;
    mEntityManager->getEntityPositionAndDirection(mEntity->mEntityID, position, heading);
    Vec2<float> const velocity = mEntity->mVelocity;
    Geom* circle = mSensor->getGeom();
    circle->setCenter(position);
    circle->setDirection(liftToUpAxis(velocity, upAxis, 0.0f));
    mSensor->clear();
    mEntity->mGameInterface->getCallback()->getEntitiesInGeom(mSensor);

    InverseMotionSlice& slice = *mEntity->mMotionSlice;
    float const speed = velocity.length();
    int nearest = -1;
    float nearestDistanceSquared = FLT_MAX;
    // The give-way of the last sub-step, and the nearest of those it gives way to in this one,
    // which it follows from now on.
    int32_t const givingWayTo = mGiveWayID;
    int32_t nextGiveWay = -1;
    float nextGiveWayDistance = FLT_MAX;
    Vec2<float> nextToward;
    float giveWayWaited = -1.0f;
    int blockedBy = -1;
    bool closeBy = false;
    std::fill(mClosed, mClosed + InverseMotionSlice::NUM_SLICES, false);
    std::fill(mClosing, mClosing + InverseMotionSlice::NUM_SLICES, 0.0f);
    for (unsigned int i = 0; i < mSensor->getCount(); ++i) {
        int const otherID = *mSensor->getData(i);
        EntityInfo const* other = mEntityManager->getEntity(otherID);
        if (other == nullptr) {
            throw new Common::Exceptions::ArgumentException(
                "entityID", "trying to access a non registered entity (id: " + BasicString<char>(otherID) + ")");
        }
        if (other == mEntity || other->mIsLeader) {
            continue;
        }
        Vec2<float> const toOther =
            EntityManager::dropUpAxis(mEntityManager->getEntityGroundPosition(otherID) - position, upAxis);
        float const distanceSquared = toOther.lengthSquared();
        if (distanceSquared < nearestDistanceSquared) {
            nearestDistanceSquared = distanceSquared;
            nearest = otherID;
        }
        Vec2<float> const otherVelocity = other->mVelocity;
        Vec2<float> const relative = otherVelocity - velocity;
        float const relativeSquared = relative.lengthSquared();
        float const otherSoft = softRadiusOf(*other);
        // The soft sizes are what the two keep clear: whoever would come within them soon is
        // rated, before the bodies touch.
        float const near = mSoftRadius + otherSoft;
        float const reach = near + ANTICIPATION_SECONDS * std::sqrt(relativeSquared);
        float const distance = std::sqrt(distanceSquared);
        if (distance < NEGLIGIBLE) {
            continue;
        }
        Vec2<float> const toward = toOther * (1.0f / distance);
        closeBy = closeBy || distance < near + GIVE_WAY_GAP + GIVE_WAY_CLEARANCE;
        // It gives way to everyone of higher rank that comes at it, not only to the first: where
        // several meet, the one no other outranks goes on and the rest make room, in the same
        // order for all of them. Once giving way to one, it goes on until that one has passed,
        // is well away, or no longer outranks it (this one having waited long enough).
        // It is also held while the other, jostling to and fro before it, still finds it in its
        // way: letting go each time that one turns would walk back into it. Only for a give-way
        // that has lasted beyond its first sub-step, not one begun on a passing glance, and not
        // while the other gives way in turn: two that each held on for the other would both
        // stand.
        bool const coming = stillComing(toward, otherVelocity);
        bool const inItsWay = !coming && other->mBlockedByEntityID == mEntity->mEntityID && givingWayTo == otherID &&
                              other->mGivenWaySeconds <= mGiveWayWaitedSeconds;
        if (givingWayTo == otherID) {
            giveWayWaited = other->mGivenWaySeconds;
        }
        bool const held = givingWayTo == otherID && distance < near + GIVE_WAY_GAP + GIVE_WAY_CLEARANCE &&
                          (coming || inItsWay) && givesWayTo(*mEntity, *other);
        bool const meets = distance < near + GIVE_WAY_GAP && givesWayTo(*mEntity, *other) &&
                           (meetHeadOn(toward, velocity, otherVelocity) || comesAt(toward, otherVelocity));
        if (held || meets) {
            // Of several it gives way to, the one followed is the nearest, whose way it stands
            // in most: following whichever was sensed first let a walker hold on for one a few
            // metres off and jostle with the one against it.
            if (distance < nextGiveWayDistance) {
                nextGiveWay = otherID;
                nextGiveWayDistance = distance;
                nextToward = toward;
            }
            rateGivingWay(slice, toward, GIVE_WAY_COST);
        }
        if (distance >= reach) {
            continue;
        }
        bool const overlap = mHardRadius + hardRadiusOf(*other) + CONTACT_MARGIN >= distance;
        // Without relative motion there is no time of closest approach: such an entity is rated.
        if (!overlap && relativeSquared > 0.0f) {
            float const closest = -relative.dot(toOther) / relativeSquared;
            if (closest < 0.0f || closest > MAX_APPROACH_SECONDS) {
                continue;
            }
            // Beyond the soft sizes only one that would come within them is rated.
            if (distance >= near && (toOther + relative * closest).length() >= near) {
                continue;
            }
        }
        if (overlap && blockedBy == -1 && speed > NEGLIGIBLE && velocity.dot(toward) >= HEADING_COSINE * speed) {
            blockedBy = otherID;
        }
        mRange.clear();
        slice.getSliceRange(toward, mRange, std::atan((overlap ? otherSoft : otherSoft + mHardRadius) / distance));
        if (!overlap) {
            for (int cell : mRange) {
                addObstacleCost(slice.mSlices[cell], distance, mSensorRadius);
            }
        } else {
            float const otherSpeed = otherVelocity.length();
            float const sameWay = speed > NEGLIGIBLE && otherSpeed > NEGLIGIBLE
                                      ? velocity.dot(otherVelocity) / (speed * otherSpeed)
                                      : 0.0f;
            bool const beside = std::find(mRange.begin(), mRange.end(), LEFT) != mRange.end() ||
                                std::find(mRange.begin(), mRange.end(), RIGHT) != mRange.end();
            if (sameWay >= SAME_WAY_COSINE && beside) {
                // Side by side on one way: the whole half facing the other is closed.
                int const away = slice.getSliceIndex(-toward);
                for (int k = 4; k <= 12; ++k) {
                    mClosed[cellAt(away + k)] = true;
                }
            } else {
                for (int cell : mRange) {
                    mClosed[cell] = true;
                }
            }
            for (int cell = 0; cell < InverseMotionSlice::NUM_SLICES; ++cell) {
                float const closing = slice.mSlices[cell].direction.dot(toward);
                // However narrow the cone toward it, no cell may close in on it at a slant.
                if (closing > CLOSING_COSINE) {
                    mClosed[cell] = true;
                }
                mClosing[cell] += std::max(0.0f, closing);
            }
        }
        float const crossing = toOther.mY * otherVelocity.mX - toOther.mX * otherVelocity.mY;
        if (crossing > 0.0f) {
            int const cell = slice.getSliceIndex(toward);
            if (cell >= RIGHT || cell <= LEFT) {
                for (int k = 0; k < 8; ++k) {
                    slice.mSlices[cellAt(cell - k)].cost += CROSSING_COST;
                }
            }
        }
    }
    closeTowardOverlaps(slice);
    // Backing off before the same one, it gains ground (the way it has moved away from that
    // one along the line between them, summed over the give-way, passes its best so far); then
    // it is making room rather than waiting, and the wait is not counted. Counted, a walker
    // backing down a long passage came to outrank the one it made room for halfway, and the
    // two turned back and forth; jostling on the spot gains nothing and counts.
    bool makingRoom = false;
    if (nextGiveWay != givingWayTo) {
        mGiveWayRetreat = 0.0f;
        mGiveWayRetreatBest = 0.0f;
    } else if (nextGiveWay != -1) {
        mGiveWayRetreat -= velocity.dot(nextToward) * mMovement->getStepLength();
        makingRoom = mGiveWayRetreat > mGiveWayRetreatBest;
        mGiveWayRetreatBest = std::max(mGiveWayRetreatBest, mGiveWayRetreat);
    }
    mGiveWayID = nextGiveWay;
    if (nextGiveWay != -1) {
        blockedBy = nextGiveWay;
    }
    // Only a walk to a position is kept from somewhere by waiting. A follower or a formation
    // member gives way as part of keeping near the one it goes with, all along a command that
    // may last the whole game; counting that would let it outrank the very entity it follows.
    MoveCommand const* command = mEntity->getCurrentCommand();
    if (nextGiveWay != -1 && command != nullptr && command->mType == MoveCommand::GOTO_POSITION) {
        float const step = mMovement->getStepLength();
        if (!makingRoom) {
            mEntity->mGivenWaySeconds += step;
        } else {
            // The room made for one is kept out of the rank only against that one. Dropped
            // for good, a walker stepping back before a stream of others gained ground anew
            // before each one, its wait never counted, and it never got its turn; so once it
            // makes room for another, the room made before is counted as waiting. Held back
            // until then, not counted at once against bystanders: the rank stays one number
            // per entity, one order over all of them, and no ring of give-ways can form.
            if (nextGiveWay != mRoomMadeForID) {
                mEntity->mGivenWaySeconds += mRoomMadeSeconds;
                mRoomMadeForID = nextGiveWay;
                mRoomMadeSeconds = 0.0f;
            }
            mRoomMadeSeconds += step;
        }
    }
    mGiveWayWaitedSeconds = giveWayWaited;
    // The one that stood in the way is remembered while it, or another, is still close: an
    // entity kept from its goal goes to and fro before it and touches it only now and then.
    if (blockedBy != -1 || !closeBy) {
        mEntity->mBlockedByEntityID = blockedBy;
    }
    if (nearest != -1) {
        mLastNearestID = nearest;
        return true;
    }
    if (mLastNearestID != -1) {
        // Once more, to tell that nobody is near any more.
        mLastNearestID = -1;
        return true;
    }
    return false;
}

void MoveBehaviourInverseAvoidEntity::closeTowardOverlaps(InverseMotionSlice& slice) const {
    bool open = false;
    for (int cell = 0; cell < InverseMotionSlice::NUM_SLICES && !open; ++cell) {
        open = !slice.mSlices[cell].blocked && !mClosed[cell];
    }
    for (int cell = 0; cell < InverseMotionSlice::NUM_SLICES; ++cell) {
        if (open) {
            slice.mSlices[cell].blocked = slice.mSlices[cell].blocked || mClosed[cell];
        } else {
            // Hemmed in by walls and others it touches: rather than stand in the press for
            // good, it takes the way that closes in on them least.
            slice.mSlices[cell].cost += static_cast<uint32_t>(OVERLAP_COST * mClosing[cell]);
        }
    }
}

MoveStatus MoveBehaviourInverseAvoidEntity::computeDirection(Vec2<float>&, float&, InverseMotionSlice*) {
    return MOVE_STATUS_CONTINUE;
}

MoveReport* MoveBehaviourInverseAvoidEntity::createReport(Vec2<float> const& vec) {
    return createIDReport(vec, mLastNearestID);
}

void MoveBehaviourInverseAvoidEntity::sense(Vec3<float> const& center) {
    mHardRadius = hardRadiusOf(*mEntity);
    mSoftRadius = softRadiusOf(*mEntity);
    release();
    mSensor = newFromResources<GeomDataCircle<int>>(center, mSensorRadius, getMovementUpAxis());
}

}  // namespace VeskMove2
}  // namespace VESK
