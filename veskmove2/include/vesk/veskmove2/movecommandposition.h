#ifndef VESK_VESKMOVE2_MOVECOMMANDPOSITION_H
#define VESK_VESKMOVE2_MOVECOMMANDPOSITION_H

#include <vesk/common/math/vec3.h>
#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/movecommand.h>

namespace VESK {
namespace VeskMove2 {

/// Go to a position along a planned path. Type GOTO_POSITION.
class VESKMOVE2_API MoveCommandPosition : public MoveCommand {
public:
    /// Entity -1, position (0, 0, 0), eps -1; speed 1.0, no repeat.
    MoveCommandPosition();
    /// Entity `entityID` goes to `position` (mesh coordinates), reached within `eps`. Note
    /// the order: the position comes first. Speed 1.0, no repeat.
    MoveCommandPosition(Common::Math::Vec3<float> const& position, int entityID, float eps);

    MoveCommand* clone() const override;

    Common::Math::Vec3<float> mPosition;  ///< the goal, all four components copied
    float mEps;                           ///< the reached distance; the executing behaviour gives -1 its meaning
};

}  // namespace VeskMove2
}  // namespace VESK

#endif
