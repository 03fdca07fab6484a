#ifndef VESK_VESKMOVE2_MOVECOMMANDFOLLOW_H
#define VESK_VESKMOVE2_MOVECOMMANDFOLLOW_H

#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/movecommandtarget.h>

namespace VESK {
namespace VeskMove2 {

/// Follow entity `targetID` at the follow distance `eps`. Type FOLLOW.
class VESKMOVE2_API MoveCommandFollow : public MoveCommandTarget {
public:
    /// Entity -1, target -1, eps -1; speed 1.0, no repeat.
    MoveCommandFollow();
    /// `entityID` follows `targetID` at the distance `eps`; speed 1.0, no repeat.
    MoveCommandFollow(int entityID, int targetID, float eps);

    MoveCommand* clone() const override;
};

}  // namespace VeskMove2
}  // namespace VESK

#endif
