#ifndef VESK_VESKMOVE2_MOVECOMMANDEVADE_H
#define VESK_VESKMOVE2_MOVECOMMANDEVADE_H

#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/movecommandtarget.h>

namespace VESK {
namespace VeskMove2 {

/// Evade `targetID` by the distance `eps` (the configured evading behaviour may read
/// `targetID` as an entity type). Type EVADE.
class VESKMOVE2_API MoveCommandEvade : public MoveCommandTarget {
public:
    /// Entity -1, target -1, eps FLT_MAX (3.4028235e38); speed 1.0, no repeat.
    MoveCommandEvade();
    /// `entityID` evades `targetID` by the distance `eps`; speed 1.0, no repeat.
    MoveCommandEvade(int entityID, int targetID, float eps);

    MoveCommand* clone() const override;
};

}  // namespace VeskMove2
}  // namespace VESK

#endif
