/*
 * Keeps an entity within mFollowDistance of a target entity. step() checks the target and tends
 * the detour, and computeDirection() then steers: first out of the target's way, else along the
 * inner path while mRepath is set, else straight at the target. A detour is planned when the
 * straight line stays blocked too long, or when watchTarget() finds that the follower gets no
 * nearer. mPathBack marks the second kind, which is not cut short once the line is clear.
 */
#include <vesk/common/debug/logreporter.h>
#include <vesk/common/library.h>
#include <vesk/veskmove2/entityinfo.h>
#include <vesk/veskmove2/entitymanager.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourinversefollow.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourinversefollowpath.h>
#include <vesk/veskmove2/movecommandfollow.h>
#include <vesk/veskmove2/movement.h>
#include <vesk/veskmove2/upaxis.h>

#include "entitylogtext.h"
#include "libraryresources.h"
#include "movebehaviour/behaviourparameters.h"
#include "movebehaviour/makeway.h"
#include "movebehaviour/steeringhelpers.h"

#include <cfloat>

namespace VESK {
namespace VeskMove2 {

using Common::Math::Vec2;
using Common::Math::Vec3;

MoveBehaviourInverseFollow::MoveBehaviourInverseFollow()
    : MoveBehaviourInverse(MoveBehaviourType::MBT_FOLLOW),
      mInnerPath(nullptr),
      mEntityManager(mMovement == nullptr ? nullptr : mMovement->getEntityManager()),
      mFollowDistance(-1.0f),
      mTargetID(-1),
      mWrongCommand(false),
      mMakingWay(false),
      mAwaySeconds(0.0f),
      mLeastToTarget(FLT_MAX),
      mPathBack(false),
      mPressTurns(0) {
    // The inner path is created once, owned by this object and reused for each detour; release()
    // ends a detour but keeps the object, and the destructor deletes it.
    mInnerPath = newFromResources<MoveBehaviourInverseFollowPath>();
    mInnerPath->mWayPointEps = WAY_POINT_DISTANCE;
}

MoveBehaviourInverseFollow::~MoveBehaviourInverseFollow() { delete mInnerPath; }

void MoveBehaviourInverseFollow::init(MoveCommand const& command) {
    // Ends a detour left from the previous command before the state it belongs to is reset.
    release();
    MoveBehaviour::init(command);
    mEntityManager = mMovement->getEntityManager();
    mBlockedTime = 0.0f;
    mMakingWay = false;
    mAwaySeconds = 0.0f;
    // With FLT_MAX as the least distance, the first call of watchTarget() counts as progress and
    // records the real one.
    mLeastToTarget = FLT_MAX;
    mPathBack = false;
    mPressTurns = 0;
    mWrongCommand = !acceptsCommand(command, {MoveCommand::FOLLOW});
    if (mWrongCommand) {
        return;
    }
    MoveCommandFollow const& follow = static_cast<MoveCommandFollow const&>(command);
    mTargetID = follow.mTargetID;
    mFollowDistance = follow.mEps;
}

void MoveBehaviourInverseFollow::release() {
    if (mRepath && mInnerPath != nullptr) {
        endInnerPath(*mInnerPath, *this);
    }
}

// The copy has an inner path of its own from its constructor. A detour under way and the watch on
// the target are not carried over; they start anew.
MoveBehaviour* MoveBehaviourInverseFollow::clone() const {
    MoveBehaviourInverseFollow* copy = newFromResources<MoveBehaviourInverseFollow>();
    if (copy != nullptr) {
        copyBaseTo(*copy);
        copy->mRepathTime = mRepathTime;
        copy->mTargetID = mTargetID;
        copy->mFollowDistance = mFollowDistance;
    }
    return copy;
}

bool MoveBehaviourInverseFollow::initFromXML(Common::Parser::XML::XMLNodeElements* parameters) {
    return MoveBehaviour::initFromXML(parameters);
}

bool MoveBehaviourInverseFollow::copyParameters(MoveBehaviour const& other) {
    MoveBehaviourInverseFollow const* source = parametersSource<MoveBehaviourInverseFollow>(other);
    if (source == nullptr) {
        return false;
    }
    // Target and follow distance come from the command, so just the repath settings are taken
    // over.
    copyRepathFields(*source);
    return true;
}

MoveStatus MoveBehaviourInverseFollow::step(float const& dt) {
    if (mWrongCommand) {
        return MOVE_STATUS_DONE;
    }
    if (mEntityManager->getEntity(mTargetID) == nullptr) {
        return MOVE_STATUS_ENTITY_MISSING;
    }
    // The detour may have ended since the last step, and the mark must not pass on to the next,
    // ordinary one.
    if (!mRepath) {
        mPathBack = false;
    }
    Vec3<float> const target = mEntityManager->getEntityGroundPosition(mTargetID);
    Vec3<float> const position = mEntityManager->getEntityGroundPosition(mEntity->mEntityID);
    // True means a way back was planned just now; it is first stepped in the next call.
    if (watchTarget(dt, target, position)) {
        return MOVE_STATUS_CONTINUE;
    }
    // A way back planned after the follower got nowhere runs to its end: the straight line
    // that looked clear may be what held it.
    if (mRepath && !mPathBack && lineIsClear(*mEntityManager, *mEntity, position, target)) {
        endInnerPath(*mInnerPath, *this);
    }
    // Without a path the detour is dropped, and computeDirection() goes back to the straight way.
    if (mRepath && mInnerPath->step(dt) == MOVE_STATUS_NO_PATH) {
        endInnerPath(*mInnerPath, *this);
    }
    return MOVE_STATUS_CONTINUE;
}

// Counts the time the follower is too far off without gaining ground, and plans a way back after
// AWAY_SECONDS. Returns true in the call that plans it. Height is left out of the distance.
bool MoveBehaviourInverseFollow::watchTarget(float dt, Vec3<float> const& target, Vec3<float> const& position) {
    float const toTarget = horizontalDifference(*mMovement, target, position).length();
    // mLeastToTarget changes on a restart, not with every small gain, so slow progress adds up. If
    // it is 9 and PROGRESS_DISTANCE were 1, then 8.5 lets the time run on and 8 restarts it.
    if (toTarget <= mFollowDistance + AWAY_DISTANCE || toTarget <= mLeastToTarget - PROGRESS_DISTANCE) {
        // Near enough, or coming nearer: the watch starts afresh from here.
        mLeastToTarget = toTarget;
        mAwaySeconds = 0.0f;
        return false;
    }
    mAwaySeconds += dt;
    if (mAwaySeconds < AWAY_SECONDS) {
        return false;
    }
    // Time and distance restart from here, so the way back gets a full AWAY_SECONDS before another
    // is planned.
    mAwaySeconds = 0.0f;
    mLeastToTarget = toTarget;
    VESK_LOG(Common::Library::getLogReporter(), Common::Debug::LT_WARNING,
             entityLogText(mEntity->mEntityID, position)
                 << ": it could not come nearer to entity " << mTargetID << ", which it follows, for "
                 << AWAY_SECONDS << " s, and plans its way back");
    repath(target);
    mPathBack = true;
    mPressTurns = 0;
    return true;
}

// Adds no costs and asks for no report; following acts through computeDirection() alone.
bool MoveBehaviourInverseFollow::rateSlice() { return false; }

MoveStatus MoveBehaviourInverseFollow::computeDirection(Vec2<float>& velocity, float& rotation,
                                                        InverseMotionSlice* slice) {
    if (makeWay(velocity, rotation, slice)) {
        return MOVE_STATUS_CONTINUE;
    }
    if (mRepath) {
        // Noted beforehand, and mRepath is tested again afterwards, because steering along the
        // path may end it.
        bool const wayBack = mPathBack;
        MoveStatus const status = steerAlongInnerPath(*mInnerPath, *this, velocity, rotation, slice);
        if (wayBack && mRepath) {
            // The way back follows its path, not the slice's pick: the cells the slice leaves
            // open beside an edge may lead nowhere, and a follower that took them would stay.
            Vec2<float> const& wanted = mInnerPath->mWantedDirection;
            velocity = pressOnAlong(wanted.lengthSquared() > 0.0f ? wanted : velocity,
                                    mEntityManager->getEntityGroundPosition(mEntity->mEntityID), mPressTurns,
                                    mPressedFrom);
            if (velocity.lengthSquared() > 0.0f) {
                rotation = getPlaneAngle(velocity);
            }
        } else {
            mPressTurns = 0;
        }
        return status;
    }
    if (mEntityManager->getEntity(mTargetID) == nullptr) {
        return MOVE_STATUS_ENTITY_MISSING;
    }
    Vec3<float> const target = mEntityManager->getEntityGroundPosition(mTargetID);
    Vec3<float> const position = mEntityManager->getEntityGroundPosition(mEntity->mEntityID);
    if (!lineIsClear(*mEntityManager, *mEntity, position, target)) {
        // Counts blocked time over successive calls; one clear line sets it back to zero. With
        // steps of 0.25 s and mRepathTime 1, the fifth blocked call in a row plans the detour, as
        // the fourth only equals the limit. That call leaves velocity and rotation as they were
        // passed in.
        mBlockedTime += mMovement->getStepLength();
        if (mBlockedTime > mRepathTime) {
            mBlockedTime = 0.0f;
            repath(target);
            return MOVE_STATUS_CONTINUE;
        }
    } else {
        mBlockedTime = 0.0f;
    }
    Vec2<float> way = horizontalDifference(*mMovement, target, position);
    // normalize() returns the distance, so gap is what remains beyond mFollowDistance. At distance
    // 5 with 2 to keep, the gap is 3 and scales the velocity, which thus shrinks as the follower
    // closes in. At zero or less it stands and keeps its rotation.
    float const gap = way.normalize() - mFollowDistance;
    if (gap <= 0.0f) {
        velocity = Vec2<float>(0.0f, 0.0f);
        return MOVE_STATUS_CONTINUE;
    }
    getDirection(way, slice, mEntity);
    velocity = way * gap;
    rotation = getPlaneAngle(velocity);
    return MOVE_STATUS_CONTINUE;
}

MoveReport* MoveBehaviourInverseFollow::createReport(Vec2<float> const& vec) { return createIDReport(vec, mTargetID); }

bool MoveBehaviourInverseFollow::makeWay(Vec2<float>& velocity, float& rotation, InverseMotionSlice* slice) {
    EntityInfo const* target = mEntityManager->getEntity(mTargetID);
    Vec2<float> away;
    // The previous mMakingWay goes in as an argument and is replaced by the result, so the
    // decision can depend on whether it was already stepping aside. The null tests must come
    // first, since target and slice are dereferenced in the call.
    mMakingWay = target != nullptr && slice != nullptr &&
                 wayOutOfTargetsWay(*mEntityManager, mMovement->getMainUpAxis(), *mEntity, *target, mFollowDistance,
                                    mMakingWay, *slice, away);
    if (!mMakingWay) {
        return false;
    }
    // Kept because getDirection() changes away in place and may leave it zero.
    Vec2<float> const wanted = away;
    getDirection(away, slice, mEntity);
    // Every cell blocked: pressed between a wall and the target, which its own avoidance
    // blocks. It steps off all the same; the motion over the mesh keeps it off the wall.
    velocity = away.lengthSquared() > 0.0f ? away : wanted;
    if (velocity.lengthSquared() > 0.0f) {
        rotation = getPlaneAngle(velocity);
    }
    return true;
}

// Clears the inner path before starting it again. The goal is the target's position at this
// moment; the path is not moved along when the target walks on.
void MoveBehaviourInverseFollow::repath(Vec3<float> const& goal) {
    mInnerPath->release();
    startInnerPath(*mInnerPath, *this, mEntity->mEntityID, goal, mFollowDistance);
}

}  // namespace VeskMove2
}  // namespace VESK
