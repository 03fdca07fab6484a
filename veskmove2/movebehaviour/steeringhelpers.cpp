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

}  // namespace VeskMove2
}  // namespace VESK
