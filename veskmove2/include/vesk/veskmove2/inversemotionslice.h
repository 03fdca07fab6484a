#ifndef VESK_VESKMOVE2_INVERSEMOTIONSLICE_H
#define VESK_VESKMOVE2_INVERSEMOTIONSLICE_H

#include <vesk/common/container/vector.h>
#include <vesk/common/math/vec2.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/veskmove2/api.h>

#include <cstdint>

namespace VESK {
namespace VeskMove2 {

/// One direction cell of an InverseMotionSlice. A new cell is free: not blocked, cost 0,
/// direction (1, 0).
struct MotionSliceCell {
    MotionSliceCell() : blocked(false), cost(0), direction(1.0f, 0.0f) {}

    bool blocked;                        ///< the cell must not be chosen
    uint32_t cost;                       ///< penalty; 0 is free
    Common::Math::Vec2<float> direction;  ///< world unit direction of the cell's centre
};

/// The 16 direction cells around an entity's heading that an inverse actuator steers with:
/// its behaviours block cells or make them expensive, and the driving behaviour picks a
/// direction from them through a SliceToDirection. Cell 0 is centred on the heading of the
/// last realignment (`mReference`) and cell k on that heading turned by k × π/8 counter-
/// clockwise; each cell covers ±π/16 around its centre.
///
///     slice.realign(heading);                    // once per sub-step, before rating
///     slice.mSlices[slice.getSliceIndex(wallDirection)].blocked = true;
///     sliceToDirection.getDirection(wanted, &slice, entity);
///
/// Penalties fade: each realignment halves every cost and turns a blocked cell into one of
/// cost BLOCKED_COST, and carries the cells over so that each keeps the world direction it
/// was given for (within a cell). One per entity, owned by its record and kept across
/// commands. The cells are plain arrays: nothing here allocates. Used on the host's thread.
class VESKMOVE2_API InverseMotionSlice : public Common::Memory::MemoryManaged {
public:
    /// The number of cells around the heading.
    static constexpr int NUM_SLICES = 16;
    /// The width of one cell in radians: π/8 as a float.
    static constexpr float SLICE_ANGLE = 0.3926991f;
    /// The cost with which a cell blocked before a realignment starts after it.
    static constexpr uint32_t BLOCKED_COST = 10;

    /// Free cells around `heading` (unit length): the unit directions are built, the
    /// reference set to `heading` and the slice realigned to it.
    explicit InverseMotionSlice(Common::Math::Vec2<float> const& heading);
    ~InverseMotionSlice() override;

    /// The cell (0 to 15) that `direction` falls in: the one whose ±π/16 sector around its
    /// centre holds the direction's angle from `mReference`, an angle exactly between two
    /// cells going to the later one. A zero direction, and one with a NaN component, count
    /// as the angle π/2 and give cell 4.
    int getSliceIndex(Common::Math::Vec2<float> const& direction) const;
    /// Turns the slice to `heading` (unit length): with k the cell of `heading` against the
    /// old reference, new cell c takes over old cell (c + k) mod 16, unblocked, with cost
    /// BLOCKED_COST when the old one was blocked and else half its cost (integer division),
    /// and its direction becomes `heading` turned by c cells.
    void realign(Common::Math::Vec2<float> const& heading);
    /// Appends to `out` the cells that the angles within `halfAngle` radians (0 to π) on
    /// both sides of `direction` cover: from the cell of the angle − `halfAngle` up to the
    /// cell of the angle + `halfAngle`, both included, counting upwards mod 16 (one cell when
    /// both are the same). A quarter turn (π/2) around cell 0's centre gives 12 ... 15,
    /// 0 ... 4; π/8 around cell 8's centre gives 7, 8, 9. `out` is not cleared first.
    void getSliceRange(Common::Math::Vec2<float> const& direction, Common::Container::Vector<int>& out,
                       float halfAngle) const;

    /// The world direction of cell 0: the heading of the last realignment.
    Common::Math::Vec2<float> mReference;
    /// The cells, index growing with the angle.
    MotionSliceCell mSlices[NUM_SLICES];
    /// The width of one cell, SLICE_ANGLE.
    float mSliceAngle;
    /// Cell k's direction in the slice's own frame: (1, 0) turned k times by SLICE_ANGLE
    /// (built once by repeated turning, so the entries carry its rounding).
    Common::Math::Vec2<float> mUnitDirections[NUM_SLICES];

private:
    /// The angle of `direction` from `mReference`, in [-π, π].
    float angleFromReference(Common::Math::Vec2<float> const& direction) const;
    /// The cell whose sector holds `angle`, counted from cell 0's lower border.
    int cellOf(float angle) const;
};

}  // namespace VeskMove2
}  // namespace VESK

#endif
