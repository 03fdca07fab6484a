#ifndef VESK_VESKMOVE2_SLICETODIRECTIONDEFAULT_H
#define VESK_VESKMOVE2_SLICETODIRECTIONDEFAULT_H

#include <vesk/common/math/vec2.h>
#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/slicetodirection.h>

namespace VESK {
namespace VeskMove2 {

/// The standard choice of a direction: the free cell nearest to the wanted one, else the
/// cheapest open cell. No fields; allocates nothing.
class VESKMOVE2_API SliceToDirectionDefault : public SliceToDirection {
public:
    /// With a the cell of the wanted `direction`, visits a, a again, a + 1, a − 1, a + 2,
    /// a − 2, ... up to a ± 8 (the opposite cell, twice), skipping blocked cells:
    /// - the first free cell (cost 0) ends the search: at a itself `direction` stays exactly
    ///   as wanted, elsewhere it becomes that cell's direction;
    /// - without a free cell, the direction of the cheapest open cell, the earliest visited
    ///   winning a tie (so a + 1 before a − 1);
    /// - with every cell blocked, (0, 0).
    /// `entity` is not used.
    void getDirection(Common::Math::Vec2<float>& direction, InverseMotionSlice const* slice,
                      EntityInfo* entity) override;
};

}  // namespace VeskMove2
}  // namespace VESK

#endif
