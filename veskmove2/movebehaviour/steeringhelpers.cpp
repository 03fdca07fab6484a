#include "movebehaviour/steeringhelpers.h"

#include <vesk/common/debug/logreporter.h>
#include <vesk/common/library.h>
#include <vesk/veskmove2/entityinfo.h>
#include <vesk/veskmove2/entitymanager.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourinversefollowpath.h>
#include <vesk/veskmove2/movebehaviour/repathenabled.h>
#include <vesk/veskmove2/movecommandposition.h>
#include <vesk/veskmove2/movement.h>

#include "entitylogtext.h"

#include <cmath>

namespace VESK {
namespace VeskMove2 {

using Common::Math::Vec2;
using Common::Math::Vec3;

Vec2<float> horizontalDifference(Movement const& movement, Vec3<float> const& to, Vec3<float> const& from) {
    return EntityManager::dropUpAxis(to - from, movement.getMainUpAxis());
}

bool lineIsClear(EntityManager& entities, EntityInfo& entity, Vec3<float> const& from, Vec3<float> const& to) {
    if (entity.mSearchConfig.isNull()) {
        return false;
    }
    float cost = 0.0f;
    return entities.traceLine(cost, entity.mEntityID, from, to, entity.mSearchConfig);
}

void startInnerPath(MoveBehaviourInverseFollowPath& inner, RepathEnabled& mode, int entityID, Vec3<float> const& goal,
                    float eps) {
    inner.init(MoveCommandPosition(goal, entityID, eps));
    mode.mRepath = true;
}

void endInnerPath(MoveBehaviourInverseFollowPath& inner, RepathEnabled& mode) {
    mode.mRepath = false;
    mode.mBlockedTime = 0.0f;
    inner.release();
}

MoveStatus steerAlongInnerPath(MoveBehaviourInverseFollowPath& inner, RepathEnabled& mode, Vec2<float>& velocity,
                               float& rotation, InverseMotionSlice* slice) {
    MoveStatus const status = inner.computeDirection(velocity, rotation, slice);
    if (status == MOVE_STATUS_NO_PATH && inner.mEntity != nullptr) {
        // The command goes on without the path: its record says so here, as no ended
        // command will.
        EntityInfo& entity = *inner.mEntity;
        EndReason const reason = entity.mEndReason != END_REASON_NONE ? entity.mEndReason : END_NO_PATH;
        entity.mEndReason = END_REASON_NONE;
        VESK_LOG(Common::Library::getLogReporter(), Common::Debug::LT_WARNING,
                 entityLogText(entity.mEntityID, inner.mMovement->getEntityManager()->getEntityGroundPosition(
                                                     entity.mEntityID))
                     << ": a path search of its command failed, and the command goes on without it: " << describeEndReason(reason));
    }
    if (status == MOVE_STATUS_DONE || status == MOVE_STATUS_NO_PATH) {
        endInnerPath(inner, mode);
    }
    return MOVE_STATUS_CONTINUE;
}

Vec2<float> pressOnAlong(Vec2<float> const& wanted, Vec3<float> const& position, int& turns, Vec3<float>& pressedFrom) {
    // With every cell blocked (pressed into a sliver between edges, or between walls and
    // other entities that block it as it blocks them) the entity presses on the way it
    // wants; where it did not move at all in the last sub-step (the way it steers runs into
    // an edge the mesh does not let it cross), each sub-step tries the next of eight
    // directions, nearest the wanted one first. The motion over the mesh keeps it off the
    // edges whichever way.
    bool const moved = turns == 0 || !(pressedFrom == position);
    turns = moved ? 1 : turns + 1;
    pressedFrom = position;
    int const turn = (turns - 1) % 8;
    float const angle = static_cast<float>((turn + 1) / 2) * (turn % 2 == 1 ? 1.0f : -1.0f) * 0.78539816f;
    float const c = std::cos(angle);
    float const s = std::sin(angle);
    return Vec2<float>(wanted.mX * c - wanted.mY * s, wanted.mX * s + wanted.mY * c);
}

}  // namespace VeskMove2
}  // namespace VESK
