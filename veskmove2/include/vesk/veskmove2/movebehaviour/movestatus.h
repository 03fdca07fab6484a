#ifndef VESK_VESKMOVE2_MOVEBEHAVIOUR_MOVESTATUS_H
#define VESK_VESKMOVE2_MOVEBEHAVIOUR_MOVESTATUS_H

namespace VESK {
namespace VeskMove2 {

/// What a behaviour's or an actuator's step, computeMotion or computeDirection answers for
/// one sub-step. CONTINUE is the largest value, so the smallest answer of an actuator's
/// behaviours decides: the command goes on only while every one answers CONTINUE. The
/// movement core moves the entity on CONTINUE, finishes the command on DONE
/// (Callback::commandFinished) and ends it with the value on anything else
/// (Callback::commandEnded; Interface::getCommandEndReason then says why in detail).
/// MOVE_STATUS_CANNOT_MOVE comes from the core alone, never from a behaviour, and so lies
/// beyond CONTINUE.
enum MoveStatus {
    MOVE_STATUS_INVALID = 0,         ///< an inverse behaviour was asked for a plain motion
    MOVE_STATUS_NOT_LEADER = 1,      ///< the entity is no formation leader
    MOVE_STATUS_ENTITY_MISSING = 2,  ///< the own or the target entity is not registered
    MOVE_STATUS_NO_PATH = 3,         ///< no way to the goal: the search failed, or the walk got stuck
    MOVE_STATUS_DONE = 4,            ///< the command reached its goal
    MOVE_STATUS_CONTINUE = 5,        ///< keep going
    /// A command that moves its entity (GOTO_POSITION, FOLLOW, PURSUE, EVADE, INTERCEPT) was
    /// given to an entity whose type's maximum speed, times the command's speed factor, is
    /// not above 0: it ends in its first sub-step (reason END_CANNOT_MOVE).
    MOVE_STATUS_CANNOT_MOVE = 6
};

}  // namespace VeskMove2
}  // namespace VESK

#endif
