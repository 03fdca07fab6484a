#ifndef VESK_VESKMOVE2_MOVECOMMANDWAIT_H
#define VESK_VESKMOVE2_MOVECOMMANDWAIT_H

#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/movecommand.h>

#include <cstdint>

namespace VESK {
namespace VeskMove2 {

/// Stand still for a time. Type WAIT.
class VESKMOVE2_API MoveCommandWait : public MoveCommand {
public:
    /// Time 0, entity -1; speed 1.0, no repeat.
    MoveCommandWait();
    /// Entity `entityID` waits `time` milliseconds from the moment the wait starts. Note the
    /// order: the time comes first. Speed 1.0, no repeat.
    MoveCommandWait(unsigned int time, int entityID);

    MoveCommand* clone() const override;

    uint32_t mTime;  ///< milliseconds, added to the movement clock when the wait starts
};

}  // namespace VeskMove2
}  // namespace VESK

#endif
