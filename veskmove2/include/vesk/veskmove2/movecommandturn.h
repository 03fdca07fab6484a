#ifndef VESK_VESKMOVE2_MOVECOMMANDTURN_H
#define VESK_VESKMOVE2_MOVECOMMANDTURN_H

#include <vesk/common/math/vec2.h>
#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/movecommand.h>

namespace VESK {
namespace VeskMove2 {

/// Turn on the spot to face a point. Type TURN.
///
///     MoveCommandTurn turn;
///     turn.mEntityID = 4;
///     turn.mTargetPosition = Vec2<float>(12.0f, 3.0f);
class VESKMOVE2_API MoveCommandTurn : public MoveCommand {
public:
    /// Entity -1, target point (0, 0); speed 1.0, no repeat. Set the point before handing
    /// the command over.
    MoveCommandTurn();

    MoveCommand* clone() const override;

    /// The point to face, in the mesh's two horizontal coordinates (those other than the main
    /// up axis, in increasing axis order): for up axis 0 the point (0, x, y), for 1 (x, 0, y),
    /// for 2 (x, y, 0).
    Common::Math::Vec2<float> mTargetPosition;
};

}  // namespace VeskMove2
}  // namespace VESK

#endif
