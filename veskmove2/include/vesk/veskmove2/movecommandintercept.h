#ifndef VESK_VESKMOVE2_MOVECOMMANDINTERCEPT_H
#define VESK_VESKMOVE2_MOVECOMMANDINTERCEPT_H

#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/movecommandtarget.h>

namespace VESK {
namespace VeskMove2 {

/// Intercept entity `targetID`, reached within `eps`; the default FLT_MAX stands for "not
/// set". Type INTERCEPT.
class VESKMOVE2_API MoveCommandIntercept : public MoveCommandTarget {
public:
    /// Entity -1, target -1, eps FLT_MAX (3.4028235e38); speed 1.0, no repeat.
    MoveCommandIntercept();
    /// `entityID` intercepts `targetID`, reach distance `eps`; speed 1.0, no repeat.
    MoveCommandIntercept(int entityID, int targetID, float eps);

    MoveCommand* clone() const override;
};

}  // namespace VeskMove2
}  // namespace VESK

#endif
