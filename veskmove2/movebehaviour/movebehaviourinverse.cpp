/*
 * Base for behaviours that rate a motion slice instead of giving a velocity. isInverse tells the
 * two kinds apart; computeMotion is no way to run this kind, so it asserts and returns
 * MOVE_STATUS_INVALID.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourinverse.h>

namespace VESK {
namespace VeskMove2 {

MoveBehaviourInverse::MoveBehaviourInverse(MoveBehaviourType::MoveBehaviourType type) : MoveBehaviour(type) {}

MoveBehaviourInverse::~MoveBehaviourInverse() = default;

MoveStatus MoveBehaviourInverse::computeMotion(Common::Math::Vec2<float>&, float&) {
    VESK_ASSERT_COND(false, "false", "not use inverse behaviours for normal actuators");
    return MOVE_STATUS_INVALID;
}

bool MoveBehaviourInverse::copyParameters(MoveBehaviour const&) { return true; }

bool MoveBehaviourInverse::isInverse() const { return true; }

}  // namespace VeskMove2
}  // namespace VESK
