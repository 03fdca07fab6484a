/*
 * Replaces a wanted direction by that of the nearest unblocked slice without cost, or else of the
 * cheapest unblocked one.
 */
#include <vesk/veskmove2/inversemotionslice.h>
#include <vesk/veskmove2/slicetodirectiondefault.h>

#include <cstdint>
#include <limits>

namespace VESK {
namespace VeskMove2 {

using Common::Math::Vec2;

void SliceToDirectionDefault::getDirection(Vec2<float>& direction, InverseMotionSlice const* slice, EntityInfo*) {
    int const n = InverseMotionSlice::NUM_SLICES;
    int const wanted = slice->getSliceIndex(direction);
    int best = -1;
    uint32_t bestCost = std::numeric_limits<uint32_t>::max();
    for (int i = 0; i < n / 2 + 1; ++i) {
        for (int sign = 1; sign >= -1; sign -= 2) {
            // Alternates outwards from the wanted slice; adding n keeps the sum from going
            // negative. With n = 8, wanted = 1 and i = 2 it tries 3, then 7.
            int const index = (sign * i + n + wanted) % n;
            MotionSliceCell const& cell = slice->mSlices[index];
            if (cell.blocked) {
                continue;
            }
            if (cell.cost == 0) {
                // If the wanted slice itself is free, the exact direction is kept.
                if (i != 0) {
                    direction = cell.direction;
                }
                return;
            }
            // On equal cost the slice tried first, nearer to the wanted one, stays.
            if (cell.cost < bestCost) {
                best = index;
                bestCost = cell.cost;
            }
        }
    }
    direction = best >= 0 ? slice->mSlices[best].direction : Vec2<float>();
}

}  // namespace VeskMove2
}  // namespace VESK
