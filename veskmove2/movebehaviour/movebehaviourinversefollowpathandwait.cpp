/*
 * Steers a group's leader along a path and slows it down when the members fall behind their slots.
 * The base class picks the direction; computeDirection then caps the speed at 1 and scales it by
 * how far the members lag on average. Before the base call, the slice's costs are cleared if the
 * leader is near its goal or stalled. init has to run first: it checks the tolerance and the
 * leader flag and assigns the slots against which the lag is measured.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/common/parser/xml/xmlnodeelements.h>
#include <vesk/veskmove2/entitymanager.h>
#include <vesk/veskmove2/inversemotionslice.h>
#include <vesk/veskmove2/leaderinfo.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourinversefollowpathandwait.h>
#include <vesk/veskmove2/movement.h>
#include <vesk/veskmove2/upaxis.h>

#include <algorithm>

#include "movebehaviour/behaviourclone.h"
#include "movebehaviour/behaviourparameters.h"

namespace VESK {
namespace VeskMove2 {

using Common::BasicString;
using Common::Math::Vec2;
using Common::Math::Vec3;

// A negative tolerance means "not configured"; init asserts on it.
MoveBehaviourInverseFollowPathAndWait::MoveBehaviourInverseFollowPathAndWait()
    : mTolerance(-1.0f), mSlowDownFactor(DEFAULT_SLOW_DOWN_FACTOR) {}

MoveBehaviourInverseFollowPathAndWait::~MoveBehaviourInverseFollowPathAndWait() = default;

void MoveBehaviourInverseFollowPathAndWait::init(MoveCommand const& command) {
    MoveBehaviourInverseFollowPath::init(command);
    VESK_ASSERT_COND(mTolerance >= 0.0f, "mTolerance>= .0f", "tolerance parameter not set in configuration file");
    // This test has to come before the cast below, which is only valid when the entity really is a
    // LeaderInfo.
    if (!mEntity->mIsLeader) {
        throw new Common::Exceptions::ArgumentException(
            "entityID", "Entity " + BasicString<char>(mEntity->mEntityID) + " is no virtual leader");
    }
    static_cast<LeaderInfo*>(mEntity)->assignSlots();
}

MoveBehaviour* MoveBehaviourInverseFollowPathAndWait::clone() const { return cloneByCopyTo(*this); }

bool MoveBehaviourInverseFollowPathAndWait::initFromXML(Common::Parser::XML::XMLNodeElements* parameters) {
    // The reached distance is reported when missing, but a leader's command may still set it.
    MoveBehaviourInverseFollowPath::initFromXML(parameters);
    if (parameters != nullptr) {
        parameters->getNextFloat32(mTolerance, "tolerance");
        parameters->getNextFloat32(mSlowDownFactor, "max_break");
    }
    return true;
}

bool MoveBehaviourInverseFollowPathAndWait::copyParameters(MoveBehaviour const& other) {
    MoveBehaviourInverseFollowPathAndWait const* source =
        parametersSource<MoveBehaviourInverseFollowPathAndWait>(other);
    // Both own fields are written after the base copy has succeeded, so a failed copy leaves them
    // as they were.
    if (source == nullptr || !MoveBehaviourInverseFollowPath::copyParameters(other)) {
        return false;
    }
    mTolerance = source->mTolerance;
    mSlowDownFactor = source->mSlowDownFactor;
    return true;
}

MoveStatus MoveBehaviourInverseFollowPathAndWait::computeDirection(Vec2<float>& velocity, float& rotation,
                                                                   InverseMotionSlice* slice) {
    // Costs have to be cleared before the base call, because the base is handed this same slice to
    // choose the direction from.
    if (mEntity->mIsLeader && slice != nullptr) {
        arriveThroughNarrows(*static_cast<LeaderInfo*>(mEntity), *slice);
    }
    MoveStatus const status = MoveBehaviourInverseFollowPath::computeDirection(velocity, rotation, slice);
    if (status != MOVE_STATUS_CONTINUE) {
        return status;
    }
    if (!mEntity->mIsLeader) {
        return MOVE_STATUS_NOT_LEADER;
    }
    LeaderInfo* leader = static_cast<LeaderInfo*>(mEntity);
    unsigned char const upAxis = mMovement->getMainUpAxis();
    float lag = 0.0f;
    // The sum is of squared distances in the ground plane; a member that is merely higher or lower
    // than its slot adds nothing.
    for (auto const& member : leader->mMembers) {
        Vec3<float> slot;
        leader->getMemberTarget(member.first, slot);
        Vec3<float> const position = mEntityManager->getEntityGroundPosition(member.first);
        lag += EntityManager::dropUpAxis(slot - position, upAxis).lengthSquared();
    }

    float const speed = velocity.normalize();
    rotation = getPlaneAngle(velocity);
    // Caps the length at 1 and keeps smaller speeds: a length of 3 becomes 1, a length of 0.4
    // stays 0.4.
    if (speed < 1.0f) {
        velocity *= speed;
    }
    if (leader->mMembers.empty()) {
        return MOVE_STATUS_CONTINUE;
    }
    // From here on tolerance is the squared distance, to match averageLag, which is a mean of
    // squares. The empty group has returned above, so the division is by at least one.
    float const tolerance = mTolerance * mTolerance;
    float const averageLag = lag / static_cast<float>(static_cast<unsigned int>(leader->mMembers.size()));
    if (averageLag <= tolerance) {
        return MOVE_STATUS_CONTINUE;
    }
    float factor = mSlowDownFactor;
    if (tolerance != 0.0f) {
        // The slowdown grows with the square of the lag and is complete at twice the squared
        // tolerance. With mTolerance 2 (squared 4), averageLag 6 and mSlowDownFactor 0.2, the
        // factor is 1 - 0.8 * 36 / 64 = 0.55; from averageLag 8 on it stays 0.2. A zero tolerance
        // skips this, which avoids dividing by zero, and applies the full slowdown at once.
        float const x = std::min(averageLag, 2.0f * tolerance);
        factor = 1.0f + (mSlowDownFactor - 1.0f) * x * x / (4.0f * tolerance * tolerance);
    }
    velocity *= factor;
    return MOVE_STATUS_CONTINUE;
}

void MoveBehaviourInverseFollowPathAndWait::arriveThroughNarrows(LeaderInfo const& leader, InverseMotionSlice& slice) {
    Vec3<float> const position = mEntityManager->getEntityGroundPosition(mEntity->mEntityID);
    float const toGoal = EntityManager::dropUpAxis(mGoal - position, mMovement->getMainUpAxis()).length();
    if (toGoal > leader.mFormationRadius + ARRIVAL_CLEARANCE && getStalledSeconds() < UNSTICK_SECONDS) {
        return;
    }
    // The penalties that keep the group's room near walls would turn the leader away from a
    // goal in a corner for good, or send it to and fro between the sides of a passage: near
    // its goal, and while it gets no nearer, only what blocks the way counts.
    for (MotionSliceCell& cell : slice.mSlices) {
        // The blocked flags stay as they are, so obstacles still rule out their cells.
        cell.cost = 0;
    }
}

MoveBehaviourInverseFollowPath* MoveBehaviourInverseFollowPathAndWait::copyTo(
    MoveBehaviourInverseFollowPath* target) const {
    MoveBehaviourInverseFollowPath::copyTo(target);
    // The target is passed as the base type; if it is not of this class, it receives the base part
    // alone.
    if (auto* waiting = dynamic_cast<MoveBehaviourInverseFollowPathAndWait*>(target)) {
        waiting->mTolerance = mTolerance;
        waiting->mSlowDownFactor = mSlowDownFactor;
    }
    return target;
}

}  // namespace VeskMove2
}  // namespace VESK
