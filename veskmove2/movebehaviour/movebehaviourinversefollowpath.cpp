#include <vesk/common/debug/assert.h>
#include <vesk/common/parser/xml/xmlnodeelements.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/veskmove2/entityinfo.h>
#include <vesk/veskmove2/entitymanager.h>
#include <vesk/veskmove2/inversemotionslice.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourinverseavoidentity.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourinversefollowpath.h>
#include <vesk/veskmove2/movecommandposition.h>
#include <vesk/veskmove2/movement.h>
#include <vesk/veskmove2/pathmanager/pathinfo.h>
#include <vesk/veskmove2/pathmanager/pathmanager.h>
#include <vesk/veskmove2/typeinfo.h>
#include <vesk/veskmove2/upaxis.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "entityradius.h"
#include "movebehaviour/behaviourclone.h"
#include "movebehaviour/behaviourparameters.h"

namespace VESK {
namespace VeskMove2 {

using Common::Math::Vec2;
using Common::Math::Vec3;

namespace {

Vec3<float> const NO_POSITION(FLT_MAX, FLT_MAX, FLT_MAX);

// Whether another entity close by gives way to this one. The one given way to never counts
// itself as blocked, yet where the two met at a gap one body wide, the other waits in the gap's
// far mouth and it cannot pass: it is held up by that one all the same.
bool givenWayCloseBy(EntityManager& entities, EntityInfo const& self, Vec3<float> const& position,
                     unsigned char upAxis) {
    float const soft = softRadiusOf(self);
    for (auto const& entry : entities) {
        EntityInfo const* other = entry.second;
        if (other == &self || other->mBlockedByEntityID != self.mEntityID) {
            continue;
        }
        float const reach = soft + softRadiusOf(*other) + MoveBehaviourInverseAvoidEntity::GIVE_WAY_GAP;
        Vec2<float> const apart =
            EntityManager::dropUpAxis(entities.getEntityGroundPosition(other->mEntityID) - position, upAxis);
        if (apart.lengthSquared() < reach * reach) {
            return true;
        }
    }
    return false;
}

PathSegment noSegment() {
    PathSegment segment;
    segment.mPosition = NO_POSITION;
    segment.mNode = Map::GlobalNodeID::INVALID_NODEID;
    segment.mRemainingCost = FLT_MAX;
    return segment;
}

// A point within the reached distance is passed at once when its squared distance is at
// most this share of the (plain) reached distance.
constexpr float PASS_WITHOUT_LINE_TEST = 0.1f;

// How often the place the body can stand nearest a path's last point is pushed off a wall:
// once along a wall, twice in a corner, the rest for narrow nooks.
constexpr int END_PUSHES = 4;
constexpr float END_SLACK_MOST = 1.4142136f;

// How far inside the node a path's leg runs through the entity heads while that leg's end is
// out of its straight reach: well beyond the float rounding of coordinates some thousand
// metres from the origin, and within a node one cube of the finest build wide.
constexpr float LEG_INSET = 0.05f;

}  // namespace

MoveBehaviourInverseFollowPath::MoveBehaviourInverseFollowPath()
    : MoveBehaviourInverse(MoveBehaviourType::MBT_FOLLOW_PATH),
      mEps(-1.0f),
      mWayPointEps(-1.0f),
      mPathID(-1),
      mCurrentIndex(0),
      mStatus(MOVE_STATUS_INVALID),
      mPathManager(mMovement == nullptr ? nullptr : mMovement->getPathManager()),
      mEntityManager(mMovement == nullptr ? nullptr : mMovement->getEntityManager()),
      mTarget(noSegment()),
      mGoal(NO_POSITION),
      mEpsFromCommand(false),
      mLookedAhead(false),
      mPathLeft(FLT_MAX),
      mTakePlan(false),
      mTargetInReach(true),
      mLastPosition(NO_POSITION),
      mRequestedGoal(NO_POSITION),
      mEndSlack(-1.0f),
      mAvoidNarrow(false) {}

MoveBehaviourInverseFollowPath::~MoveBehaviourInverseFollowPath() { release(); }

void MoveBehaviourInverseFollowPath::init(MoveCommand const& command) {
    release();
    MoveBehaviour::init(command);
    mPathManager = mMovement->getPathManager();
    mEntityManager = mMovement->getEntityManager();
    mStatus = MOVE_STATUS_INVALID;
    if (!acceptsCommand(command, {MoveCommand::GOTO_POSITION})) {
        mStatus = MOVE_STATUS_DONE;
        return;
    }
    MoveCommandPosition const& position = static_cast<MoveCommandPosition const&>(command);
    mEpsFromCommand = position.mEps >= 0.0f;
    if (mEpsFromCommand) {
        mEps = position.mEps;
    }
    VESK_ASSERT_COND(mEps != -1.0f, "mEps != -1.0f",
                     "reached_distance (mEps) not set. Set it either in the config file or directly in the command");
    Vec3<float> const start = groundPosition();
    mPathID = mPathManager->createPath(mEntity->mEntityID);
    mCurrentIndex = 0;
    mLookedAhead = false;
    mEndSlack = -1.0f;
    mProgress.restart();
    mAvoidNarrow = false;
    mTakePlan = false;
    mLastPosition = start;
    mEntity->mPathID = mPathID;
    mPathManager->requestPath(mEntity->mEntityID, mPathID, searchStart(), position.mPosition);
    mRequestedGoal = position.mPosition;
    mGoal = position.mPosition;
}

void MoveBehaviourInverseFollowPath::release() {
    if (mEntity == nullptr || mPathID == -1) {
        return;
    }
    if (mPathManager != nullptr && mPathManager->getPathInfo(mPathID) != nullptr) {
        mPathManager->removePath(mPathID);
    }
    if (mEntity->mPathID == mPathID) {
        mEntity->mPathID = -1;
    }
    mPathID = -1;
}

MoveBehaviour* MoveBehaviourInverseFollowPath::clone() const { return cloneByCopyTo(*this); }

bool MoveBehaviourInverseFollowPath::initFromXML(Common::Parser::XML::XMLNodeElements* parameters) {
    MoveBehaviour::initFromXML(parameters);
    return readRequiredParameter(parameters, "point_reached_distance", mEps);
}

bool MoveBehaviourInverseFollowPath::copyParameters(MoveBehaviour const& other) {
    MoveBehaviourInverseFollowPath const* source = parametersSource<MoveBehaviourInverseFollowPath>(other);
    if (source == nullptr) {
        return false;
    }
    copyRepathFields(*source);
    if (!mEpsFromCommand) {
        mEps = source->mEps;
    }
    return true;
}

MoveStatus MoveBehaviourInverseFollowPath::step(float const& dt) {
    if (mEntity == nullptr || mPathID == -1) {
        return MOVE_STATUS_CONTINUE;
    }
    // Found once for the watch and the line test: the host is asked for the position and the
    // node under it is searched again on every call.
    Vec3<float> const position = groundPosition();
    if (!watchProgress(dt, position)) {
        return MOVE_STATUS_NO_PATH;
    }
    if (mTarget.mPosition == NO_POSITION || mPathID == -1) {
        return MOVE_STATUS_CONTINUE;
    }
    PathInfo const* path = mPathManager->getPathInfo(mPathID);
    if (path != nullptr && path->mState == PATH_PENDING) {
        // The entity stands still until the new path arrives: a line blocked meanwhile is no
        // reason to throw the search away.
        mBlockedTime = 0.0f;
        return MOVE_STATUS_CONTINUE;
    }
    float cost = 0.0f;
    if (lineTest(position, mTarget.mPosition, cost)) {
        mBlockedTime = 0.0f;
        return MOVE_STATUS_CONTINUE;
    }
    mBlockedTime += dt;
    if (mBlockedTime > REPATH_AFTER) {
        // Kept off its line by another entity: the same gap would draw it in again.
        keepToWaysItFits(position);
        repath(mGoal);
    }
    return MOVE_STATUS_CONTINUE;
}

bool MoveBehaviourInverseFollowPath::rateSlice() {
    if (mStatus == MOVE_STATUS_INVALID) {
        computeStatus();
    }
    if (mStatus != MOVE_STATUS_CONTINUE) {
        return false;
    }
    // Without a way to go (while the path is pending) the half facing away from +x is rated.
    Vec2<float> way = mWantedDirection;
    if (way == Vec2<float>(0.0f, 0.0f)) {
        way.mX = 1.0f;
    }
    InverseMotionSlice* slice = mEntity->mMotionSlice;
    int const k = slice->getSliceIndex(way);
    for (int i = 4; i <= 12; ++i) {
        slice->mSlices[(k + i) % InverseMotionSlice::NUM_SLICES].cost += BACKWARD_COST;
    }
    return true;
}

MoveStatus MoveBehaviourInverseFollowPath::computeDirection(Vec2<float>& velocity, float& rotation,
                                                            InverseMotionSlice* slice) {
    if (mStatus == MOVE_STATUS_INVALID) {
        computeStatus();
    }
    if (mStatus != MOVE_STATUS_CONTINUE) {
        MoveStatus const status = mStatus;
        mStatus = MOVE_STATUS_INVALID;
        return status;
    }
    PathInfo const* path = mPathManager->getPathInfo(mPathID);
    if (path != nullptr && path->mState == PATH_PENDING) {
        mStatus = MOVE_STATUS_INVALID;
        return MOVE_STATUS_CONTINUE;
    }
    if (path == nullptr || path->mState == PATH_FAILED) {
        // Failed since the status was computed: the next call ends the command.
        noteFailure(path);
        release();
        mStatus = MOVE_STATUS_NO_PATH;
        return MOVE_STATUS_CONTINUE;
    }
    velocity = mWantedDirection;
    getDirection(velocity, slice, mEntity);
    if (velocity != Vec2<float>(0.0f, 0.0f)) {
        rotation = getPlaneAngle(velocity);
    }
    mStatus = MOVE_STATUS_INVALID;
    return MOVE_STATUS_CONTINUE;
}

bool MoveBehaviourInverseFollowPath::watchProgress(float dt, Vec3<float> const& position) {
    MoveCommand const* command = mEntity->getCurrentCommand();
    float const speed = (mEntity->mTypeInfo != nullptr ? mEntity->mTypeInfo->mMaxSpeed : 0.0f) *
                        (command != nullptr ? command->mSpeed : 1.0f);
    bool const setElsewhere = mLastPosition != NO_POSITION &&
                              (position - mLastPosition).length() > TELEPORT_DISTANCE + 2.0f * speed * dt;
    mLastPosition = position;
    if (setElsewhere) {
        // The host put the entity somewhere else: what the walk did so far says nothing of
        // how it goes from here, and a path from the old place, found or searched, leads
        // from where the entity no longer is.
        mProgress.restart();
        mTakePlan = false;
        planAgain(mGoal, false);
        return true;
    }
    PathInfo const* path = mPathManager->getPathInfo(mPathID);
    if (path != nullptr && path->mState == PATH_PENDING) {
        // A request queued behind other entities' searches waits for them, not for its own
        // budget: only the time its search runs counts, or the time no search runs at all
        // (a budget of 0).
        if (!mPathManager->isSearching(mPathID) && mPathManager->isSearching()) {
            return true;
        }
        switch (mProgress.waitForPath(dt, speed)) {
            case ProgressWatch::GOING:
                return true;
            case ProgressWatch::REPLAN:
                // The search under way is the new plan.
                mTakePlan = true;
                return true;
            case ProgressWatch::GIVE_UP:
                break;
        }
        mEntity->mEndReason = END_SEARCH_OVER_BUDGET;
        return false;
    }
    if (!mLookedAhead) {
        // The index of a new path counts from the first look-ahead over it.
        return true;
    }
    float const goalDistance = (mGoal - position).length();
    if (mTakePlan) {
        mProgress.takePlan(goalDistance, mPathLeft);
        mTakePlan = false;
    }
    switch (mProgress.look(dt, goalDistance, mPathLeft, speed)) {
        case ProgressWatch::GOING:
            return true;
        case ProgressWatch::REPLAN:
            // Held up by another entity: where two meet in a gap too narrow for both, the
            // same plan would lead both into it again.
            keepToWaysItFits(position);
            repath(mGoal);
            mTakePlan = true;
            return true;
        case ProgressWatch::GIVE_UP:
            break;
    }
    mEntity->mEndReason = mEntity->mBlockedByEntityID != -1 ? END_BLOCKED_BY_ENTITY : END_NO_PROGRESS;
    return false;
}

void MoveBehaviourInverseFollowPath::keepToWaysItFits(Vec3<float> const& position) {
    // A walk held up by another entity, whether bumping into it or facing one that gives way
    // to it from a gap's far mouth, takes a way its body fits through from now on, where one
    // is not much longer. Only where the path manager pulls paths tight (a coarse mesh, whose
    // large nodes leave few such gaps, each a real one): walks on the terraced mesh keep
    // their ways as they were, which its tables and scene tests hold to.
    if (mAvoidNarrow || !mPathManager->getStraightPaths()) {
        return;
    }
    mAvoidNarrow = mEntity->mBlockedByEntityID != -1 ||
                   givenWayCloseBy(*mEntityManager, *mEntity, position, mMovement->getMainUpAxis());
}

void MoveBehaviourInverseFollowPath::repath(Vec3<float> const& goal) { planAgain(goal, true); }

void MoveBehaviourInverseFollowPath::planAgain(Vec3<float> const& goal, bool keepSearch) {
    if (mEntity == nullptr || mEntity->mPathID == -1) {
        return;
    }
    PathInfo const* path = mPathManager->getPathInfo(mPathID);
    if (keepSearch && path != nullptr && path->mState == PATH_PENDING && sameGoal(goal, mRequestedGoal)) {
        // A search under way toward this goal is the plan asked for: starting it again would
        // throw its work away, and a search that needs more than one update's budget would
        // then never finish.
        mBlockedTime = 0.0f;
        return;
    }
    Vec3<float> const start = searchStart();
    release();
    mPathID = mPathManager->createPath(mEntity->mEntityID);
    mEntity->mPathID = mPathID;
    mBlockedTime = 0.0f;
    mCurrentIndex = 0;
    mLookedAhead = false;
    mEndSlack = -1.0f;
    float const body = 2.0f * hardRadiusOf(*mEntity);
    if (mAvoidNarrow && body > 0.0f) {
        mPathManager->requestPath(mEntity->mEntityID, mPathID, start, goal, body, NARROW_GAP_COST);
    } else {
        mPathManager->requestPath(mEntity->mEntityID, mPathID, start, goal);
    }
    mRequestedGoal = goal;
}

float MoveBehaviourInverseFollowPath::wayPointEps() const {
    return mWayPointEps >= 0.0f && mWayPointEps < mEps ? mWayPointEps : mEps;
}

bool MoveBehaviourInverseFollowPath::sameGoal(Vec3<float> const& a, Vec3<float> const& b) const {
    // Within the reached distance the same place is reached (exactly the same while unset).
    float const within = mEps > 0.0f ? mEps : 0.0f;
    return (a - b).lengthSquared() <= within * within;
}

void MoveBehaviourInverseFollowPath::noteFailure(PathInfo const* path) {
    mEntity->mEndReason = path != nullptr && path->mState == PATH_FAILED ? path->mFailure : END_PATH_GONE;
}

MoveBehaviourInverseFollowPath* MoveBehaviourInverseFollowPath::copyTo(MoveBehaviourInverseFollowPath* target) const {
    copyBaseTo(*target);
    target->mRepath = mRepath;
    target->mBlockedTime = mBlockedTime;
    target->mRepathTime = mRepathTime;
    target->mEps = mEps;
    target->mWayPointEps = mWayPointEps;
    // The path stays with the behaviour that requested it: path IDs are reused, so two
    // owners of one ID could remove each other's later paths.
    target->mPathID = -1;
    target->mCurrentIndex = mCurrentIndex;
    target->mStatus = mStatus;
    target->mPathManager = mPathManager;
    target->mEntityManager = mEntityManager;
    target->mTarget = mTarget;
    target->mWantedDirection = mWantedDirection;
    target->mGoal = mGoal;
    target->mEpsFromCommand = mEpsFromCommand;
    target->mProgress = mProgress;
    target->mLookedAhead = mLookedAhead;
    target->mPathLeft = mPathLeft;
    target->mTakePlan = mTakePlan;
    target->mTargetInReach = mTargetInReach;
    target->mLastPosition = mLastPosition;
    target->mRequestedGoal = mRequestedGoal;
    target->mEndSlack = mEndSlack;
    target->mAvoidNarrow = mAvoidNarrow;
    return target;
}

void MoveBehaviourInverseFollowPath::computeStatus() {
    PathInfo const* path = mPathID == -1 ? nullptr : mPathManager->getPathInfo(mPathID);
    // A found path always has its points; one without any has nothing to follow either.
    if (path == nullptr || path->mState == PATH_FAILED || (path->mState != PATH_PENDING && path->mNumSegments == 0)) {
        noteFailure(path);
        release();
        mWantedDirection = Vec2<float>(0.0f, 0.0f);
        mStatus = MOVE_STATUS_NO_PATH;
        return;
    }
    if (path->mState == PATH_PENDING) {
        mWantedDirection = Vec2<float>(0.0f, 0.0f);
        mStatus = MOVE_STATUS_CONTINUE;
        return;
    }
    Vec3<float> const position = groundPosition();
    unsigned int const count = path->mNumSegments;
    lookAhead(position, count);
    float const distanceSquared = (mTarget.mPosition - position).lengthSquared();
    bool const last = static_cast<unsigned int>(mCurrentIndex) + 1 == count;
    float const reach = mEps + (last ? endSlack(mTarget.mPosition) : 0.0f);
    if ((last && distanceSquared < reach * reach) || (!last && endWithinReach(position, count))) {
        mWantedDirection = Vec2<float>(0.0f, 0.0f);
        mStatus = MOVE_STATUS_DONE;
        return;
    }
    float const pass = wayPointEps();
    if (!last && distanceSquared < pass * pass) {
        float cost = 0.0f;
        if (distanceSquared <= PASS_WITHOUT_LINE_TEST * pass ||
            lineTest(position, segment(mCurrentIndex + 1).mPosition, cost)) {
            ++mCurrentIndex;
            mBlockedTime = 0.0f;
        }
    }
    // A point passed within the reached distance may still lie ahead across a node's border,
    // and the straight line to the next one may then leave the mesh where the path does not
    // (a thin node entered at a corner): the entity follows the path's own leg instead.
    Vec3<float> aim = mTargetInReach || mCurrentIndex == 0 ? mTarget.mPosition : alongLeg(position);
    if (!mTargetInReach && mCurrentIndex > 0 && !(hardRadiusOf(*mEntity) > 0.0f)) {
        // A point passed close by without a line test may lie round a corner of the mesh: an
        // entity that a move left on a border beside that corner reaches no place on the leg
        // from there, the leg starting on the corner's far side. Without a body (a group's
        // leader) it goes to the point first; a body keeps off the walls there and would
        // stand at the corner instead, so it keeps heading along the leg.
        Vec3<float> const passed = segment(mCurrentIndex - 1).mPosition;
        float cost = 0.0f;
        if (EntityManager::dropUpAxis(passed - position, mMovement->getMainUpAxis()).length() > 0.0f &&
            !lineTest(position, aim, cost) && lineTest(position, passed, cost)) {
            aim = passed;
        }
    }
    mWantedDirection = EntityManager::dropUpAxis(aim - position, mMovement->getMainUpAxis());
    mWantedDirection.normalize();
    mStatus = MOVE_STATUS_CONTINUE;
}

bool MoveBehaviourInverseFollowPath::endWithinReach(Vec3<float> const& position, unsigned int count) {
    // The last point may lie a step past a point the entity cannot pass: round the corner of
    // a node smaller than the body, which the straight line from the body grazes, at the end
    // of a ledge narrower than the body. The entity that stands within the reached distance
    // of the last point along its path has come as near as a walk can bring it.
    if (!mTargetInReach || count == 0 || !(mEps > 0.0f)) {
        return false;
    }
    Vec3<float> const end = segment(static_cast<int>(count) - 1).mPosition;
    float const most = mEps + END_SLACK_MOST * hardRadiusOf(*mEntity);
    if (!((end - position).lengthSquared() < most * most)) {
        return false;  // the path cannot be shorter than the straight line
    }
    float const reach = mEps + endSlack(end);
    float rest = (mTarget.mPosition - position).length();
    Vec3<float> from = mTarget.mPosition;
    for (unsigned int i = static_cast<unsigned int>(mCurrentIndex) + 1; i < count && rest < reach; ++i) {
        Vec3<float> const to = segment(static_cast<int>(i)).mPosition;
        rest += (to - from).length();
        from = to;
    }
    return rest < reach;
}

float MoveBehaviourInverseFollowPath::endSlack(Vec3<float> const& end) {
    if (mEndSlack < 0.0f) {
        // A goal by a wall or a ledge, nearer to it than the entity's radius, lies partly
        // where the body cannot go: the entity stands as near as the walls let it, and the
        // reached distance counts from there. That place is found by pushing the point off
        // its nearest wall until the body fits, a few times for a corner.
        float const radius = hardRadiusOf(*mEntity);
        Vec3<float> stand = end;
        for (int push = 0; push < END_PUSHES && radius > 0.0f; ++push) {
            Vec3<float> wall;
            float const room = mEntityManager->roomAround(mEntity->mEntityID, stand, radius, wall);
            if (!(room < radius)) {
                break;
            }
            stand -= wall * (radius - room);
        }
        // No farther than a body in a square corner stands from the corner itself: in a
        // passage narrower than the body the pushes would go to and fro without end.
        mEndSlack = std::min((stand - end).length(), END_SLACK_MOST * radius);
    }
    return mEndSlack;
}

Vec3<float> MoveBehaviourInverseFollowPath::alongLeg(Vec3<float> const& position) {
    PathSegment const passed = segment(mCurrentIndex - 1);
    Vec3<float> const from = passed.mPosition;
    Vec3<float> const leg = mTarget.mPosition - from;
    float const length = leg.length();
    if (!(length > 0.0f)) {
        return mTarget.mPosition;
    }
    // A leg between two points on the edges of one node may run along that node's own border,
    // with a wall beside part of it (two links on one line with a hole between). An entity
    // that passed the first point a hair on the wall's side of the line, still in the node
    // before, walks into the wall's end for good. So it first crosses into the leg's node
    // beside the point passed, and then keeps a little inside that node along the leg.
    Vec3<float> const inset = legInset(from, leg);
    Map::GlobalNodeID const through = mTarget.mNode;
    if (through.isValid() && passed.mNode != through && mEntity->mNodeID == passed.mNode) {
        Vec3<float> const beside = from + inset;
        Map::NavMeshContainer const* mesh = mMovement == nullptr ? nullptr : mMovement->getNavMesh();
        if (hardRadiusOf(*mEntity) > 0.0f || mesh == nullptr || mesh->findLoadedSector(passed.mNode) == nullptr ||
            !mesh->isPointInsideNode(beside, passed.mNode)) {
            return beside;
        }
        // The point beside the leg's start lies in the node the entity stands in: the leg
        // starts round a corner of that node (a straight path bends there), and heading for
        // that point would hold the entity on this side of the corner for good. Without a
        // body (a group's leader) it goes to the corner itself, then on along the leg past it.
        unsigned char const up = mMovement->getMainUpAxis();
        if (EntityManager::dropUpAxis(from - position, up).length() > 0.0f) {
            return from;
        }
        return from + leg * (LEG_INSET / length);
    }
    float const pass = wayPointEps();
    float const ahead = pass > 0.0f ? pass : 1.0f;
    float along = (position - from).dot(leg) / length + ahead;
    along = along < ahead ? ahead : along;
    return along >= length ? mTarget.mPosition : from + leg * (along / length) + inset;
}

Vec3<float> MoveBehaviourInverseFollowPath::legInset(Vec3<float> const& from, Vec3<float> const& leg) const {
    // A path point lies on the edge through which the path leaves the point's node: the leg
    // to the target runs through the target's node (none for the last point).
    Map::GlobalNodeID const through = mTarget.mNode;
    Map::NavMeshContainer const* mesh = mMovement == nullptr ? nullptr : mMovement->getNavMesh();
    // A path may outlive the sector it crosses (unloaded since the search).
    if (mesh == nullptr || mesh->findLoadedSector(through) == nullptr) {
        return Vec3<float>(0.0f, 0.0f, 0.0f);
    }
    unsigned char const up = mMovement->getMainUpAxis();
    Vec2<float> side = EntityManager::dropUpAxis(leg, up);
    if (!(side.normalize() > 0.0f)) {
        return Vec3<float>(0.0f, 0.0f, 0.0f);
    }
    side = Vec2<float>(-side.mY, side.mX);
    // The node's middle lies inside it, so on the node's side of a leg along its border; half
    // the middle's distance from the leg keeps the point inside a node thinner than the inset.
    float const across = side.dot(EntityManager::dropUpAxis(mesh->getNodeMiddlePoint(through) - from, up));
    float const depth = std::min(LEG_INSET, 0.5f * std::fabs(across));
    if (!(depth > 0.0f)) {
        return Vec3<float>(0.0f, 0.0f, 0.0f);
    }
    return liftToUpAxis(side * (across > 0.0f ? depth : -depth), up, 0.0f);
}

void MoveBehaviourInverseFollowPath::lookAhead(Vec3<float> const& position, unsigned int count) {
    VESK_ASSERT_COND(!mEntity->mSearchConfig.isNull(), "searchConfig != NULL",
                     "the entity has no search configuration");
    PathSegment next = segment(mCurrentIndex);
    float cost = 0.0f;
    mTargetInReach = lineTest(position, next.mPosition, cost);
    float best = cost + next.mRemainingCost;
    // A walk that keeps off gaps too narrow for its body looks no farther than the point after
    // its target: the straight line to a later one may cut through the very gap its path goes
    // round, the line test taking no account of the body's width.
    unsigned int const last = mAvoidNarrow ? std::min(count, static_cast<unsigned int>(mCurrentIndex) + 2) : count;
    for (unsigned int j = static_cast<unsigned int>(mCurrentIndex) + 1; j < last; ++j) {
        next = segment(static_cast<int>(j));
        if (!lineTest(position, next.mPosition, cost)) {
            break;
        }
        float const viaPoint = cost + next.mRemainingCost;
        if (viaPoint > best) {
            break;
        }
        mCurrentIndex = static_cast<int>(j);
        mTargetInReach = true;
        best = viaPoint;
    }
    mTarget = segment(mCurrentIndex);
    mPathLeft = best;
    mLookedAhead = true;
}

bool MoveBehaviourInverseFollowPath::lineTest(Vec3<float> const& from, Vec3<float> const& to, float& cost) {
    cost = 0.0f;
    if (mEntity->mSearchConfig.isNull()) {
        return false;
    }
    return mEntityManager->traceLine(cost, mEntity->mEntityID, from, to, mEntity->mSearchConfig);
}

Vec3<float> MoveBehaviourInverseFollowPath::groundPosition() {
    return mEntityManager->getEntityGroundPosition(mEntity->mEntityID);
}

Vec3<float> MoveBehaviourInverseFollowPath::searchStart() {
    Vec3<float> const position = groundPosition();
    Map::NavMeshContainer const* mesh = mMovement == nullptr ? nullptr : mMovement->getNavMesh();
    Map::GlobalNodeID const node = mEntity->mNodeID;
    Map::NavMeshNode const* stoodOn = mesh == nullptr ? nullptr : mesh->findNode(node);
    if (stoodOn == nullptr || stoodOn->mNumEdges < 3 || mesh->searchNode(position).isValid()) {
        return position;
    }
    Vec3<float> const xAxis = mesh->getXAxis(), yAxis = mesh->getYAxis();
    Vec2<float> const at(xAxis.dot(position), yAxis.dot(position));
    // The nearest point of the node's outline in the mesh plane.
    Vec2<float> nearest = at;
    float nearestSquared = FLT_MAX;
    for (uint32_t edge = 0; edge < stoodOn->mNumEdges; ++edge) {
        Vec3<float> a, b;
        mesh->getEdgeEndpoints(a, b, node, edge);
        Vec2<float> const from(xAxis.dot(a), yAxis.dot(a));
        Vec2<float> const along = Vec2<float>(xAxis.dot(b), yAxis.dot(b)) - from;
        float const lengthSquared = along.dot(along);
        float t = lengthSquared > 0.0f ? (at - from).dot(along) / lengthSquared : 0.0f;
        t = std::min(1.0f, std::max(0.0f, t));
        Vec2<float> const onEdge = from + along * t;
        float const squared = (onEdge - at).dot(onEdge - at);
        if (squared < nearestSquared) {
            nearestSquared = squared;
            nearest = onEdge;
        }
    }
    // Inside by a few tolerances, toward the node's middle, so that the search finds this node
    // and no rounding puts the point back on the border.
    Vec3<float> const middle = mesh->getNodeMiddlePoint(node);
    Vec2<float> const inward = Vec2<float>(xAxis.dot(middle), yAxis.dot(middle)) - nearest;
    float const inwardLength = inward.length();
    float const inset = 4.0f * mesh->getPointTolerance(position);
    if (!(inwardLength > inset)) {
        return position;
    }
    Vec2<float> const inside = nearest + inward * (inset / inwardLength);
    Vec2<float> const shift = inside - at;
    Vec3<float> start = position + xAxis * shift.mX + yAxis * shift.mY;
    return mesh->setToGroundHeight(start) ? start : position;
}

PathSegment MoveBehaviourInverseFollowPath::segment(int index) {
    PathSegment found = noSegment();
    if (index >= 0) {
        mPathManager->getPathSegment(mPathID, static_cast<unsigned int>(index), found);
    }
    return found;
}

}  // namespace VeskMove2
}  // namespace VESK
