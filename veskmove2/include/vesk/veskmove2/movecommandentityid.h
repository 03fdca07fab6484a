#ifndef VESK_VESKMOVE2_MOVECOMMANDENTITYID_H
#define VESK_VESKMOVE2_MOVECOMMANDENTITYID_H

#include <vesk/common/math/vec2.h>
#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/movecommand.h>

#include <cstdint>

namespace VESK {
namespace VeskMove2 {

/// A command of the host's own meaning about another entity, with a vector and a number
/// that the library copies but never reads. Type ENTITY_ID, which has no configuration
/// word: it runs only where the host maps it to an alternate command of its own.
class VESKMOVE2_API MoveCommandEntityID : public MoveCommand {
public:
    /// Entity -1, target -1, vector (0, 0), scalar 0; speed 1.0, no repeat.
    MoveCommandEntityID();
    /// Entity `entityID` about `targetID` with `vector` and `scalar`; speed 1.0, no repeat.
    MoveCommandEntityID(int entityID, int targetID, Common::Math::Vec2<float> const& vector, float scalar);

    MoveCommand* clone() const override;

    int32_t mTargetID;
    Common::Math::Vec2<float> mVector;
    float mScalar;
};

}  // namespace VeskMove2
}  // namespace VESK

#endif
