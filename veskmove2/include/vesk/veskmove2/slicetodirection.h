#ifndef VESK_VESKMOVE2_SLICETODIRECTION_H
#define VESK_VESKMOVE2_SLICETODIRECTION_H

#include <vesk/common/math/vec2.h>
#include <vesk/veskmove2/api.h>

namespace VESK {
namespace VeskMove2 {

class EntityInfo;
class InverseMotionSlice;

/// Picks the direction to move in from a rated motion slice. The driving inverse behaviours
/// take it as their second base; SliceToDirectionDefault is the standard choice.
class VESKMOVE2_API SliceToDirection {
public:
    virtual ~SliceToDirection();

    /// `direction`: in, the wanted direction; out, the direction to move in. `slice` (not
    /// null) holds the rated cells; `entity` is the entity that moves.
    virtual void getDirection(Common::Math::Vec2<float>& direction, InverseMotionSlice const* slice,
                              EntityInfo* entity) = 0;
};

}  // namespace VeskMove2
}  // namespace VESK

#endif
