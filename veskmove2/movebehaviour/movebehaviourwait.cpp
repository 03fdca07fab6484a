/*
 * Keeps an entity standing still until a point in time. init computes the end from the movement's
 * clock, and computeMotion compares it with the clock on each call.
 */
#include <vesk/veskmove2/movebehaviour/movebehaviourwait.h>
#include <vesk/veskmove2/movecommandwait.h>
#include <vesk/veskmove2/movement.h>

#include "movebehaviour/behaviourclone.h"

#include <algorithm>

namespace VESK {
namespace VeskMove2 {

MoveBehaviourWait::MoveBehaviourWait() : MoveBehaviour(MoveBehaviourType::MBT_WAIT), mEndTime(-1) {}

MoveBehaviourWait::~MoveBehaviourWait() = default;

void MoveBehaviourWait::init(MoveCommand const& command) {
    MoveBehaviour::init(command);
    uint32_t const start = now();
    // A command of another type waits 0 ms and so ends at the first check. The cap keeps the
    // initial remainder within the bound tested in computeMotion.
    uint32_t const wait =
        acceptsCommand(command, {MoveCommand::WAIT}) ? static_cast<MoveCommandWait const&>(command).mTime : 0u;
    mEndTime = static_cast<int32_t>(start + std::min(wait, MAX_WAIT_MS));
}

void MoveBehaviourWait::release() {}

MoveStatus MoveBehaviourWait::computeMotion(Common::Math::Vec2<float>& velocity, float&) {
    velocity = Common::Math::Vec2<float>(0.0f, 0.0f);
    // The clock wraps round 2^32 ms: only the difference tells whether the end lies ahead.
    uint32_t const remaining = static_cast<uint32_t>(mEndTime) - now();
    // Past the end, the unsigned difference wraps to a huge value, which the upper bound turns
    // into DONE. Starting at 4294967000 with 1000 ms gives an end of 704; at 4294967200 the
    // remainder is still 800.
    return remaining != 0 && remaining <= MAX_WAIT_MS ? MOVE_STATUS_CONTINUE : MOVE_STATUS_DONE;
}

MoveBehaviour* MoveBehaviourWait::clone() const { return cloneByCopyTo(*this); }

bool MoveBehaviourWait::copyParameters(MoveBehaviour const&) { return true; }

MoveBehaviourWait* MoveBehaviourWait::copyTo(MoveBehaviourWait* target) const {
    copyBaseTo(*target);
    // The end is an absolute time, so a copy stops waiting at the same moment.
    target->mEndTime = mEndTime;
    return target;
}

uint32_t MoveBehaviourWait::now() const { return mMovement == nullptr ? 0u : mMovement->getCurrentTime(); }

}  // namespace VeskMove2
}  // namespace VESK
