#ifndef VESK_VESKMOVE2_MOVECOMMANDTARGET_H
#define VESK_VESKMOVE2_MOVECOMMANDTARGET_H

#include <cstdint>
#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/movecommand.h>

namespace VESK {
namespace VeskMove2 {

/// Base of the commands aimed at another entity (MoveCommandFollow, MoveCommandPursue,
/// MoveCommandEvade, MoveCommandIntercept): they share the target and the reach distance,
/// so that the behaviours of one may serve another.
class VESKMOVE2_API MoveCommandTarget : public MoveCommand {
public:
    /// The entity followed, pursued, evaded or intercepted (for a formation member: its leader).
    int32_t mTargetID;
    /// The distance the executing behaviour works with; it also decides what a default means.
    float mEps;

protected:
    /// Speed 1.0, no repeat.
    MoveCommandTarget(CommandType type, int entityID, int targetID, float eps);
};

}  // namespace VeskMove2
}  // namespace VESK

#endif
