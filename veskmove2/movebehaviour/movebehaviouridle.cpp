/*
 * Keeps an entity standing: computeMotion gives zero velocity and asks to go on, so the behaviour
 * never ends by itself. A clone is a new object filled through copyTo, which has only the base
 * state to carry over.
 */
#include <vesk/veskmove2/entityinfo.h>
#include <vesk/veskmove2/movebehaviour/movebehaviouridle.h>

#include "movebehaviour/behaviourclone.h"

namespace VESK {
namespace VeskMove2 {

MoveBehaviourIdle::MoveBehaviourIdle() : MoveBehaviour(MoveBehaviourType::MBT_WAIT) {}

MoveBehaviourIdle::~MoveBehaviourIdle() = default;

void MoveBehaviourIdle::release() {}

// The second argument is left as the caller set it.
MoveStatus MoveBehaviourIdle::computeMotion(Common::Math::Vec2<float>& velocity, float&) {
    mEntity->mSmoothingStarted = false;
    velocity = Common::Math::Vec2<float>(0.0f, 0.0f);
    return MOVE_STATUS_CONTINUE;
}

MoveBehaviour* MoveBehaviourIdle::clone() const { return cloneByCopyTo(*this); }

bool MoveBehaviourIdle::copyParameters(MoveBehaviour const&) { return true; }

MoveBehaviourIdle* MoveBehaviourIdle::copyTo(MoveBehaviourIdle* target) const {
    copyBaseTo(*target);
    return target;
}

}  // namespace VeskMove2
}  // namespace VESK
