#ifndef VESK_VESKMOVE2_MOVECOMMANDPURSUE_H
#define VESK_VESKMOVE2_MOVECOMMANDPURSUE_H

#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/movecommandtarget.h>

namespace VESK {
namespace VeskMove2 {

/// Pursue entity `targetID` until within `eps` of it. Type PURSUE.
class VESKMOVE2_API MoveCommandPursue : public MoveCommandTarget {
public:
    /// Entity -1, target -1, eps -1; speed 1.0, no repeat.
    MoveCommandPursue();
    /// `entityID` pursues `targetID`, reach distance `eps`; speed 1.0, no repeat.
    MoveCommandPursue(int entityID, int targetID, float eps);

    MoveCommand* clone() const override;
};

}  // namespace VeskMove2
}  // namespace VESK

#endif
