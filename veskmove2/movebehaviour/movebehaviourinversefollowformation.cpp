/*
 * Keeps an entity at its slot in a leader's formation, walking straight to it while the way is
 * open and along a planned path when it is not. init ties the behaviour to a leader, and release
 * takes the entity out of that leader's group again. In between, step tests the lines to slot and
 * leader, counts blocked time and lack of progress, and starts or ends the inner path.
 * computeDirection turns this into motion, following the inner path while mRepath is set and
 * heading for the slot otherwise. Both share mPathBackToSlot, which marks a path that clear lines
 * do not cut short.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/debug/logreporter.h>
#include <vesk/common/library.h>
#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/common/parser/xml/xmlnodeelements.h>
#include <vesk/map/navmesh/globalnodeid.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/veskmove2/callback.h>
#include <vesk/veskmove2/entityinfo.h>
#include <vesk/veskmove2/entitymanager.h>
#include <vesk/veskmove2/gameinterface.h>
#include <vesk/veskmove2/leaderinfo.h>
#include <vesk/veskmove2/moveactivereport.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourinversefollowformation.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourinversefollowpath.h>
#include <vesk/veskmove2/movecommandfollow.h>
#include <vesk/veskmove2/moveinactivereport.h>
#include <vesk/veskmove2/movement.h>
#include <vesk/veskmove2/upaxis.h>

#include <cfloat>
#include <cmath>

#include "entitylogtext.h"
#include "libraryresources.h"
#include "movebehaviour/behaviourclone.h"
#include "movebehaviour/behaviourparameters.h"
#include "movebehaviour/steeringhelpers.h"

namespace VESK {
namespace VeskMove2 {

using Common::BasicString;
using Common::Math::Vec2;
using Common::Math::Vec3;

// An mEps of -1 means not set: initFromXML, copyParameters or the command has to bring a value of
// 0 or more before init ends.
MoveBehaviourInverseFollowFormation::MoveBehaviourInverseFollowFormation()
    : MoveBehaviourInverse(MoveBehaviourType::MBT_FOLLOW_FORMATION),
      mLeader(nullptr),
      mEpsFromCommand(false),
      mInPosition(false),
      mInnerPath(nullptr),
      mEntityManager(mMovement == nullptr ? nullptr : mMovement->getEntityManager()),
      mEps(-1.0f),
      mLeaderID(-1),
      mWrongCommand(false),
      mAwaySeconds(0.0f),
      mLeastToSlot(FLT_MAX),
      mPathBackToSlot(false),
      mPressTurns(0) {
    mInnerPath = newFromResources<MoveBehaviourInverseFollowPath>();
}

MoveBehaviourInverseFollowFormation::~MoveBehaviourInverseFollowFormation() {
    // Has to come before the delete, since release may still end a walk on mInnerPath.
    release();
    delete mInnerPath;
}

void MoveBehaviourInverseFollowFormation::init(MoveCommand const& command) {
    // Leaves the previous leader's group while mLeader and mLeaderID still name it; both are
    // overwritten further down.
    release();
    mWrongCommand = command.mType != MoveCommand::FOLLOW;
    VESK_ASSERT_COND(!mWrongCommand, "command.mType == MoveCommand::FOLLOW",
                     "Command must be of type MoveCommand::FOLLOW but is" << static_cast<int>(command.mType));
    MoveBehaviour::init(command);
    mEntityManager = mMovement->getEntityManager();
    mBlockedTime = 0.0f;
    mInPosition = false;
    mAwaySeconds = 0.0f;
    mLeastToSlot = FLT_MAX;
    mPathBackToSlot = false;
    mPressTurns = 0;
    // mLeader is still null from release here, so a wrong command joins no group and step answers
    // it with MOVE_STATUS_DONE.
    if (mWrongCommand) {
        return;
    }
    MoveCommandFollow const& follow = static_cast<MoveCommandFollow const&>(command);
    EntityInfo* leader = mEntityManager->getEntity(follow.mTargetID);
    // Only a leader record is a LeaderInfo.
    if (leader == nullptr || !leader->mIsLeader) {
        // Thrown before mLeader is set, so a later release finds no group to leave.
        throw new Common::Exceptions::ArgumentException(
            "entityID", "Can't initialize behaviour FollowFormation since entity " +
                            BasicString<char>(command.mEntityID) + " got no leader.");
    }
    mLeader = static_cast<LeaderInfo*>(leader);
    // init makes no entry in the leader's mMembers itself. step relies on one being there and
    // returns MOVE_STATUS_ENTITY_MISSING otherwise.
    mLeaderID = follow.mTargetID;
    // A negative distance in the command means none was given: -1 keeps the mEps already set,
    // while 0 counts as given and replaces it.
    mEpsFromCommand = follow.mEps >= 0.0f;
    if (mEpsFromCommand) {
        mEps = follow.mEps;
    }
    VESK_ASSERT_COND(mEps >= 0.0f, "mEps >= .0f", "epsilon not set");
}

void MoveBehaviourInverseFollowFormation::release() {
    if (mLeader != nullptr) {
        LeaderInfo* leader = registeredLeader();
        int const ownID = mEntity->mEntityID;
        // The membership test compares against mLeader and mLeaderID, so both may be cleared only
        // after it. A leader that is no longer registered is not touched at all.
        if (isListedMember()) {
            leader->removeMember(ownID);
            leader->updateSearchConfig();
        }
        mLeader = nullptr;
        mLeaderID = -1;
    }
    if (mRepath && mInnerPath != nullptr) {
        endInnerPath(*mInnerPath, *this);
    }
}

MoveBehaviour* MoveBehaviourInverseFollowFormation::clone() const { return cloneByCopyTo(*this); }

// Returns true with or without parameters. Without them mEps stays as it was, and the assertion in
// init catches a value still unset.
bool MoveBehaviourInverseFollowFormation::initFromXML(Common::Parser::XML::XMLNodeElements* parameters) {
    MoveBehaviour::initFromXML(parameters);
    if (parameters != nullptr) {
        parameters->getNextFloat32(mEps, "reached_distance");
    }
    return true;
}

bool MoveBehaviourInverseFollowFormation::copyParameters(MoveBehaviour const& other) {
    MoveBehaviourInverseFollowFormation const* source = parametersSource<MoveBehaviourInverseFollowFormation>(other);
    if (source == nullptr) {
        return false;
    }
    copyRepathFields(*source);
    // A distance that came with the command outranks the one in the shared parameters.
    if (!mEpsFromCommand) {
        mEps = source->mEps;
    }
    return true;
}

MoveStatus MoveBehaviourInverseFollowFormation::step(float const& dt) {
    if (mWrongCommand) {
        return MOVE_STATUS_DONE;
    }
    if (mLeader == nullptr) {
        return MOVE_STATUS_CONTINUE;
    }
    if (!isListedMember()) {
        // A FOLLOW of a leader given to an entity outside its group (or one the group has
        // let go) has no slot to go to: the target is lost, as when the leader disappears.
        return MOVE_STATUS_ENTITY_MISSING;
    }
    Vec3<float> const slot = slotPosition();
    Vec3<float> const position = mEntityManager->getEntityGroundPosition(mEntity->mEntityID);
    Vec3<float> const leader = mEntityManager->getEntityGroundPosition(mLeaderID);
    // The flag has a meaning only while an inner path runs; once that has ended, the next detour
    // starts as an ordinary one.
    if (!mRepath) {
        mPathBackToSlot = false;
    }
    // True means a new way back was planned in this very step, so the line tests below have
    // nothing left to decide.
    if (watchSlot(dt, slot, position)) {
        return MOVE_STATUS_CONTINUE;
    }
    bool const toSlot = lineIsClear(*mEntityManager, *mEntity, position, slot);
    bool const toLeader = lineIsClear(*mEntityManager, *mEntity, position, leader);
    // Both lines have to be clear: a free line to the slot alone, with the leader behind a wall,
    // still counts as blocked.
    if (toSlot && toLeader) {
        mBlockedTime = 0.0f;
        // A way back planned after the member got nowhere runs to its end: the straight
        // line that looked clear is what held it.
        if (mRepath && !mPathBackToSlot) {
            endInnerPath(*mInnerPath, *this);
        }
        return MOVE_STATUS_CONTINUE;
    }
    // Only blocked time without a break adds up, as one clear step sets it to zero. With
    // mRepathTime at 1 s and steps of 0.25 s, the fourth blocked step reaches 1.0, which is not
    // above the limit, and the fifth plans the path.
    mBlockedTime += dt;
    if (!mRepath && mBlockedTime > mRepathTime) {
        repath(slot);
    }
    return MOVE_STATUS_CONTINUE;
}

// Adds no cost of its own to the motion slice, unlike the inner path behaviour, which makes the
// directions away from its way dearer.
bool MoveBehaviourInverseFollowFormation::rateSlice() { return false; }

MoveStatus MoveBehaviourInverseFollowFormation::computeDirection(Vec2<float>& velocity, float& rotation,
                                                                 InverseMotionSlice* slice) {
    if (mRepath) {
        bool const wayBack = mPathBackToSlot;
        MoveStatus const status = steerAlongInnerPath(*mInnerPath, *this, velocity, rotation, slice);
        // mRepath is read again because the walk may have ended during the steering call; the
        // velocity then stays as that call left it.
        if (wayBack && mRepath) {
            // The way back follows its path, not the slice's pick: in a pocket narrower than the
            // body the few cells left open run along the pocket, and a member that took them
            // would dither there for good, moving a little each sub-step so never turning.
            Vec2<float> const& wanted = mInnerPath->mWantedDirection;
            // The wanted direction is zero while the inner path is pending, and the steered
            // velocity is used in its place.
            velocity = pressOn(wanted.lengthSquared() > 0.0f ? wanted : velocity);
        } else {
            mPressTurns = 0;
        }
        return status;
    }
    if (mLeader == nullptr) {
        return MOVE_STATUS_CONTINUE;
    }
    // Asked again although step did so too: slotPosition goes through mLeader, which must not be
    // used once the leader is no longer registered.
    if (!isListedMember()) {
        return MOVE_STATUS_ENTITY_MISSING;
    }
    int const ownID = mEntity->mEntityID;
    Callback& host = *mEntity->mGameInterface->getCallback();
    Vec3<float> const slot = slotPosition();
    Vec3<float> const position = mEntityManager->getEntityGroundPosition(ownID);
    host.drawLine(ownID, position, slot, 1.0f, 0.0f, 0.0f);
    velocity = horizontalDifference(*mMovement, slot, position);
    // normalize leaves the unit direction in velocity and returns the length it had, which is the
    // distance to the slot.
    float const distance = velocity.normalize();
    // mInPosition makes each report go out once per change. With mEps at 0.5, coming to 0.3 from
    // the slot sends the inactive report, further calls within 0.5 send nothing, and drifting out
    // to 0.6 sends the active one.
    if (mEps > distance) {
        if (!mInPosition) {
            mInPosition = true;
            MoveInactiveReport arrived(ownID, MoveReport::REPORT_INACTIVE);
            host.sendReport(&arrived);
        }
        velocity = Vec2<float>(0.0f, 0.0f);
        // At its slot the member turns the way its leader faces.
        rotation = host.getEntityRotation(mLeaderID);
        return MOVE_STATUS_CONTINUE;
    }
    if (mInPosition) {
        mInPosition = false;
        MoveActiveReport left(ownID, MoveReport::REPORT_ACTIVE);
        host.sendReport(&left);
    }
    getDirection(velocity, slice, mEntity);
    // Taken after getDirection, so the entity faces the way it really goes and not straight at the
    // slot.
    rotation = getPlaneAngle(velocity);
    return MOVE_STATUS_CONTINUE;
}

// Leaves mPathBackToSlot to the caller: a path started by step ends as soon as both lines are
// clear, one started by watchSlot does not.
void MoveBehaviourInverseFollowFormation::repath(Vec3<float> const& goal) {
    // A slot that no node lies under (beside a hole, or at the leader's height over a slope)
    // cannot be planned to: the way back then leads to the leader, whose slot lies near it.
    Map::NavMeshContainer const* mesh = mMovement->getNavMesh();
    if (mLeader != nullptr && mesh != nullptr && mesh->searchNode(goal) == Map::GlobalNodeID::INVALID_NODEID) {
        startInnerPath(*mInnerPath, *this, mEntity->mEntityID, mEntityManager->getEntityGroundPosition(mLeaderID),
                       mEps);
        return;
    }
    startInnerPath(*mInnerPath, *this, mEntity->mEntityID, goal, mEps);
}

// The leader and the inner path are not handed over here. The target stays out of the group until
// its own init, so its release cannot remove the original's membership, and no inner path gets
// deleted by two owners.
MoveBehaviourInverseFollowFormation* MoveBehaviourInverseFollowFormation::copyTo(
    MoveBehaviourInverseFollowFormation* target) const {
    copyBaseTo(*target);
    target->mBlockedTime = mBlockedTime;
    target->mRepathTime = mRepathTime;
    target->mEpsFromCommand = mEpsFromCommand;
    target->mInPosition = mInPosition;
    target->mEntityManager = mEntityManager;
    target->mEps = mEps;
    target->mWrongCommand = mWrongCommand;
    target->mAwaySeconds = mAwaySeconds;
    target->mLeastToSlot = mLeastToSlot;
    return target;
}

// Tells whether the member has gone SLOT_AWAY_SECONDS without getting nearer to its slot, and if
// so plans a way back before returning true.
bool MoveBehaviourInverseFollowFormation::watchSlot(float dt, Vec3<float> const& slot, Vec3<float> const& position) {
    float const toSlot = horizontalDifference(*mMovement, slot, position).length();
    // mLeastToSlot moves only when the watch restarts, so slow progress adds up. If it is 10 and
    // SLOT_PROGRESS were 1, a distance of 9.5 lets the time run on, while 9 restarts the watch and
    // sets the next mark at 8. The initial FLT_MAX makes the first call start the watch at the
    // present distance.
    if (toSlot <= mEps + SLOT_AWAY_DISTANCE || toSlot <= mLeastToSlot - SLOT_PROGRESS) {
        // In reach of the slot, or coming nearer: the watch starts afresh from here.
        mLeastToSlot = toSlot;
        mAwaySeconds = 0.0f;
        return false;
    }
    mAwaySeconds += dt;
    if (mAwaySeconds < SLOT_AWAY_SECONDS) {
        return false;
    }
    mAwaySeconds = 0.0f;
    // Progress is now measured from the present distance, even if the member was nearer before,
    // and the new plan gets the full time to show some.
    mLeastToSlot = toSlot;
    VESK_LOG(Common::Library::getLogReporter(), Common::Debug::LT_WARNING,
             entityLogText(mEntity->mEntityID, position)
                 << ": it could not reach its slot in the formation of leader " << mLeaderID << " for "
                 << SLOT_AWAY_SECONDS << " s, and plans its way back");
    // The same mInnerPath serves the new plan, so a walk still running on it is ended first.
    if (mRepath) {
        endInnerPath(*mInnerPath, *this);
    }
    repath(slot);
    mPathBackToSlot = true;
    return true;
}

Vec2<float> MoveBehaviourInverseFollowFormation::pressOn(Vec2<float> const& wanted) {
    return pressOnAlong(wanted, mEntityManager->getEntityGroundPosition(mEntity->mEntityID), mPressTurns, mPressedFrom);
}

// Looks the leader up by its ID and compares the pointers without reading through mLeader, so a
// leader that was removed, or replaced by another entity under the same ID, gives null.
LeaderInfo* MoveBehaviourInverseFollowFormation::registeredLeader() const {
    EntityInfo* found = mEntityManager == nullptr ? nullptr : mEntityManager->getEntity(mLeaderID);
    return found == mLeader ? mLeader : nullptr;
}

bool MoveBehaviourInverseFollowFormation::isListedMember() const {
    LeaderInfo const* leader = registeredLeader();
    return leader != nullptr && leader->mMembers.find(mEntity->mEntityID) != leader->mMembers.end();
}

// Call only after isListedMember returned true: mLeader is used unchecked.
Vec3<float> MoveBehaviourInverseFollowFormation::slotPosition() {
    Vec3<float> slot;
    mLeader->getMemberTarget(mEntity->mEntityID, slot);
    return slot;
}

}  // namespace VeskMove2
}  // namespace VESK
