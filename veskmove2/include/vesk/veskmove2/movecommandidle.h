#ifndef VESK_VESKMOVE2_MOVECOMMANDIDLE_H
#define VESK_VESKMOVE2_MOVECOMMANDIDLE_H

#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/movecommand.h>

namespace VESK {
namespace VeskMove2 {

/// Stand idle. Type IDLE. Every entity record keeps one as its standing command, run while
/// no other command runs.
class VESKMOVE2_API MoveCommandIdle : public MoveCommand {
public:
    /// Entity `entityID` (0 by default, unlike the other commands' -1); speed 1.0, no repeat.
    explicit MoveCommandIdle(int entityID = 0);

    MoveCommand* clone() const override;
};

}  // namespace VeskMove2
}  // namespace VESK

#endif
