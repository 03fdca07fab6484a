#ifndef VESK_VESKMOVE2_FORMATION_FORMATIONRECTANGLE_H
#define VESK_VESKMOVE2_FORMATION_FORMATIONRECTANGLE_H

#include <vesk/common/math/vec2.h>
#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/formation/formation.h>

#include <cstdint>

namespace VESK {
namespace VeskMove2 {

/// A filled rectangle ("FILLED_RECTANGLE"): rows of at most mMaxEntitiesPerRow places,
/// mSpacing apart, slot i at ((i mod m) × spacing.x, (i div m) × spacing.y); slot 0 lies at
/// (0, 0) and the rows grow along the second axis. Every slot admits every entity type.
///
/// Configuration keys, in this order: "spacing" ("x/y", required), "max_entities_per_row"
/// (optional, 1 to 255; only the low 8 bits of the number are kept, so 260 gives 4).
class VESKMOVE2_API FormationRectangle : public Formation {
public:
    /// The row length without configuration.
    static constexpr uint8_t DEFAULT_ENTITIES_PER_ROW = 3;

    /// Spacing (-1, -1), 3 per row.
    FormationRectangle();
    ~FormationRectangle() override;

    /// Slots counted from 1: `out` = (((slot − 1) mod m) × spacing.x, ((slot − 1) div m) ×
    /// spacing.y), true; slot 0 gives false.
    bool getSlotPosition(unsigned int slot, unsigned int count, Common::Math::Vec2<float>& out) override;
    /// Keeps the table when it has `count` entries; else sizes it to `count` keeping the
    /// first entries, and gives each new slot its place and ANY_TYPE. True.
    bool buildSlots(Common::Container::Vector<FormationSlot>& slots, unsigned int count) override;
    /// The middle of the occupied rows: ((min(count, m) − 1) × 0.5 × spacing.x,
    /// ((count − 1) div m) × 0.5 × spacing.y), the counts taken as unsigned 32-bit numbers;
    /// (0, 0) for 0 members.
    void getCenter(unsigned int count, Common::Math::Vec2<float>& out) override;
    /// False.
    bool isCircular() override;
    /// Reads "spacing" (missing: the tree reader's assertion, false) and
    /// "max_entities_per_row". A row length of 0 (0 or a multiple of 256) raises the
    /// assertion "mMaxEntitiesPerRow > 0" / "max_entities_per_row must lie between 1 and
    /// 255" and keeps the row length; the answer is true all the same.
    bool initFromXML(Common::Parser::XML::XMLNodeElements* element) override;

    /// The distance between places along a row (x) and between rows (y).
    Common::Math::Vec2<float> mSpacing;
    /// The places per row, m; never 0.
    uint8_t mMaxEntitiesPerRow;
};

}  // namespace VeskMove2
}  // namespace VESK

#endif
